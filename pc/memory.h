#pragma once
// The PC's 1 MiB real-mode address space and far pointers.
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace pc {

struct FarPtr {
  uint16_t off = 0;
  uint16_t seg = 0;

  constexpr FarPtr() = default;
  constexpr FarPtr(uint16_t segment, uint16_t offset) : off(offset), seg(segment) {}

  // Real mode with A20 off: addresses wrap at 1 MiB.
  constexpr uint32_t linear() const { return ((uint32_t(seg) << 4) + off) & 0xFFFFF; }
  // As stored in memory and in the vector table: offset word, then segment.
  constexpr uint32_t dword() const { return (uint32_t(seg) << 16) | off; }
  static constexpr FarPtr from_dword(uint32_t d) { return FarPtr(uint16_t(d >> 16), uint16_t(d)); }
  constexpr FarPtr operator+(uint16_t n) const { return FarPtr(seg, uint16_t(off + n)); }
  constexpr bool operator==(const FarPtr&) const = default;
  std::string str() const;  // "SSSS:OOOO"
};

class Memory {
 public:
  static constexpr uint32_t kSize = 0x100000;

  Memory() { bytes_.fill(0); }

  uint8_t read8(uint32_t lin) const { return bytes_[lin & kMask]; }
  uint16_t read16(uint32_t lin) const { return uint16_t(read8(lin) | (read8(lin + 1) << 8)); }
  uint32_t read32(uint32_t lin) const { return read16(lin) | (uint32_t(read16(lin + 2)) << 16); }
  void write8(uint32_t lin, uint8_t v) { bytes_[lin & kMask] = v; }
  void write16(uint32_t lin, uint16_t v) { write8(lin, uint8_t(v)); write8(lin + 1, uint8_t(v >> 8)); }
  void write32(uint32_t lin, uint32_t v) { write16(lin, uint16_t(v)); write16(lin + 2, uint16_t(v >> 16)); }

  uint8_t read8(FarPtr p) const { return read8(p.linear()); }
  uint16_t read16(FarPtr p) const { return read16(p.linear()); }
  uint32_t read32(FarPtr p) const { return read32(p.linear()); }
  void write8(FarPtr p, uint8_t v) { write8(p.linear(), v); }
  void write16(FarPtr p, uint16_t v) { write16(p.linear(), v); }
  void write32(FarPtr p, uint32_t v) { write32(p.linear(), v); }
  FarPtr read_far(FarPtr p) const { return FarPtr::from_dword(read32(p)); }
  void write_far(FarPtr p, FarPtr v) { write32(p, v.dword()); }

  // Block copies between simulated memory and C++ buffers; they wrap at 1 MiB
  // as the bytes would.
  void read_block(uint32_t lin, void* dst, size_t n) const;
  void write_block(uint32_t lin, const void* src, size_t n);
  void fill(uint32_t lin, uint8_t v, size_t n);
  // Copies n bytes (at most all of memory) within memory as memmove does,
  // wrapping at 1 MiB as the bytes would.
  void move(uint32_t to, uint32_t from, size_t n);
  // The n bytes at lin as one host run, for a transfer straight into or out
  // of memory; nullptr when they would pass the end of memory (the caller
  // then goes through read_block or write_block).
  uint8_t* span(uint32_t lin, size_t n) { return lin <= kMask && n <= kSize - lin ? bytes_.data() + lin : nullptr; }
  const uint8_t* span(uint32_t lin, size_t n) const {
    return lin <= kMask && n <= kSize - lin ? bytes_.data() + lin : nullptr;
  }
  void read_block(FarPtr p, void* dst, size_t n) const { read_block(p.linear(), dst, n); }
  void write_block(FarPtr p, const void* src, size_t n) { write_block(p.linear(), src, n); }

  // A zero-terminated string (at most max bytes, terminator not included).
  std::string read_asciiz(FarPtr p, size_t max = 255) const;
  // Writes the text and a terminating zero byte.
  void write_asciiz(FarPtr p, std::string_view s);

  uint8_t* raw() { return bytes_.data(); }
  const uint8_t* raw() const { return bytes_.data(); }

 private:
  static constexpr uint32_t kMask = kSize - 1;
  std::array<uint8_t, kSize> bytes_;
};

}  // namespace pc
