#pragma once
// Running a Linux program on behalf of DOS's EXEC (the command processor
// named by COMSPEC, and through it whatever it runs).
#include <string>
#include <vector>

namespace host {

// Runs path with the arguments (argv[0] included), on the same terminal,
// and waits for it. Returns its exit code, 128 + signal when killed, or -1
// when it could not be started.
int run_host_program(const std::string& path, const std::vector<std::string>& argv);

// Passes the signal on to the program run_host_program waits for, if any,
// and to any it starts from now on (a machine that is asked to end does not
// wait for them); 0 stops passing one on.
void signal_host_program(int sig);

}  // namespace host
