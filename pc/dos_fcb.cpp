/*
 * Parses a file name at DS:SI into a file control block at ES:DI the way INT 21h function 29h
 * does. Leading blanks are skipped, and with the control bit one separator as well. Then an
 * optional drive letter, the 8-character name and the 3-character extension are written,
 * upper-cased and padded with spaces. The keep bits leave the drive, name or extension already in
 * the FCB when the text gives none. On return SI points just past what was parsed, and AL is 1 if
 * a "?" or "*" was seen, else 0.
 */
#include "pc/dos_fcb.h"

#include <cstring>

namespace pc {

namespace {

// NUL is excluded explicitly because strchr finds the string's own terminator when asked for 0.
bool separator(uint8_t c) { return c != 0 && std::strchr(":.;,=+ \t", c) != nullptr; }
bool terminator(uint8_t c) {
  // "." counts as a separator, so it ends the name field; the caller then checks for it to start
  // the extension.
  return c < 0x20 || separator(c) || std::strchr("<>|/\"[]", c) != nullptr;
}
uint8_t upper(uint8_t c) { return c >= 'a' && c <= 'z' ? uint8_t(c - 'a' + 'A') : c; }

}  // namespace

void parse_fcb_name(Memory& mem, Regs& r) {
  const uint8_t control = r.al();
  FarPtr p(r.ds, r.si);
  const FarPtr fcb(r.es, r.di);
  // A runaway text ends at the segment's end.
  auto peek = [&] { return p.off == 0xFFFF ? uint8_t(0) : mem.read8(p); };

  while (peek() == ' ' || peek() == '\t') p = p + 1;
  // Only one separator is skipped, then blanks again, so ", foo" and " ;  foo" both reach "foo".
  if ((control & kSkipLeadingSeparators) && separator(peek())) {
    p = p + 1;
    while (peek() == ' ' || peek() == '\t') p = p + 1;
  }

  uint8_t result = 0;
  const uint8_t first = upper(peek());
  // "b:" writes drive 2 and steps past both characters. Without a letter and colon the drive byte
  // becomes 0, the default, unless kKeepDrive is set.
  if (first >= 'A' && first <= 'Z' && mem.read8(p + 1) == ':') {
    mem.write8(fcb, uint8_t(first - 'A' + 1));
    p = p + 2;
  } else if (!(control & kKeepDrive)) {
    mem.write8(fcb, 0);
  }

  // Name then extension: characters up to a terminator, "*" filling the
  // rest with "?", anything beyond the field's width skipped.
  auto field = [&](uint16_t at, int width, bool keep) {
    bool given = false;
    int i = 0;
    while (!terminator(peek())) {
      uint8_t c = upper(peek());
      given = true;
      if (c == '*') {
        for (; i < width; ++i) mem.write8(fcb + uint16_t(at + i), '?');
        result = 1;
      } else if (i < width) {
        if (c == '?') result = 1;
        mem.write8(fcb + uint16_t(at + i), c);
        ++i;
      }
      p = p + 1;
    }
    // The field is padded only when the text gave characters or keeping is off. With kKeepName set
    // and no name in the text, the old name stays whole.
    if (given || !keep)
      for (; i < width; ++i) mem.write8(fcb + uint16_t(at + i), ' ');
  };
  field(1, 8, control & kKeepName);
  if (peek() == '.') {
    p = p + 1;
    // A "." always rewrites the extension, even if empty; kKeepExtension only matters when there
    // is no ".".
    field(9, 3, false);
  } else if (!(control & kKeepExtension)) {
    for (int i = 0; i < 3; ++i) mem.write8(fcb + uint16_t(9 + i), ' ');
  }

  // Only SI moves; DS is unchanged, so DS:SI points at the first character not parsed.
  r.si = p.off;
  r.set_al(result);
}

}  // namespace pc
