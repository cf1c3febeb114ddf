#pragma once
// Turns the bytes a terminal sends for keys into PC key presses: the scan
// code, character and shift flags an IBM PC keyboard and BIOS would give.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "pc/key_press.h"

namespace host {

// Understands plain bytes (ASCII, control bytes, UTF-8), Esc-prefixed Alt
// keys, and the cursor, editing and function key sequences of xterm, tmux,
// screen, rxvt and the Linux console with their modifier forms. Sequences it
// does not know are swallowed whole. Whether a lone Esc is the Esc key or
// the start of a sequence cannot be told from the bytes: the caller decides
// by calling timeout() when no byte followed for a while.
// The press of a named key ("Up", "F1", "Enter", "Esc", "Backspace",
// "Space", ...) with the given ShiftBits held, as the BIOS reports it;
// nullopt for a name it does not know.
std::optional<pc::KeyPress> named_key_press(std::string_view name, uint8_t shift);

// The press of the key that types the ASCII character ch, with ShiftBits
// added (Ctrl makes a letter a control character, Alt takes the character
// away as the BIOS does).
pc::KeyPress char_key_press(uint8_t ch, uint8_t shift);

class KeyDecoder {
 public:
  // Key presses one notch of a mouse wheel makes (when the terminal reports
  // the mouse).
  static constexpr int kWheelPresses = 3;
  // Longest sequence kept; anything longer is read to its end and dropped.
  static constexpr size_t kMaxSequence = 16;

  void feed(const uint8_t* bytes, size_t n, std::vector<pc::KeyPress>& out);

  // Bytes are held that a following byte may complete.
  bool pending() const { return state_ != State::kGround || utf8_left_ > 0; }

  // No byte came for a while: a lone Esc is the Esc key, an unfinished
  // sequence is taken as the keys its bytes stand for on their own, an
  // unfinished UTF-8 character is dropped.
  void timeout(std::vector<pc::KeyPress>& out);

 private:
  enum class State {
    kGround,
    kEscape,  // after Esc
    kCsi,     // after Esc [
    kSs3,     // after Esc O
    kSkip,    // inside an over-long sequence, up to its final byte
    kMouse,   // the three raw bytes of an X10 mouse report
  };

  void step(uint8_t b, std::vector<pc::KeyPress>& out);
  void ground(uint8_t b, std::vector<pc::KeyPress>& out);
  void utf8(uint8_t b, std::vector<pc::KeyPress>& out);
  void sequence_byte(uint8_t b, std::vector<pc::KeyPress>& out);
  void finish(uint8_t final_byte, std::vector<pc::KeyPress>& out);
  void abandon(std::vector<pc::KeyPress>& out);

  State state_ = State::kGround;
  uint8_t seq_[kMaxSequence] = {};  // bytes after Esc [ or Esc O
  size_t seq_len_ = 0;
  int mouse_left_ = 0;
  char32_t utf8_code_ = 0;
  int utf8_left_ = 0;  // continuation bytes still expected
  char32_t utf8_min_ = 0;  // smallest code point of this length
};

}  // namespace host
