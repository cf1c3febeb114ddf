#include "host/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace pc {
void PrintTo(const KeyPress& k, std::ostream* os) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "{scan %02Xh ch %02Xh shift %02Xh}", k.scan,
                k.ch, k.shift);
  *os << buf;
}
}  // namespace pc

namespace {

using host::KeyDecoder;
using pc::KeyPress;
using Keys = std::vector<KeyPress>;

constexpr uint8_t S = pc::kLeftShift, C = pc::kCtrl, A = pc::kAlt;

std::string show(const std::string& bytes) {
  std::string s;
  char buf[8];
  for (unsigned char b : bytes) {
    if (b >= 0x21 && b < 0x7F) {
      s += static_cast<char>(b);
    } else {
      std::snprintf(buf, sizeof buf, "<%02X>", b);
      s += buf;
    }
  }
  return s;
}

// Decodes bytes fed in pieces of the given size (0: all at once), then
// lets the Esc timeout pass.
Keys decode(const std::string& bytes, size_t piece = 0) {
  KeyDecoder d;
  Keys out;
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  if (piece == 0) piece = bytes.size();
  for (size_t i = 0; i < bytes.size(); i += piece)
    d.feed(p + i, std::min(piece, bytes.size() - i), out);
  d.timeout(out);
  EXPECT_FALSE(d.pending()) << "after timeout, bytes " << show(bytes);
  return out;
}

struct Case {
  std::string bytes;
  Keys keys;
};

// clang-format off
const Case kCases[] = {
  // typed characters, with Shift where the US keyboard needs it
  {"a", {{0x1E, 'a', 0}}}, {"A", {{0x1E, 'A', S}}}, {"z", {{0x2C, 'z', 0}}},
  {"1", {{0x02, '1', 0}}}, {"!", {{0x02, '!', S}}}, {" ", {{0x39, ' ', 0}}},
  {"~", {{0x29, '~', S}}}, {"/", {{0x35, '/', 0}}}, {";", {{0x27, ';', 0}}},
  // keys with a byte of their own
  {"\r", {{0x1C, 0x0D, 0}}}, {"\t", {{0x0F, 0x09, 0}}},
  {"\x7f", {{0x0E, 0x08, 0}}}, {"\x08", {{0x0E, 0x08, 0}}},
  {"\x1b", {{0x01, 0x1B, 0}}},  // a lone Esc, decided by the timeout
  // Ctrl+letter
  {"\x05", {{0x12, 0x05, C}}}, {"\x0b", {{0x25, 0x0B, C}}},
  {"\x12", {{0x13, 0x12, C}}}, {"\x01", {{0x1E, 0x01, C}}},
  {"\x1a", {{0x2C, 0x1A, C}}}, {"\x0a", {{0x24, 0x0A, C}}},
  {std::string(1, '\0'), {{0x03, 0x00, C}}},
  // F1-F12 as xterm, VT220/tmux and the Linux console send them
  {"\x1bOP", {{0x3B, 0, 0}}}, {"\x1bOQ", {{0x3C, 0, 0}}},
  {"\x1bOR", {{0x3D, 0, 0}}}, {"\x1bOS", {{0x3E, 0, 0}}},
  {"\x1b[11~", {{0x3B, 0, 0}}}, {"\x1b[12~", {{0x3C, 0, 0}}},
  {"\x1b[13~", {{0x3D, 0, 0}}}, {"\x1b[14~", {{0x3E, 0, 0}}},
  {"\x1b[15~", {{0x3F, 0, 0}}}, {"\x1b[17~", {{0x40, 0, 0}}},
  {"\x1b[18~", {{0x41, 0, 0}}}, {"\x1b[19~", {{0x42, 0, 0}}},
  {"\x1b[20~", {{0x43, 0, 0}}}, {"\x1b[21~", {{0x44, 0, 0}}},
  {"\x1b[23~", {{0x85, 0, 0}}}, {"\x1b[24~", {{0x86, 0, 0}}},
  {"\x1b[[A", {{0x3B, 0, 0}}}, {"\x1b[[E", {{0x3F, 0, 0}}},
  // F-keys with modifiers
  {"\x1b[1;2P", {{0x54, 0, S}}}, {"\x1bO2P", {{0x54, 0, S}}},
  {"\x1b[15;5~", {{0x62, 0, C}}}, {"\x1b[21;3~", {{0x71, 0, A}}},
  {"\x1b[11^", {{0x5E, 0, C}}},
  // cursor and editing keys, every variant
  {"\x1b[A", {{0x48, 0, 0}}}, {"\x1b[B", {{0x50, 0, 0}}},
  {"\x1b[D", {{0x4B, 0, 0}}}, {"\x1b[C", {{0x4D, 0, 0}}},
  {"\x1bOA", {{0x48, 0, 0}}}, {"\x1bOB", {{0x50, 0, 0}}},
  {"\x1bOD", {{0x4B, 0, 0}}}, {"\x1bOC", {{0x4D, 0, 0}}},
  {"\x1b[H", {{0x47, 0, 0}}}, {"\x1b[F", {{0x4F, 0, 0}}},
  {"\x1bOH", {{0x47, 0, 0}}}, {"\x1bOF", {{0x4F, 0, 0}}},
  {"\x1b[1~", {{0x47, 0, 0}}}, {"\x1b[4~", {{0x4F, 0, 0}}},
  {"\x1b[7~", {{0x47, 0, 0}}}, {"\x1b[8~", {{0x4F, 0, 0}}},
  {"\x1b[5~", {{0x49, 0, 0}}}, {"\x1b[6~", {{0x51, 0, 0}}},
  {"\x1b[2~", {{0x52, 0, 0}}}, {"\x1b[3~", {{0x53, 0, 0}}},
  {"\x1b[Z", {{0x0F, 0, S}}},  // Shift+Tab
  // modifier forms
  {"\x1b[1;2A", {{0x48, 0, S}}}, {"\x1b[1;2B", {{0x50, 0, S}}},
  {"\x1b[1;2D", {{0x4B, 0, S}}}, {"\x1b[1;2C", {{0x4D, 0, S}}},
  {"\x1b[1;5D", {{0x73, 0, C}}}, {"\x1b[1;5C", {{0x74, 0, C}}},
  {"\x1b[1;3A", {{0x98, 0, A}}}, {"\x1b[1;6C", {{0x74, 0, C | S}}},
  {"\x1b[1;7D", {{0x9B, 0, C | A}}}, {"\x1b[1;5H", {{0x77, 0, C}}},
  {"\x1b[1;5F", {{0x75, 0, C}}}, {"\x1b[3;5~", {{0x93, 0, C}}},
  {"\x1b[5;5~", {{0x84, 0, C}}}, {"\x1b[6;3~", {{0xA1, 0, A}}},
  {"\x1b[a", {{0x48, 0, S}}}, {"\x1bOd", {{0x73, 0, C}}},  // rxvt
  {"\x1b[2$", {{0x52, 0, S}}}, {"\x1b[5^", {{0x84, 0, C}}},
  // Alt: Esc before the key
  {"\x1bx", {{0x2D, 0, A}}}, {"\x1b" "C", {{0x2E, 0, A | S}}},
  {"\x1b" "1", {{0x78, 0, A}}}, {"\x1b" "9", {{0x80, 0, A}}},
  {"\x1b" "0", {{0x81, 0, A}}}, {"\x1b-", {{0x82, 0, A}}},
  {"\x1b=", {{0x83, 0, A}}}, {"\x1b\x03", {{0x2E, 0, C | A}}},
  {"\x1b\x7f", {{0x0E, 0, A}}}, {"\x1b\r", {{0x1C, 0, A}}},
  {"\x1b ", {{0x39, ' ', A}}}, {"\x1b\t", {{0xA5, 0, A}}},
  // CSI u and modifyOtherKeys
  {"\x1b[99;5u", {{0x2E, 0x03, C}}}, {"\x1b[99;7u", {{0x2E, 0, C | A}}},
  {"\x1b[99;4u", {{0x2E, 0, A | S}}}, {"\x1b[27;5;101~", {{0x12, 0x05, C}}},
  // UTF-8 to code page 437
  {"\xc3\xa9", {{0, 0x82, 0}}}, {"\xe2\x94\x82", {{0, 0xB3, 0}}},
  {"\xe4\xb8\xad", {{0, '?', 0}}},  // not in the set
  // sequences nobody presses are swallowed, and nothing after them
  {"\x1b[Ia", {{0x1E, 'a', 0}}},  // focus in
  {"\x1b[O", {}}, {"\x1b[?1;2c", {}}, {"\x1b[<0;10;5M", {}},
  {"\x1b[M !!b", {{0x30, 'b', 0}}},  // X10 mouse report
  // the wheel in SGR mouse reports: three arrows a notch, with or without
  // modifiers; its release, clicks and moves are dropped
  {"\x1b[<64;10;5M", {{0x48, 0, 0}, {0x48, 0, 0}, {0x48, 0, 0}}},
  {"\x1b[<65;200;60M", {{0x50, 0, 0}, {0x50, 0, 0}, {0x50, 0, 0}}},
  {"\x1b[<81;1;1M", {{0x50, 0, 0}, {0x50, 0, 0}, {0x50, 0, 0}}},
  {"\x1b[<64;10;5mx", {{0x2D, 'x', 0}}}, {"\x1b[<66;1;1M", {}}, {"\x1b[<64;1M", {}},
  {"\x1b[<32;1;1M", {}}, {"\x1b[<0;1;1m", {}},
  {"\x1b[E", {}}, {"\x1b[99~", {}}, {"\x1b[2A", {}}, {"\x1b[1;2;3A", {}},
  {"\x1b[200~x", {{0x2D, 'x', 0}}},  // bracketed paste start
  // over-long: dropped to its end, though its tail looks like Ctrl+Up
  {"\x1b[" + std::string(17, '1') + ";5Ab", {{0x30, 'b', 0}}},
  {"\x1b[" + std::string(300, ';') + "Ab", {{0x30, 'b', 0}}},
  // unfinished at the timeout or cut short: the bytes as typed
  {"\x1b[", {{0x1A, 0, A}}}, {"\x1bO", {{0x18, 0, A | S}}},
  {"\x1b[1;", {{0x1A, 0, A}, {0x02, '1', 0}, {0x27, ';', 0}}},
  {"\x1b[1\x03", {{0x1A, 0, A}, {0x02, '1', 0}, {0x2E, 0x03, C}}},
  {"\x1b\x1b", {{0x01, 0x1B, 0}, {0x01, 0x1B, 0}}},
  {"\x1b\x1b[A", {{0x01, 0x1B, 0}, {0x48, 0, 0}}},
  {"\x1b\xc3\xa9", {{0x01, 0x1B, 0}, {0, 0x82, 0}}},
  // malformed UTF-8 is dropped
  {"\xff", {}}, {"\xc3" "a", {{0x1E, 'a', 0}}}, {"\xc0\xaf", {}},
  {"\xed\xa0\x80", {}}, {"\xc2\x9b", {}}, {"\xe2\x94", {}},
  // a run of keys
  {"\x1b[Aab\x1b[1;5C\r", {{0x48, 0, 0}, {0x1E, 'a', 0}, {0x30, 'b', 0},
                           {0x74, 0, C}, {0x1C, 0x0D, 0}}},
};
// clang-format on

TEST(KeyDecoder, SequencesBecomePcKeys) {
  for (const Case& c : kCases) {
    EXPECT_EQ(decode(c.bytes), c.keys) << "bytes " << show(c.bytes);
    EXPECT_EQ(decode(c.bytes, 1), c.keys)
        << "bytes " << show(c.bytes) << " fed one at a time";
  }
}

TEST(KeyDecoder, EveryPrintableCharacterHasItsKey) {
  for (int b = 0x20; b < 0x7F; ++b) {
    const Keys keys = decode(std::string(1, static_cast<char>(b)));
    ASSERT_EQ(keys.size(), 1u) << "byte " << b;
    EXPECT_EQ(keys[0].ch, b);
    EXPECT_NE(keys[0].scan, 0) << "character " << static_cast<char>(b);
  }
}

TEST(KeyDecoder, PendingUntilTheSequenceIsDecided) {
  const struct {
    std::string bytes;
    bool pending;
  } cases[] = {
      {"\x1b", true}, {"\x1b[", true}, {"\x1b[1;5", true}, {"\x1bO", true},
      {"\xe2\x94", true}, {"\x1b[M!", true}, {"\x1b[A", false},
      {"a", false}, {"\x1bx", false}, {"\x1b[I", false},
  };
  for (const auto& c : cases) {
    KeyDecoder d;
    Keys out;
    d.feed(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(),
           out);
    EXPECT_EQ(d.pending(), c.pending) << "bytes " << show(c.bytes);
    if (c.pending) {
      EXPECT_TRUE(out.empty()) << "bytes " << show(c.bytes);
    }
  }
  // The timeout decides a lone Esc; the next key stands on its own.
  KeyDecoder d;
  Keys out;
  const uint8_t esc = 0x1B, x = 'x';
  d.feed(&esc, 1, out);
  d.timeout(out);
  d.feed(&x, 1, out);
  EXPECT_EQ(out, (Keys{{0x01, 0x1B, 0}, {0x2D, 'x', 0}}));
}

// Bytes biased toward what makes sequences, so that the parser's states
// are all visited; however they are split, they decode the same.
TEST(KeyDecoder, RandomBytesNeverDependOnHowTheyAreSplit) {
  const char alphabet[] = "\x1b\x1b\x1b[[O;;0123456789~^$@ABCDHFPQRSZMua\x7f\r\t";
  std::mt19937 rng(7);
  for (int round = 0; round < 300; ++round) {
    std::string bytes;
    for (int i = 0, n = 1 + rng() % 200; i < n; ++i)
      bytes += rng() % 4 ? alphabet[rng() % (sizeof alphabet - 1)]
                         : static_cast<char>(rng());
    const Keys whole = decode(bytes);
    for (const KeyPress& k : whole)
      EXPECT_TRUE(k.scan != 0 || k.ch != 0) << "bytes " << show(bytes);
    // Pieces of random length.
    KeyDecoder d;
    Keys out;
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    for (size_t i = 0; i < bytes.size();) {
      const size_t n = std::min<size_t>(1 + rng() % 7, bytes.size() - i);
      d.feed(p + i, n, out);
      i += n;
    }
    d.timeout(out);
    ASSERT_EQ(out, whole) << "bytes " << show(bytes);
  }
}

}  // namespace
