#pragma once
// What a program calls to reach DOS: each wrapper loads the registers,
// copies names into the program's own transfer area and raises INT 21h, so
// that whatever hooks the vector sees the call. Results are DOS error codes
// (0 = success).
#include <cstdint>
#include <string>
#include <string_view>

#include "pc/memory.h"

namespace pc {
class Machine;
}

namespace pc::dos {

enum Access : uint8_t { kRead = 0, kWrite = 1, kReadWrite = 2 };
enum Whence : uint8_t { kFromStart = 0, kFromCurrent = 1, kFromEnd = 2 };
constexpr uint16_t kStdin = 0;
constexpr uint16_t kStdout = 1;
constexpr uint16_t kStderr = 2;

uint16_t open(Machine& m, std::string_view name, Access access, uint16_t& handle);
uint16_t create(Machine& m, std::string_view name, uint16_t& handle);
uint16_t close(Machine& m, uint16_t handle);
uint16_t read(Machine& m, uint16_t handle, FarPtr buf, uint16_t count, uint16_t& got);
uint16_t write(Machine& m, uint16_t handle, FarPtr buf, uint16_t count, uint16_t& put);
uint16_t seek(Machine& m, uint16_t handle, Whence whence, int32_t offset, uint32_t& pos);
uint16_t remove(Machine& m, std::string_view name);
uint16_t create_new(Machine& m, std::string_view name, uint16_t& handle);
// A new file of a made-up name in dir ("" or ending in "\" or ":"); name
// is set to the whole name made.
uint16_t create_unique(Machine& m, std::string_view dir, uint16_t& handle, std::string& name);
uint16_t rename(Machine& m, std::string_view from, std::string_view to);
uint16_t commit(Machine& m, uint16_t handle);
// The full name of a file (at most 127 characters); its directory must exist.
uint16_t true_name(Machine& m, std::string_view name, std::string& full);
// The host's errno behind the last failed file call, 0 when none.
int last_host_error(Machine& m);
uint16_t duplicate(Machine& m, uint16_t handle, uint16_t& copy);
// Fills the DTA; the name found is at DTA+1Eh.
uint16_t find_first(Machine& m, std::string_view pattern, uint16_t attr);
uint16_t allocate(Machine& m, uint16_t paragraphs, uint16_t& seg, uint16_t& largest);
uint16_t release(Machine& m, uint16_t seg);
uint16_t resize(Machine& m, uint16_t seg, uint16_t paragraphs, uint16_t& largest);
uint16_t exec(Machine& m, std::string_view program, std::string_view tail);
// The exit code of the last program EXEC ran (function 4Dh: AL the code,
// AH how it ended).
uint16_t child_exit(Machine& m);

// Text to standard output (or another handle), in pieces that fit the
// transfer area.
void print(Machine& m, std::string_view text, uint16_t handle = kStdout);
// Direct console input without waiting (function 06h, DL = FFh): the
// character, or -1 when none is waiting.
int direct_input(Machine& m);

FarPtr get_vector(Machine& m, uint8_t n);
void set_vector(Machine& m, uint8_t n, FarPtr handler);
uint16_t version(Machine& m);  // major << 8 | minor
uint16_t get_psp(Machine& m);
void set_psp(Machine& m, uint16_t psp);
FarPtr get_dta(Machine& m);
void set_dta(Machine& m, FarPtr dta);
FarPtr indos_address(Machine& m);

// The command tail of the current program, from its PSP.
std::string command_tail(Machine& m);
// A variable of the current program's environment, empty when absent.
std::string getenv(Machine& m, std::string_view name);

[[noreturn]] void terminate(Machine& m, uint8_t code);
[[noreturn]] void stay_resident(Machine& m, uint8_t code, uint16_t paragraphs);

}  // namespace pc::dos
