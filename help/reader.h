#pragma once
// Reading the help file through DOS: locating the help data, checking the
// header, loading a topic's links and line table, and reading one line.
// Every position and count from the file is checked before it is used; a
// record that ends past the end of the file gives kFileTooShort.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "help/state.h"
#include "pc/machine.h"
#include "pc/memory.h"

namespace help {

// The help status for a DOS error code.
int error_number(uint16_t dos_error);

class Reader {
 public:
  // Bytes of the program's memory the reader works in: the critical-error
  // handler's routine and the buffer that file reads go through.
  static constexpr uint16_t kWorkBytes = 16 + 2048;

  Reader(pc::Machine& m, pc::FarPtr work, ViewerState& st);

  // Opens the file, finds the help data and checks the header and the
  // starting topic already in the state. Returns the help status.
  int open_help_file(std::string_view name);
  // Loads the state's topic (1 when it is out of range). Returns the status.
  int load_topic();
  // The decoded text of line i of the current topic; empty beyond L.
  std::string read_help_line(int i);
  // The target of jump table entry j; 0 (no jump) when it cannot be read.
  int read_jump(int j);
  void close();

 private:
  // DOS calls with the reader's own critical-error handler in place, which
  // records an error number instead of asking the user.
  uint16_t open_file(std::string_view name);
  bool seek(int64_t position);
  // Reads n bytes (at most the buffer) into out; the count that arrived.
  int read(uint8_t* out, int n);
  // Runs one DOS call with the reader's critical-error handler hooked on
  // INT 24h; the error code that call returned.
  uint16_t guarded(const std::function<uint16_t()>& dos_call);

  pc::Machine& m_;
  pc::FarPtr handler_;
  pc::FarPtr buffer_;
  ViewerState& st_;
  int critical_number_ = 0;
  int read_error_ = 0;  // of the last read that failed outright
};

}  // namespace help
