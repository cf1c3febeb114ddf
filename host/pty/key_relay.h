#pragma once
// Keys for a terminal program that runs as the PC's foreground program
// (qmdos): every key is typed on the PC first, so that resident programs
// see it; what the foreground program then reads from the BIOS goes on to
// the terminal program as the user typed it, byte for byte.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "host/terminal/key_decoder.h"

namespace host {

class KeyRelay {
 public:
  // What the terminal sent, in order; the key presses among it were handed
  // to the PC in the same order.
  void typed(TypedKey t);

  // The foreground program read word from the BIOS, while `undelivered` key
  // presses still wait to reach the PC: the latest press the PC took with
  // that word, or one a resident program typed. Appends to out what goes
  // to the terminal program for it: bytes typed before it that are no key,
  // then the key as typed. False when out still lacks the key itself (a key the
  // program's terminal encodes, or one a resident program typed): the
  // caller encodes word and appends it.
  bool read_key(uint16_t word, size_t undelivered, bool brackets, std::string& out);

  // The BIOS holds no key: the presses the PC has taken that nobody read
  // (a hot key, keys read inside a pop-up) are forgotten.
  void forget_unread(size_t undelivered);

  // Appends the bytes waiting at the front that are no key: a paste (with
  // its brackets when the program asked for them), sequences not known.
  void flush(bool brackets, std::string& out);

  size_t waiting() const { return queue_.size(); }

 private:
  static constexpr size_t kMostWaiting = 4096;
  void append(const TypedKey& t, bool brackets, std::string& out) const;
  size_t delivered(size_t undelivered) const { return keys_ - (undelivered < keys_ ? undelivered : keys_); }

  std::deque<TypedKey> queue_;
  size_t keys_ = 0;  // entries of kind kKey
};

}  // namespace host
