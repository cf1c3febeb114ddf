#include "host/pty/key_relay.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/terminal/key_decoder.h"
#include "host/show_bytes.h"

namespace {

using host::KeyDecoder;
using host::KeyRelay;
using host::TypedKey;

// "K:bytes" for a key (bytes empty: encoded for the program's terminal),
// "B:bytes" for bytes alone, "[" and "]" for a paste's brackets; bytes
// alone that follow each other are joined, as a paste may come in pieces.
std::string describe(const std::vector<TypedKey>& typed) {
  std::string s;
  bool bytes = false;
  for (const TypedKey& t : typed) {
    if (t.kind == TypedKey::kBytes && bytes) {
      s += show(t.bytes);
      continue;
    }
    bytes = t.kind == TypedKey::kBytes;
    if (!s.empty()) s += " ";
    switch (t.kind) {
      case TypedKey::kKey: s += "K:" + show(t.bytes); break;
      case TypedKey::kBytes: s += "B:" + show(t.bytes); break;
      case TypedKey::kPasteStart: s += "["; break;
      case TypedKey::kPasteEnd: s += "]"; break;
    }
  }
  return s;
}

// Each key comes with the bytes it was typed as, whole or a byte at a
// time; a timeout ends what is held.
TEST(KeyDecoderTyped, KeysKeepTheBytesTheyWereTypedAs) {
  struct Case {
    std::string input;
    const char* typed;
  };
  const Case cases[] = {
      {"\x1b:wq\r", "K:<1B>: K:w K:q K:<0D>"},  // Esc in a burst: Alt+:, and the child gets Esc :
      {"a\x1b[A\x1bOB", "K:a K: K:"},           // cursor keys: encoded in the child's modes
      {"\x1b[1;5A\x1b[15~", "K: K:"},
      {"\x7f\x08\t\x03", "K:<7F> K:<08> K:<09> K:<03>"},
      {"\xc3\xa9\xe2\x94\x80", "K:<C3><A9> K:<E2><94><80>"},
      {"\x1b\xc3\xa9", "K:<1B> K:<C3><A9>"},
      {"\x1b\x1b", "K:<1B> K:<1B>"},
      {"\x1b", "K:<1B>"},
      {"\x1b[12\x03", "K:<1B>[ K:1 K:2 K:<03>"},  // cut short by a control
      {"\x1b[I\x1b[O", "B:<1B>[I<1B>[O"},           // focus reports: no keys
      {"\x1b[M !!x", "B:<1B>[M<20>!! K:x"},          // a mouse report
      {"\xff\xc3" "a", "B:<FF><C3> K:a"},
      {"\x1b[200~hi\r\x1b[A\x1b[201~x", "[ B:hi<0D><1B>[A ] K:x"},
      {"\x1b[200~a\x1b[20x\x1b[201~", "[ B:a<1B>[20x ]"},  // what only looked like its end
      {"\x1b[200~ab\x1b[20", "[ B:ab"},                 // not ended yet: its possible end waits
      {"\x1b[" + std::string(40, '1') + "~y", "K:y"},  // an over-long sequence is dropped
  };
  for (const Case& c : cases) {
    for (int split : {0, 1}) {
      KeyDecoder d;
      std::vector<pc::KeyPress> keys;
      std::vector<TypedKey> typed;
      if (split) {
        for (char ch : c.input) {
          const uint8_t b = uint8_t(ch);
          d.feed(&b, 1, keys, &typed);
        }
      } else {
        d.feed(reinterpret_cast<const uint8_t*>(c.input.data()), c.input.size(), keys, &typed);
      }
      if (d.pending()) d.timeout(keys, &typed);
      EXPECT_EQ(describe(typed), c.typed) << show(c.input) << " split " << split;
      size_t key_entries = 0;
      for (const TypedKey& t : typed) key_entries += t.kind == TypedKey::kKey;
      EXPECT_EQ(key_entries, keys.size()) << show(c.input);
    }
  }
}

TypedKey key(uint8_t scan, uint8_t ch, std::string bytes) { return {TypedKey::kKey, {scan, ch, 0}, std::move(bytes)}; }
TypedKey bytes(TypedKey::Kind kind, std::string b) { return {kind, {}, std::move(b)}; }

// What the foreground program reads from the BIOS goes to the child as it
// was typed; what others took is forgotten, what they typed is encoded.
TEST(KeyRelay, ReadKeysGoOnAsTyped) {
  struct Read {
    uint16_t word;        // 0: nothing in the BIOS (forget the unread)
    size_t undelivered;
    const char* out;      // appended for the read and the bytes after it
    bool own;             // the key came with its bytes
  };
  struct Case {
    const char* name;
    std::vector<TypedKey> typed;
    bool brackets;
    std::vector<Read> reads;
  };
  const Case cases[] = {
      {"as typed", {key(0x27, 0, "\x1b:"), key(0x11, 'w', "w"), key(0x48, 0, "")}, false,
       {{0x2700, 0, "\x1b:", true}, {0x1177, 0, "w", true}, {0x4800, 0, "", false}}},
      {"a hot key taken by a resident program",
       {key(0x2E, 0, "\x1b\x03"), key(0x2D, 'x', "x")}, false, {{0x2D78, 0, "x", true}}},
      {"typed by a resident program", {key(0x2D, 'x', "x")}, false, {{0x1E61, 0, "", false}, {0x2D78, 0, "x", true}}},
      {"a key not yet delivered is not this one", {key(0x1E, 'a', "a"), key(0x1E, 'a', "A?")}, false,
       {{0x1E61, 1, "a", true}, {0x1E61, 0, "A?", true}}},
      {"a paste, brackets asked for",
       {bytes(TypedKey::kPasteStart, "\x1b[200~"), bytes(TypedKey::kBytes, "hi\r"),
        bytes(TypedKey::kPasteEnd, "\x1b[201~"), key(0x15, 'y', "y")},
       true, {{0x1579, 0, "\x1b[200~hi\r\x1b[201~y", true}}},
      {"a paste, no brackets",
       {bytes(TypedKey::kPasteStart, "\x1b[200~"), bytes(TypedKey::kBytes, "hi\r"),
        bytes(TypedKey::kPasteEnd, "\x1b[201~")},
       false, {{0, 0, "hi\r", false}}},
      {"keys read inside a pop-up are forgotten, the bytes after them go on",
       {key(0x2E, 0, "\x1b\x03"), key(0x01, 0x1B, "\x1b"), bytes(TypedKey::kBytes, "\x1b[I")}, false,
       {{0, 0, "\x1b[I", false}}},
      // The pop-up read a key with the word of the next one: the next one
      // goes on as it was typed, after what was typed between them.
      {"a pop-up's key with the same word: Backspace as Ctrl+H, then as DEL",
       {key(0x0E, 0x08, "\x08"), key(0x0E, 0x08, "\x7f")}, false, {{0x0E08, 0, "\x7f", true}}},
      {"a pop-up's Esc, a paste, then the program's Esc",
       {key(0x2E, 0, "\x1b\x03"), key(0x01, 0x1B, "\x1b"), bytes(TypedKey::kPasteStart, "\x1b[200~"),
        bytes(TypedKey::kBytes, "a"), bytes(TypedKey::kPasteEnd, "\x1b[201~"), key(0x01, 0x1B, "\x1b")},
       true, {{0x011B, 0, "\x1b[200~a\x1b[201~\x1b", true}}},
      {"bytes after a key wait for it",
       {key(0x1E, 'a', "a"), bytes(TypedKey::kBytes, "\x1b[I")}, false,
       {{0, 1, "", false}, {0x1E61, 0, "a\x1b[I", true}}},
  };
  for (const Case& c : cases) {
    KeyRelay relay;
    for (const TypedKey& t : c.typed) relay.typed(t);
    for (const Read& r : c.reads) {
      std::string out;
      bool own = false;
      relay.flush(c.brackets, out);
      if (r.word == 0) {
        relay.forget_unread(r.undelivered);
      } else {
        own = relay.read_key(r.word, r.undelivered, c.brackets, out);
      }
      relay.flush(c.brackets, out);
      EXPECT_EQ(show(out), show(r.out)) << c.name;
      EXPECT_EQ(own, r.own) << c.name;
    }
    EXPECT_EQ(relay.waiting(), 0u) << c.name;
  }
}

}  // namespace
