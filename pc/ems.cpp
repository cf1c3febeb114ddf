/*
 * Emulates an expanded memory manager that keeps every 16 KiB page in host storage and copies
 * pages between that storage and the page frame in emulated memory. Programs read and write the
 * frame directly, so unmap copies a window back to its storage page before the window is reused,
 * and show copies a storage page in. Each handle owns a list of storage page numbers, and map
 * turns a handle's logical page into one of them. The constructor installs the device name and the
 * INT 67h routine only when the configured size yields at least one page.
 */
#include "pc/ems.h"

#include <cstring>

#include "pc/layout.h"
#include "pc/machine.h"

namespace pc {

namespace {
// EMS status codes.
constexpr uint8_t kOk = 0x00;
constexpr uint8_t kBadHandle = 0x83;
constexpr uint8_t kBadFunction = 0x84;
constexpr uint8_t kNoHandles = 0x85;
constexpr uint8_t kMapSaved = 0x86;
constexpr uint8_t kTooManyPages = 0x87;
constexpr uint8_t kNotEnoughFree = 0x88;
constexpr uint8_t kZeroPages = 0x89;
constexpr uint8_t kBadLogical = 0x8A;
constexpr uint8_t kBadPhysical = 0x8B;
constexpr uint8_t kNoSavedMap = 0x8E;
constexpr uint8_t kAlreadySaved = 0x8D;

constexpr uint16_t kDeviceNameOffset = 0x0A;
constexpr uint16_t kEntryOffset = 0x0040;
}  // namespace

// Only whole 16 KiB pages count: ems_kb of 40 gives 2 pages. Below 16 the manager stays absent,
// with no vector and no storage.
Ems::Ems(Machine& m) : m_(m), total_pages_(int(m.config().ems_kb / 16)) {
  if (total_pages_ <= 0) {
    total_pages_ = 0;
    return;
  }
  storage_.assign(size_t(total_pages_) * kPageBytes, 0);
  page_used_.assign(size_t(total_pages_), false);
  const uint16_t seg = layout::kEmsDriverSeg;
  m_.mem.write_block(FarPtr(seg, kDeviceNameOffset), "EMMXXXX0", 8);
  FarPtr entry(seg, kEntryOffset);
  m_.place_routine(entry, "EMS INT 67h", [this](Machine&, Regs& r) { int67(r); });
  m_.set_vector(0x67, entry);
}

int Ems::free_pages() const {
  int n = 0;
  for (bool used : page_used_) n += used ? 0 : 1;
  return n;
}

// The checks run in this order: zero pages, more than the total, more than are free. Handle 0 is
// never handed out. Pages are taken lowest first and zeroed, and the free check guarantees the
// loop finds the full count.
uint8_t Ems::allocate(int pages, uint16_t& handle) {
  if (pages == 0) return kZeroPages;
  if (pages > total_pages_) return kTooManyPages;
  if (pages > free_pages()) return kNotEnoughFree;
  for (int h = 1; h < kMaxHandles; ++h) {
    if (handles_[h].used) continue;
    Handle& hd = handles_[h];
    hd = Handle{};
    hd.used = true;
    for (int p = 0; p < total_pages_ && int(hd.pages.size()) < pages; ++p) {
      if (!page_used_[p]) {
        page_used_[p] = true;
        hd.pages.push_back(uint16_t(p));
        std::memset(storage_.data() + size_t(p) * kPageBytes, 0, kPageBytes);
      }
    }
    handle = uint16_t(h);
    return kOk;
  }
  return kNoHandles;
}

// Copies the window back to its storage page so that writes made through the frame persist.
void Ems::unmap(int physical) {
  Mapping& mp = frame_[physical];
  if (mp.storage < 0) return;
  FarPtr at(layout::kEmsFrameSeg, uint16_t(physical * kPageBytes));
  m_.mem.read_block(at, storage_.data() + size_t(mp.storage) * kPageBytes, kPageBytes);
  mp.storage = -1;
}

void Ems::show(int physical, int32_t storage) {
  // Mapping the page already shown changes nothing.
  if (storage >= 0 && frame_[physical].storage == storage) return;
  unmap(physical);
  // A storage page shown in two physical pages at once would split into two
  // copies; take it out of the other window first.
  for (int p = 0; p < kPhysicalPages; ++p)
    if (p != physical && frame_[p].storage == storage && storage >= 0) unmap(p);
  // A negative storage number only empties the window, as restore_map does for windows that were
  // empty when the map was saved.
  if (storage < 0) return;
  FarPtr at(layout::kEmsFrameSeg, uint16_t(physical * kPageBytes));
  m_.mem.write_block(at, storage_.data() + size_t(storage) * kPageBytes, kPageBytes);
  frame_[physical].storage = storage;
}

// Logical page 2 of a handle holding storage pages {5, 6, 9} shows storage page 9. Logical FFFFh
// empties the window instead.
uint8_t Ems::map(int physical, int logical, uint16_t handle) {
  if (handle >= kMaxHandles || !handles_[handle].used) return kBadHandle;
  if (physical < 0 || physical >= kPhysicalPages) return kBadPhysical;
  const Handle& hd = handles_[handle];
  if (logical == 0xFFFF) {
    unmap(physical);
    return kOk;
  }
  if (logical < 0 || logical >= int(hd.pages.size())) return kBadLogical;
  show(physical, hd.pages[size_t(logical)]);
  return kOk;
}

// Unlike map, this refuses handle 0 outright. A handle with a saved map must be restored before it
// can be released.
uint8_t Ems::release(uint16_t handle) {
  if (handle == 0 || handle >= kMaxHandles || !handles_[handle].used) return kBadHandle;
  Handle& hd = handles_[handle];
  if (hd.saved) return kMapSaved;
  for (int p = 0; p < kPhysicalPages; ++p) {
    for (uint16_t sp : hd.pages) {
      if (frame_[p].storage == sp) frame_[p].storage = -1;  // contents are dropped
    }
  }
  for (uint16_t sp : hd.pages) page_used_[sp] = false;
  hd = Handle{};
  return kOk;
}

// Records only which storage page each window shows, without copying bytes. Only one save per
// handle may be outstanding.
uint8_t Ems::save_map(uint16_t handle) {
  if (handle >= kMaxHandles || !handles_[handle].used) return kBadHandle;
  Handle& hd = handles_[handle];
  if (hd.saved) return kAlreadySaved;
  for (int p = 0; p < kPhysicalPages; ++p) hd.saved_map[p] = frame_[p].storage;
  hd.saved = true;
  return kOk;
}

uint8_t Ems::restore_map(uint16_t handle) {
  if (handle >= kMaxHandles || !handles_[handle].used) return kBadHandle;
  Handle& hd = handles_[handle];
  if (!hd.saved) return kNoSavedMap;
  for (int p = 0; p < kPhysicalPages; ++p) show(p, hd.saved_map[p]);
  hd.saved = false;
  return kOk;
}

// The status always replaces AH, and output registers change only on success.
void Ems::int67(Regs& r) {
  uint8_t status = kOk;
  switch (r.ah()) {
    case 0x40:  // get status
      break;
    case 0x41:  // get page frame segment
      r.bx = layout::kEmsFrameSeg;
      break;
    case 0x42:  // get unallocated and total page counts
      r.bx = uint16_t(free_pages());
      r.dx = uint16_t(total_pages_);
      break;
    case 0x43: {  // allocate pages
      uint16_t h = 0;
      status = allocate(r.bx, h);
      if (status == kOk) r.dx = h;
      break;
    }
    case 0x44:  // map a logical page into the frame
      status = map(r.al(), r.bx, r.dx);
      break;
    case 0x45:  // release a handle and its pages
      status = release(r.dx);
      break;
    case 0x46:  // version 3.2
      r.set_al(0x32);
      break;
    case 0x47:  // save the page map
      status = save_map(r.dx);
      break;
    case 0x48:  // restore the page map
      status = restore_map(r.dx);
      break;
    default:
      status = kBadFunction;
      break;
  }
  r.set_ah(status);
}

}  // namespace pc
