// INT 21h function 29h: file names parsed into FCBs, as command processors
// fill a new program's default FCBs.
#include <gtest/gtest.h>

#include "pc/dos_fcb.h"
#include "pc/machine.h"

namespace {

struct FcbCase {
  const char* text;
  uint8_t control;
  uint8_t drive;
  const char* name;  // 11 characters: name and extension
  uint8_t result;
  const char* rest;  // what DS:SI points at afterwards
};

TEST(ParseFcbName, NamesDrivesWildcardsAndStops) {
  const FcbCase cases[] = {
      {"  b:file.txt rest", 1, 2, "FILE    TXT", 0, " rest"},
      {"readme", 0, 0, "README     ", 0, ""},
      {"*.c", 0, 0, "????????C  ", 1, ""},
      {"a?c.*", 0, 0, "A?C     ???", 1, ""},
      {"verylongname.text", 0, 0, "VERYLONGTEX", 0, ""},
      {" /C MANUAL /NOMENU", 1, 0, "           ", 0, "/C MANUAL /NOMENU"},
      {",second", 1, 0, "SECOND     ", 0, ""},
      {",second", 0, 0, "           ", 0, ",second"},
      {"c:", 0, 3, "           ", 0, ""},
      {"x.y/z", 0, 0, "X       Y  ", 0, "/z"},
  };
  for (const FcbCase& c : cases) {
    SCOPED_TRACE(c.text);
    pc::Machine m;
    const pc::FarPtr text(0x2000, 0), fcb(0x2100, 0);
    m.mem.write_asciiz(text, c.text);
    // The 16 bytes are filled with EEh first, so a drive or name byte that the call fails to write
    // cannot pass by matching cleared memory.
    m.mem.fill(fcb.linear(), 0xEE, 16);
    pc::Regs r;
    // AL holds the control byte. With bit 0 set, the case ",second" skips the comma and parses
    // SECOND. With it clear, parsing stops at the comma and DS:SI is left on it.
    r.ax = uint16_t(0x2900 | c.control);
    r.ds = text.seg;
    r.si = text.off;
    r.es = fcb.seg;
    r.di = fcb.off;
    m.interrupt(0x21, r);
    EXPECT_EQ(r.al(), c.result);
    // The drive byte is 0 when the text names no drive, 2 for b: and 3 for c:. AL comes back 1 in
    // the cases whose text has * or ?.
    EXPECT_EQ(m.mem.read8(fcb), c.drive);
    // Twelve zeroed bytes leave a terminator after the 11 name bytes, so the string compare covers
    // exactly the name and the extension.
    char name[12] = {};
    m.mem.read_block(fcb + 1, name, 11);
    EXPECT_EQ(std::string(name), c.name);
    EXPECT_EQ(m.mem.read_asciiz(pc::FarPtr(r.ds, r.si)), c.rest);
  }
}

TEST(ParseFcbName, KeepFlagsLeaveWhatIsNotGiven) {
  pc::Machine m;
  const pc::FarPtr text(0x2000, 0), fcb(0x2100, 0);
  m.mem.write8(fcb, 4);
  m.mem.write_block(fcb + 1, "OLDNAMEXOLD", 11);
  m.mem.write_asciiz(text, "");
  pc::Regs r;
  // With all three keep flags and empty text, the drive byte 4 and the OLDNAMEXOLD name set above
  // must come through unchanged.
  r.ax = 0x2900 | pc::kKeepDrive | pc::kKeepName | pc::kKeepExtension;
  r.ds = text.seg;
  r.si = text.off;
  r.es = fcb.seg;
  r.di = fcb.off;
  m.interrupt(0x21, r);
  char name[12] = {};
  m.mem.read_block(fcb + 1, name, 11);
  EXPECT_EQ(m.mem.read8(fcb), 4);
  EXPECT_EQ(std::string(name), "OLDNAMEXOLD");
}

}  // namespace
