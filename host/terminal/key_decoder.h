#pragma once
// Turns the bytes a terminal sends for keys into PC key presses: the scan
// code, character and shift flags an IBM PC keyboard and BIOS would give.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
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

// What the terminal sent, key by key, for a program that hands the keys on
// to a terminal program of its own (qmdos): each key press with the bytes it
// came as, and the bytes that are no key of the PC, in the order typed.
struct TypedKey {
  enum Kind : uint8_t {
    kKey,          // the next key press handed out
    kBytes,        // bytes with no key press: a sequence not known, a paste
    kPasteStart,   // the brackets of a paste
    kPasteEnd,
  };
  Kind kind = kKey;
  pc::KeyPress key;  // kKey: the press
  // As typed. Empty for cursor, editing and function keys (and the forms
  // with modifiers that the terminal was not asked for): those the
  // program's own terminal encodes, in its own modes.
  std::string bytes;
};

class KeyDecoder {
 public:
  // Key presses one notch of a mouse wheel makes (when the terminal reports
  // the mouse).
  static constexpr int kWheelPresses = 3;
  // Longest sequence kept; anything longer is read to its end and dropped.
  static constexpr size_t kMaxSequence = 16;

  // With typed, also what each key was typed as (see TypedKey). A paste
  // (Esc [ 200 ~ to Esc [ 201 ~) is then no key presses, only bytes.
  void feed(const uint8_t* bytes, size_t n, std::vector<pc::KeyPress>& out,
            std::vector<TypedKey>* typed = nullptr);

  // Bytes are held that a following byte may complete (a paste may go on
  // for as long as it likes).
  bool pending() const { return (state_ != State::kGround && state_ != State::kPaste) || utf8_left_ > 0; }

  // No byte came for a while: a lone Esc is the Esc key, an unfinished
  // sequence is taken as the keys its bytes stand for on their own, an
  // unfinished UTF-8 character is dropped.
  void timeout(std::vector<pc::KeyPress>& out, std::vector<TypedKey>* typed = nullptr);

 private:
  enum class State {
    kGround,
    kEscape,  // after Esc
    kCsi,     // after Esc [
    kSs3,     // after Esc O
    kSkip,    // inside an over-long sequence, up to its final byte
    kMouse,   // the three raw bytes of an X10 mouse report
    kPaste,   // inside a bracketed paste
  };
  // A key press, with the bytes it was typed as: the first `used` bytes of
  // those held (all of them by default); "" for a key the program's
  // terminal encodes.
  void emit(pc::KeyPress k, std::vector<pc::KeyPress>& out, size_t used = std::string::npos);
  void emit_encoded(pc::KeyPress k, std::vector<pc::KeyPress>& out);
  // The first `used` held bytes (all by default) go as bytes alone.
  void pass_on(size_t used = std::string::npos);
  void paste_byte(uint8_t b);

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
  std::vector<TypedKey>* typed_ = nullptr;  // during feed() and timeout()
  std::string held_;  // the bytes read since the last key or bytes handed out
};

}  // namespace host
