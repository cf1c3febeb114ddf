#pragma once
// A Linux program running in a pseudo-terminal of its own.
#include <sys/types.h>

#include <string>
#include <vector>

namespace host {

class PtyChild {
 public:
  // Starts argv[0] (searched in PATH) on a new pseudo-terminal of rows x
  // cols, with the extra "NAME=value" variables added to this process's
  // environment. Throws std::runtime_error when it cannot be started; a
  // program that does not exist ends at once with status 127.
  PtyChild(const std::vector<std::string>& argv, const std::vector<std::string>& env, int rows,
           int cols);
  // A child still running is hung up on, as a closed terminal window does.
  ~PtyChild();
  PtyChild(const PtyChild&) = delete;
  PtyChild& operator=(const PtyChild&) = delete;

  // The terminal's side the program's output is read from (non-blocking);
  // -1 once the program's side is closed for good.
  int fd() const { return fd_; }
  pid_t pid() const { return pid_; }

  // Reads what the program wrote, up to n bytes: the count, 0 when there is
  // nothing now, -1 when its side of the terminal is gone (the program ended).
  ssize_t read(uint8_t* buf, size_t n);
  // Queues bytes for the program's input and writes what the terminal takes
  // now; flush() writes more of the queue later.
  void write(const std::string& bytes);
  void flush();
  bool output_queued() const { return !queue_.empty(); }

  // Whether the program ended; its exit status as a shell reports it (the
  // code, or 128 + the signal that ended it).
  bool ended();
  int exit_status() const { return status_; }
  // Waits for the program to end, hanging up on it first.
  int hang_up();

  // The working directory of the terminal's foreground process (the
  // program, or what a shell runs now); empty when it cannot be read.
  std::string foreground_directory() const;

 private:
  int fd_ = -1;
  pid_t pid_ = -1;
  bool ended_ = false;
  int status_ = 0;
  std::string queue_;
};

}  // namespace host
