#pragma once
// An expanded memory manager: INT 67h functions 40h-48h over real page
// storage, with a 64 KiB page frame of four 16 KiB physical pages.
#include <array>
#include <cstdint>
#include <vector>

#include "pc/regs.h"

namespace pc {

class Machine;

class Ems {
 public:
  explicit Ems(Machine& m);

  static constexpr uint32_t kPageBytes = 16 * 1024;
  static constexpr int kPhysicalPages = 4;
  static constexpr int kMaxHandles = 32;

  bool present() const { return total_pages_ > 0; }
  int total_pages() const { return total_pages_; }
  int free_pages() const;

  // Typed services; each returns the EMS status (0 = success).
  uint8_t allocate(int pages, uint16_t& handle);
  uint8_t map(int physical, int logical, uint16_t handle);
  uint8_t release(uint16_t handle);
  uint8_t save_map(uint16_t handle);
  uint8_t restore_map(uint16_t handle);

  void int67(Regs& r);

 private:
  struct Handle {
    bool used = false;
    std::vector<uint16_t> pages;  // storage page numbers
    bool saved = false;
    std::array<int32_t, kPhysicalPages> saved_map{};
  };
  struct Mapping {
    int32_t storage = -1;  // storage page shown in this physical page, -1 none
  };
  void unmap(int physical);
  void show(int physical, int32_t storage);

  Machine& m_;
  int total_pages_;
  std::vector<uint8_t> storage_;
  std::vector<bool> page_used_;
  std::array<Handle, kMaxHandles> handles_{};
  std::array<Mapping, kPhysicalPages> frame_{};
};

}  // namespace pc
