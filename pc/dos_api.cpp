/*
 * Wrappers that reach DOS only by raising INT 21h through the machine, never by calling Dos
 * directly. Each one fills a Regs, copies any names into the machine's transfer area and reads the
 * outcome back from the registers. Carry set means AX holds the DOS error, which is returned;
 * otherwise the result is 0 and the outputs come from the returned registers. Every wrapper shares
 * one transfer area: the first name goes at +0, a second string at +128 and the EXEC parameter
 * block at +260. Each call therefore overwrites what the last one left there.
 */
#include "pc/dos_api.h"

#include <algorithm>

#include "pc/dos.h"
#include "pc/layout.h"
#include "pc/machine.h"

namespace pc::dos {

namespace {
// Puts a name into the transfer area as an ASCIIZ string; DS:DX point at it.
void load_name(Machine& m, Regs& r, std::string_view name) {
  // Names are cut to 127 characters so that, with the terminating zero, they stay inside the 128
  // bytes before the second string at +128.
  FarPtr t = m.transfer_area();
  std::string_view cut = name.substr(0, 127);
  m.mem.write_asciiz(t, cut);
  r.ds = t.seg;
  r.dx = t.off;
}

// Outputs are only meaningful when this returns 0; on failure AX is the error code, not a result.
uint16_t call(Machine& m, Regs& r) {
  m.interrupt(0x21, r);
  return r.carry() ? r.ax : 0;
}
}  // namespace

uint16_t open(Machine& m, std::string_view name, Access access, uint16_t& handle) {
  Regs r;
  // AL carries the access mode, so kReadWrite gives AX = 3D02h.
  r.ax = uint16_t(0x3D00 | access);
  load_name(m, r, name);
  uint16_t e = call(m, r);
  if (!e) handle = r.ax;
  return e;
}

// Functions 3Ch and 5Bh differ only in what they do with an existing file.
static uint16_t create_with(Machine& m, uint16_t function, std::string_view name, uint16_t& handle) {
  Regs r;
  r.ax = function;
  // CX is the attribute of the new file; 0 makes a normal file.
  r.cx = 0;
  load_name(m, r, name);
  uint16_t e = call(m, r);
  if (!e) handle = r.ax;
  return e;
}

uint16_t create(Machine& m, std::string_view name, uint16_t& handle) { return create_with(m, 0x3C00, name, handle); }

uint16_t close(Machine& m, uint16_t handle) {
  Regs r;
  r.ax = 0x3E00;
  r.bx = handle;
  return call(m, r);
}

uint16_t read(Machine& m, uint16_t handle, FarPtr buf, uint16_t count, uint16_t& got) {
  Regs r;
  r.ax = 0x3F00;
  r.bx = handle;
  r.cx = count;
  r.ds = buf.seg;
  r.dx = buf.off;
  uint16_t e = call(m, r);
  // A failed read reports zero bytes rather than leaving got unset.
  got = e ? 0 : r.ax;
  return e;
}

uint16_t write(Machine& m, uint16_t handle, FarPtr buf, uint16_t count, uint16_t& put) {
  Regs r;
  r.ax = 0x4000;
  r.bx = handle;
  r.cx = count;
  r.ds = buf.seg;
  r.dx = buf.off;
  uint16_t e = call(m, r);
  put = e ? 0 : r.ax;
  return e;
}

uint16_t seek(Machine& m, uint16_t handle, Whence whence, int32_t offset, uint32_t& pos) {
  Regs r;
  r.ax = uint16_t(0x4200 | whence);
  r.bx = handle;
  // The 32-bit offset is split with CX the high word and DX the low one, so -1 becomes CX = DX =
  // FFFFh; the new position comes back in DX:AX.
  r.cx = uint16_t(uint32_t(offset) >> 16);
  r.dx = uint16_t(offset);
  uint16_t e = call(m, r);
  pos = e ? 0 : (uint32_t(r.dx) << 16 | r.ax);
  return e;
}

uint16_t remove(Machine& m, std::string_view name) {
  Regs r;
  r.ax = 0x4100;
  load_name(m, r, name);
  return call(m, r);
}

uint16_t create_new(Machine& m, std::string_view name, uint16_t& handle) {
  return create_with(m, 0x5B00, name, handle);
}

uint16_t create_unique(Machine& m, std::string_view dir, uint16_t& handle, std::string& name) {
  Regs r;
  r.ax = 0x5A00;
  r.cx = 0;
  load_name(m, r, dir);
  uint16_t e = call(m, r);
  if (e) return e;
  handle = r.ax;
  // The full made name is read back from DS:DX as returned, where DOS writes it over the directory
  // that was passed in.
  name = m.mem.read_asciiz(FarPtr(r.ds, r.dx), 127);
  return 0;
}

uint16_t rename(Machine& m, std::string_view from, std::string_view to) {
  Regs r;
  r.ax = 0x5600;
  // The old name goes at +0 and the new one at +128, so neither can overrun the other.
  load_name(m, r, from);
  // The new name after the old one's 128 bytes.
  const FarPtr second = m.transfer_area() + 128;
  m.mem.write_asciiz(second, to.substr(0, 127));
  r.es = second.seg;
  r.di = second.off;
  return call(m, r);
}

uint16_t true_name(Machine& m, std::string_view name, std::string& full) {
  Regs r;
  r.ax = 0x6000;
  load_name(m, r, name);
  // Function 60h takes its source at DS:SI, so SI repeats the offset load_name put in DX; the
  // result buffer is the second 128 bytes.
  r.si = r.dx;
  const FarPtr out = m.transfer_area() + 128;
  r.es = out.seg;
  r.di = out.off;
  const uint16_t e = call(m, r);
  if (!e) full = m.mem.read_asciiz(out, 127);
  return e;
}

uint16_t commit(Machine& m, uint16_t handle) {
  Regs r;
  r.ax = 0x6800;
  r.bx = handle;
  return call(m, r);
}

int last_host_error(Machine& m) { return m.dos().last_host_error(); }

uint16_t duplicate(Machine& m, uint16_t handle, uint16_t& copy) {
  Regs r;
  r.ax = 0x4500;
  r.bx = handle;
  uint16_t e = call(m, r);
  if (!e) copy = r.ax;
  return e;
}

uint16_t find_first(Machine& m, std::string_view pattern, uint16_t attr) {
  Regs r;
  r.ax = 0x4E00;
  r.cx = attr;
  load_name(m, r, pattern);
  return call(m, r);
}

uint16_t allocate(Machine& m, uint16_t paragraphs, uint16_t& seg, uint16_t& largest) {
  Regs r;
  r.ax = 0x4800;
  r.bx = paragraphs;
  uint16_t e = call(m, r);
  if (!e) seg = r.ax;
  else largest = r.bx;
  return e;
}

uint16_t release(Machine& m, uint16_t seg) {
  Regs r;
  r.ax = 0x4900;
  r.es = seg;
  return call(m, r);
}

uint16_t resize(Machine& m, uint16_t seg, uint16_t paragraphs, uint16_t& largest) {
  Regs r;
  r.ax = 0x4A00;
  r.es = seg;
  r.bx = paragraphs;
  uint16_t e = call(m, r);
  // As with allocate, BX on failure is the largest size the block could take, and largest is
  // untouched on success.
  if (e) largest = r.bx;
  return e;
}

uint16_t exec(Machine& m, std::string_view program, std::string_view tail) {
  // Transfer area: name at +0, tail at +128, parameter block at +260.
  FarPtr t = m.transfer_area();
  // The tail is capped at 126 so that the length byte, the text and the closing CR fill at most
  // the 128 bytes from +128, ending before the block at +260.
  std::string_view cut = tail.substr(0, 126);
  FarPtr tail_at = t + 128;
  m.mem.write8(tail_at, uint8_t(cut.size()));
  m.mem.write_block(tail_at + 1, cut.data(), cut.size());
  m.mem.write8(tail_at + uint16_t(1 + cut.size()), 0x0D);
  FarPtr block = t + 260;
  // The block holds the environment segment (0), then the far pointer to the tail at +2, then the
  // two FCB pointers at +6 and +10, which are left as 0.
  m.mem.write16(block, 0);
  m.mem.write_far(block + 2, tail_at);
  m.mem.write32(block + 6, 0);
  m.mem.write32(block + 10, 0);
  Regs r;
  r.ax = 0x4B00;
  load_name(m, r, program);
  r.es = block.seg;
  r.bx = block.off;
  return call(m, r);
}

uint16_t child_exit(Machine& m) {
  Regs r;
  r.ax = 0x4D00;
  // Function 4Dh is not checked for carry; AX is returned as it stands.
  m.interrupt(0x21, r);
  return r.ax;
}

void print(Machine& m, std::string_view text, uint16_t handle) {
  FarPtr t = m.transfer_area();
  while (!text.empty()) {
    // Text longer than the transfer area goes out in pieces, so 2.5 transfer areas' worth takes
    // three writes. The result of each write is not looked at.
    size_t n = std::min<size_t>(text.size(), Machine::kTransferBytes);
    m.mem.write_block(t, text.data(), n);
    uint16_t put = 0;
    write(m, handle, t, uint16_t(n), put);
    text.remove_prefix(n);
  }
}

int direct_input(Machine& m) {
  Regs r;
  r.ax = 0x0600;
  // DL = FFh asks for input rather than output. Zero flag set means nothing is waiting, which
  // becomes -1, so a character 0 is still told apart from none.
  r.dx = 0x00FF;
  m.interrupt(0x21, r);
  if (r.zero()) return -1;
  return r.al();
}

FarPtr get_vector(Machine& m, uint8_t n) {
  Regs r;
  r.ax = uint16_t(0x3500 | n);
  m.interrupt(0x21, r);
  return FarPtr(r.es, r.bx);
}

void set_vector(Machine& m, uint8_t n, FarPtr handler) {
  Regs r;
  r.ax = uint16_t(0x2500 | n);
  r.ds = handler.seg;
  r.dx = handler.off;
  m.interrupt(0x21, r);
}

uint16_t version(Machine& m) {
  Regs r;
  r.ax = 0x3000;
  m.interrupt(0x21, r);
  // DOS returns the major version in AL and the minor in AH; swapping them gives major << 8 |
  // minor, for example AL 5, AH 0 gives 0500h.
  return uint16_t(r.al() << 8 | r.ah());
}

uint16_t get_psp(Machine& m) {
  Regs r;
  r.ax = 0x5100;
  m.interrupt(0x21, r);
  return r.bx;
}

void set_psp(Machine& m, uint16_t psp) {
  Regs r;
  r.ax = 0x5000;
  r.bx = psp;
  m.interrupt(0x21, r);
}

FarPtr get_dta(Machine& m) {
  Regs r;
  r.ax = 0x2F00;
  m.interrupt(0x21, r);
  return FarPtr(r.es, r.bx);
}

void set_dta(Machine& m, FarPtr dta) {
  Regs r;
  r.ax = 0x1A00;
  r.ds = dta.seg;
  r.dx = dta.off;
  m.interrupt(0x21, r);
}

FarPtr indos_address(Machine& m) {
  Regs r;
  r.ax = 0x3400;
  m.interrupt(0x21, r);
  return FarPtr(r.es, r.bx);
}

std::string command_tail(Machine& m) {
  FarPtr p(get_psp(m), layout::psp::kTailLength);
  // The PSP's length byte is capped at 126 so a bad length cannot read past the tail area.
  uint8_t n = std::min<uint8_t>(m.mem.read8(p), 126);
  std::string s(n, ' ');
  m.mem.read_block(p + 1, s.data(), n);
  return s;
}

std::string getenv(Machine& m, std::string_view name) {
  uint16_t env = m.mem.read16(FarPtr(get_psp(m), layout::psp::kEnvSeg));
  // An environment segment of 0 in the PSP means the program has none, so every lookup comes back
  // empty.
  if (env == 0) return {};
  FarPtr p(env, 0);
  // Strings are read until the empty one that ends the block, or until offset 7F00h as a bound on
  // a block that never ends.
  while (m.mem.read8(p) != 0 && p.off < 0x7F00) {
    std::string v = m.mem.read_asciiz(p, 1024);
    // The match is exact and case-sensitive up to "=": PATH matches "PATH=C:\" and returns "C:\",
    // but not "PATHX=1", whose character after the name is not "=".
    if (v.size() > name.size() && v[name.size()] == '=' && v.compare(0, name.size(), name) == 0)
      return v.substr(name.size() + 1);
    // Steps past the string and its zero to the next variable.
    p = p + uint16_t(v.size() + 1);
  }
  return {};
}

void terminate(Machine& m, uint8_t code) {
  Regs r;
  r.ax = uint16_t(0x4C00 | code);
  m.interrupt(0x21, r);
  // Function 4Ch must not come back; if it does, the machine faults instead of letting the program
  // run on.
  m.fault("terminate returned");
}

void stay_resident(Machine& m, uint8_t code, uint16_t paragraphs) {
  Regs r;
  r.ax = uint16_t(0x3100 | code);
  r.dx = paragraphs;
  m.interrupt(0x21, r);
  m.fault("terminate and stay resident returned");
}

}  // namespace pc::dos
