#pragma once
// Console output in line mode: what a program writes to the screen through
// the BIOS goes to the host's standard output as lines of text.
#include <string>

#include "pc/machine.h"

namespace host {

class LineConsole : public pc::ConsoleSink {
 public:
  // fd: where the text goes; on a terminal, cursor moves along the current
  // line are replayed (carriage return plus cursor forward); elsewhere the
  // line is kept until its end, so that overwritten text (a progress
  // counter) leaves only its final state.
  explicit LineConsole(int fd);
  ~LineConsole() override;

  void teletype(uint8_t ch, int row, int col) override;
  void cursor_moved(int old_row, int old_col, int row, int col) override;
  // Writes out a pending partial line (at the end of the run).
  void finish();

  bool terminal() const { return tty_; }

 private:
  void emit(const std::string& bytes);
  void put_char(uint8_t ch);
  void flush_line();

  int fd_;
  bool tty_;
  std::string line_;   // line mode: the current line
  size_t pos_ = 0;     // line mode: where the next character goes
  int line_row_ = 0;   // the screen row the current line is on
};

}  // namespace host
