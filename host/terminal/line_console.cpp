#include "host/terminal/line_console.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "pc/cp437.h"

namespace host {

namespace {
constexpr int kLastRow = 24;  // 0-based: a line feed there scrolls
}  // namespace

LineConsole::LineConsole(int fd) : fd_(fd), tty_(::isatty(fd) != 0) {}

LineConsole::~LineConsole() { finish(); }

void LineConsole::emit(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // nowhere to report it; the program's own result stands
    }
    done += size_t(n);
  }
}

void LineConsole::put_char(uint8_t ch) {
  if (tty_) {
    emit(ch < 0x80 ? std::string(1, char(ch)) : std::string(pc::cp437_to_utf8(ch)));
    return;
  }
  // Line mode keeps one cell per character so overwriting works by column.
  if (pos_ < line_.size()) line_[pos_] = char(ch);
  else {
    line_.resize(pos_, ' ');
    line_.push_back(char(ch));
  }
  ++pos_;
}

void LineConsole::teletype(uint8_t ch, int row, int) {
  line_row_ = ch == 0x0A ? std::min(row + 1, kLastRow) : row;
  switch (ch) {
    case 0x07:
      if (tty_) emit("\a");
      return;
    case 0x08:
      if (tty_) emit("\b");
      else if (pos_ > 0) --pos_;
      return;
    case 0x0D:
      if (tty_) emit("\r");
      pos_ = 0;
      return;
    case 0x0A:
      if (tty_) {
        emit("\n");
      } else {
        flush_line();
      }
      return;
    default:
      put_char(ch);
      return;
  }
}

void LineConsole::cursor_moved(int, int, int row, int col) {
  // Only moves onto the current line can be shown on a stream of text; a
  // full-screen program may wander elsewhere and come back to it.
  if (row != line_row_) return;
  if (tty_) {
    std::string s = "\r";
    if (col > 0) s += "\x1b[" + std::to_string(col) + "C";
    emit(s);
  } else {
    pos_ = size_t(col);
  }
}

void LineConsole::flush_line() {
  std::string out;
  for (char c : line_) {
    uint8_t b = uint8_t(c);
    out += b < 0x80 ? std::string(1, c) : std::string(pc::cp437_to_utf8(b));
  }
  out.push_back('\n');
  emit(out);
  line_.clear();
  pos_ = 0;
}

void LineConsole::finish() {
  if (!tty_ && !line_.empty()) flush_line();
}

}  // namespace host
