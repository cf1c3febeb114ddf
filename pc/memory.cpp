/*
 * Implements the bulk transfers and string helpers of the simulated address space. Each one wraps
 * addresses at 1 MiB, either by masking them or by going through the byte accessors.
 */
#include "pc/memory.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace pc {

std::string FarPtr::str() const {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04X:%04X", seg, off);
  return buf;
}

void Memory::read_block(uint32_t lin, void* dst, size_t n) const {
  auto* out = static_cast<uint8_t*>(dst);
  while (n > 0) {
    lin &= kMask;
    // Each run stops at the end of memory. For example, lin=FFFFEh and n=5 copies 2 bytes, then
    // lin masks to 0 and the next run copies 3.
    size_t run = std::min<size_t>(n, kSize - lin);
    std::memcpy(out, bytes_.data() + lin, run);
    out += run;
    lin += uint32_t(run);
    n -= run;
  }
}

void Memory::write_block(uint32_t lin, const void* src, size_t n) {
  auto* in = static_cast<const uint8_t*>(src);
  while (n > 0) {
    lin &= kMask;
    size_t run = std::min<size_t>(n, kSize - lin);
    std::memcpy(bytes_.data() + lin, in, run);
    in += run;
    lin += uint32_t(run);
    n -= run;
  }
}

void Memory::move(uint32_t to, uint32_t from, size_t n) {
  n = std::min<size_t>(n, kSize);
  to &= kMask;
  from &= kMask;
  // The single memmove is used only when neither range wraps. Otherwise a temporary copy keeps
  // overlapping, wrapped ranges correct.
  if (to + n <= kSize && from + n <= kSize) {
    std::memmove(bytes_.data() + to, bytes_.data() + from, n);
    return;
  }
  std::vector<uint8_t> bytes(n);
  read_block(from, bytes.data(), n);
  write_block(to, bytes.data(), n);
}

void Memory::fill(uint32_t lin, uint8_t v, size_t n) {
  for (size_t i = 0; i < n; ++i) write8(uint32_t(lin + i), v);
}

std::string Memory::read_asciiz(FarPtr p, size_t max) const {
  std::string s;
  for (size_t i = 0; i < max; ++i) {
    // The offset wraps within the segment, as uint16_t addition does.
    uint8_t c = read8(p + uint16_t(i));
    if (c == 0) break;
    s.push_back(char(c));
  }
  return s;
}

void Memory::write_asciiz(FarPtr p, std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) write8(p + uint16_t(i), uint8_t(s[i]));
  write8(p + uint16_t(s.size()), 0);
}

}  // namespace pc
