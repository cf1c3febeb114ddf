/*
 * Wraps each INT 67h function for callers inside the machine: it loads AH, raises the interrupt
 * through the vector table, returns AH as the status, and copies outputs only when that status is
 * 0.
 */
#include "pc/ems_api.h"

#include <cstring>

#include "pc/dos_api.h"
#include "pc/machine.h"

namespace pc::ems {

namespace {
uint8_t call(Machine& m, Regs& r) {
  m.interrupt(0x67, r);
  return r.ah();
}
}  // namespace

// Compares the eight bytes at offset 0Ah of the vector's segment, which is where Ems writes its
// device name.
bool driver_present(Machine& m) {
  const FarPtr v = dos::get_vector(m, 0x67);
  char name[8];
  m.mem.read_block(FarPtr(v.seg, 0x0A), name, sizeof name);
  return std::memcmp(name, "EMMXXXX0", sizeof name) == 0;
}

uint8_t page_frame(Machine& m, uint16_t& segment) {
  Regs r;
  r.ax = 0x4100;
  uint8_t st = call(m, r);
  if (st == 0) segment = r.bx;
  return st;
}

uint8_t page_counts(Machine& m, uint16_t& free_pages, uint16_t& total_pages) {
  Regs r;
  r.ax = 0x4200;
  uint8_t st = call(m, r);
  if (st == 0) {
    free_pages = r.bx;
    total_pages = r.dx;
  }
  return st;
}

uint8_t allocate(Machine& m, uint16_t pages, uint16_t& handle) {
  Regs r;
  r.ax = 0x4300;
  r.bx = pages;
  uint8_t st = call(m, r);
  if (st == 0) handle = r.dx;
  return st;
}

// The physical window goes in AL beside function 44h. Logical FFFFh asks the manager to empty that
// window.
uint8_t map(Machine& m, uint8_t physical, uint16_t logical, uint16_t handle) {
  Regs r;
  r.ax = uint16_t(0x4400 | physical);
  r.bx = logical;
  r.dx = handle;
  return call(m, r);
}

uint8_t release(Machine& m, uint16_t handle) {
  Regs r;
  r.ax = 0x4500;
  r.dx = handle;
  return call(m, r);
}

uint8_t save_map(Machine& m, uint16_t handle) {
  Regs r;
  r.ax = 0x4700;
  r.dx = handle;
  return call(m, r);
}

uint8_t restore_map(Machine& m, uint16_t handle) {
  Regs r;
  r.ax = 0x4800;
  r.dx = handle;
  return call(m, r);
}

}  // namespace pc::ems
