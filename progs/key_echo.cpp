/*
 * Echoes typed keys and logs them for KEYECHO and DOSWAIT, and lets MEMFILL check its own memory.
 * echo_keys reads keys through BIOS or DOS until Ctrl+Z, keeping each in the program's image after
 * a count word. It then writes them as hex lines to KEYECHO.LOG through the transfer area. MEMFILL
 * fills an allocated block with fill_pattern, runs the same loop, then checks the block.
 */
#include "progs/key_echo.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "pc/dos_api.h"
#include "pc/file_backend.h"
#include "pc/machine.h"

namespace progs {

namespace {

constexpr uint8_t kCtrlZ = 0x1A;
constexpr uint8_t kEnter = 0x0D;
// Keys kept: two bytes each, in the image after a count word; the last
// 512 bytes are the transfer area.
constexpr uint16_t kKeysAt = 2;

void teletype(pc::Machine& m, uint8_t ch) {
  pc::Regs r;
  r.set_ah(0x0E);
  r.set_al(ch);
  // BIOS teletype output: the character is written at the cursor, which then advances.
  m.interrupt(0x10, r);
}

// One key as (character, scan code).
uint16_t read_key(pc::Machine& m, KeySource source) {
  pc::Regs r;
  if (source == KeySource::bios) {
    r.ax = 0x0000;
    m.interrupt(0x16, r);
    return r.ax;
  }
  // DOS hands over characters only: an extended key comes as 0 and then
  // its scan code, and an ordinary key's scan code stays unknown (00).
  r.ax = 0x0100;
  m.interrupt(0x21, r);
  if (r.al() != 0) return r.al();
  r.ax = 0x0100;
  m.interrupt(0x21, r);
  // The scan code goes in the high byte with character 00, as BIOS reports extended keys.
  return uint16_t(r.al() << 8);
}

}  // namespace

// Computed from the address alone, so the check after the echo loop can recompute every byte
// without keeping a copy.
uint8_t fill_pattern(uint32_t linear) { return uint8_t((linear >> 4) ^ (linear * 0x25) ^ (linear >> 12)); }

uint16_t echo_keys(pc::Machine& m, const pc::Process& p, KeySource source) {
  const pc::FarPtr count_at(p.image_seg, 0);
  // With a 16 KB image and a 512-byte transfer area this is 7935 keys; later keys are echoed but
  // not kept.
  const uint16_t capacity = uint16_t((p.image_bytes - pc::Machine::kTransferBytes - kKeysAt) / 2);
  m.mem.write16(count_at, 0);
  for (;;) {
    const uint16_t key = read_key(m, source);
    const uint8_t ch = uint8_t(key);
    const uint16_t n = m.mem.read16(count_at);
    if (n < capacity) {
      m.mem.write16(pc::FarPtr(p.image_seg, uint16_t(kKeysAt + n * 2)), key);
      m.mem.write16(count_at, uint16_t(n + 1));
    }
    // Ctrl+Z is kept before the loop ends, so it is the log's last line unless capacity ran out.
    if (ch == kCtrlZ) break;
    if (ch == kEnter) {
      if (source == KeySource::bios) teletype(m, '\r');
      teletype(m, '\n');
    } else if (source == KeySource::bios && ch >= 0x20 && ch <= 0xFE) {
      teletype(m, ch);
    }
  }
  std::string log;
  const uint16_t n = m.mem.read16(count_at);
  for (uint16_t i = 0; i < n; ++i) {
    const uint16_t key = m.mem.read16(pc::FarPtr(p.image_seg, uint16_t(kKeysAt + i * 2)));
    char line[8];
    // Character first, then scan code: key 0x1E61 gives "61 1E"; seven characters and the NUL fit
    // line.
    std::snprintf(line, sizeof line, "%02X %02X\r\n", key & 0xFF, key >> 8);
    log += line;
  }
  uint16_t h = 0;
  if (uint16_t e = pc::dos::create(m, "KEYECHO.LOG", h)) return e;
  const pc::FarPtr buf = m.transfer_area();
  for (size_t at = 0; at < log.size(); at += pc::Machine::kTransferBytes) {
    const size_t len = std::min<size_t>(pc::Machine::kTransferBytes, log.size() - at);
    m.mem.write_block(buf, log.data() + at, len);
    uint16_t put = 0;
    if (uint16_t e = pc::dos::write(m, h, buf, uint16_t(len), put); e || put != len) {
      pc::dos::close(m, h);
      // A short write without a DOS error counts as a write fault.
      return e ? e : pc::doserr::kWriteFault;
    }
  }
  // The close's own error, or 0, is the result.
  return pc::dos::close(m, h);
}

int KeyEcho::main(pc::Machine& m, const pc::Process& p) {
  if (uint16_t e = echo_keys(m, p, source_)) {
    pc::dos::print(m, "cannot write KEYECHO.LOG (DOS error " + std::to_string(e) + ")\r\n");
    return 1;
  }
  return 0;
}

int MemFill::main(pc::Machine& m, const pc::Process& p) {
  std::string arg = p.tail;
  arg.erase(0, arg.find_first_not_of(' '));
  arg.erase(arg.find_last_not_of(' ') + 1);
  char* end = nullptr;
  const long paras = std::strtol(arg.c_str(), &end, 10);
  // 0xA000 paragraphs is 640 KB.
  if (arg.empty() || *end != 0 || paras < 1 || paras > 0xA000) {
    pc::dos::print(m, "usage: MEMFILL PARAGRAPHS (1 to 40960)\r\n");
    return 1;
  }
  uint16_t seg = 0, largest = 0;
  if (pc::dos::allocate(m, uint16_t(paras), seg, largest) != 0) {
    pc::dos::print(m, "not enough memory: " + std::to_string(largest) + " paragraphs free\r\n");
    return 8;
  }
  const uint32_t start = uint32_t(seg) << 4;
  const uint32_t bytes = uint32_t(paras) << 4;
  for (uint32_t i = 0; i < bytes; ++i) m.mem.write8(start + i, fill_pattern(start + i));
  // The key loop runs while the block stays allocated, so anything that writes into it meanwhile
  // shows up in the check.
  const uint16_t err = echo_keys(m, p, KeySource::bios);
  std::string verdict = "\r\npattern intact\r\n";
  for (uint32_t i = 0; i < bytes; ++i) {
    if (m.mem.read8(start + i) != fill_pattern(start + i)) {
      char at[48];
      // Byte i lies at paragraph i >> 4, offset i & 0x0F: i = 0x123 gives seg+0x12:0003.
      std::snprintf(at, sizeof at, "\r\npattern damaged at %04X:%04X\r\n", unsigned(seg + (i >> 4)), unsigned(i & 0x0F));
      verdict = at;
      break;
    }
  }
  pc::dos::print(m, verdict);
  // The block is freed and the verdict printed even when the log could not be written.
  pc::dos::release(m, seg);
  if (err) {
    pc::dos::print(m, "cannot write KEYECHO.LOG (DOS error " + std::to_string(err) + ")\r\n");
    return 1;
  }
  return 0;
}

}  // namespace progs
