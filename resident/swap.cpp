/*
 * Swaps a resident copy's memory with a swap image held in expanded memory or in a file. Enabling
 * builds the block table of the copy's memory, reserves the image and fills the operation table,
 * and write_image then stores the blocks and frees them. At each pop-up the wrapper swaps the
 * interrupt vector table with the kernel's buffer and saves the interrupted program's vectors. It
 * then exchanges memory with the image piece by piece, and on the way out it does the same in
 * reverse. Each Swap is rebuilt from the segment alone, and all progress lives in the copy's
 * kernel fields.
 */
#include "resident/swap.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "pc/arena.h"
#include "pc/dos_api.h"
#include "pc/ems_api.h"
#include "pc/file_backend.h"
#include "resident/kernel.h"

namespace resident {

using pc::FarPtr;
using pc::Regs;

namespace {

constexpr uint8_t kDisk = 1;
constexpr uint8_t kEms = 2;
// One EMS page: the image is allocated, sought and copied in pages of this size.
constexpr uint32_t kPage = 16 * 1024;
// 205 paragraphs: the kernel's part of the image, which never leaves memory.
constexpr uint16_t kKernelParas = kernel_data::kKernelBytes / 16;

// The operation table's slots, in its order; write and seek are far.
enum Op { kWrite, kSeek, kRead, kEnter, kRelease, kLeave, kExchange };
// Write sits at +0 and seek at +4 as far pointers, then read +8, enter +10, release +12, leave +14
// and exchange +16 as near offsets, 18 bytes in all.
constexpr uint16_t op_entry(int op) { return uint16_t(kernel_data::kSwapOps + (op <= kSeek ? op * 4 : 8 + (op - kRead) * 2)); }
constexpr uint16_t op_routine(int op) { return uint16_t(kernel_data::kSwapRoutines + op * kernel_data::kHandlerBytes); }
static_assert(op_entry(kExchange) + 2 == kernel_data::kSwapOps + kernel_data::kSwapOpsBytes);

// Entries end at the first segment of FFFFh, and later entries are never looked at.
uint16_t entry_seg(const kernel_data::Data& d, int i) { return d.u16(uint16_t(kernel_data::kBlockTable + i * 4)); }
uint16_t entry_paras(const kernel_data::Data& d, int i) { return d.u16(uint16_t(kernel_data::kBlockTable + i * 4 + 2)); }

}  // namespace

// Returns 0, the "not selected" answer of the enabling calls, after recording why.
int16_t Swap::fail(uint16_t error) {
  Kernel(m_, d_.seg).set_error(error);
  return 0;
}

// Gives the DOS error code when carry is set and 0 otherwise; the registers keep DOS's results
// either way.
uint16_t Swap::dos_call(Regs& r) {
  m_.interrupt(0x21, r);
  return r.carry() ? r.ax : 0;
}

// Entry 0 is the rest of the copy's own block past the kernel, and entries 1 to 15 are its other
// arena blocks, each with its 16-byte header. Returns false when the copy owns more blocks than
// fit.
bool Swap::build_block_table() {
  const uint16_t psp = d_.u16(kernel_data::kRunOwnPsp);
  d_.set16(kernel_data::kResidentPsp, psp);
  for (int i = 0; i < kernel_data::kBlockEntries; ++i) {
    d_.set16(uint16_t(kernel_data::kBlockTable + i * 4), 0xFFFF);
    d_.set16(uint16_t(kernel_data::kBlockTable + i * 4 + 2), 0);
  }
  int next = 1;
  bool fits = true;
  pc::arena::walk(m_.mem, Kernel(m_, d_.seg).first_arena(), [&](pc::arena::Block& b) {
    if (b.owner != psp) return true;
    if (b.seg() == psp) {
      // The image segment is PSP+16, so start-psp = 16+205 = 221, and a 1000-paragraph block
      // leaves 779 paragraphs to swap.
      const uint16_t start = uint16_t(d_.seg + kKernelParas);
      d_.set16(uint16_t(kernel_data::kBlockTable), start);
      d_.set16(uint16_t(kernel_data::kBlockTable + 2), uint16_t(b.size - (start - psp)));
    } else if (next < kernel_data::kBlockEntries) {
      d_.set16(uint16_t(kernel_data::kBlockTable + next * 4), b.header);
      // The header segment and size+1 paragraphs are stored so the arena header is swapped too;
      // write_image gives back header+1.
      d_.set16(uint16_t(kernel_data::kBlockTable + next * 4 + 2), uint16_t(b.size + 1));
      ++next;
    } else {
      fits = false;
    }
    return true;
  });
  return fits;
}

// Counts 80 paragraphs of name and vectors, then each entry: with entries of 779 and 100
// paragraphs that is 959 paragraphs, or 15,344 bytes.
uint32_t Swap::image_bytes() const {
  uint32_t paras = kBlocksAt / 16;
  for (int i = 0; i < kernel_data::kBlockEntries && entry_seg(d_, i) != 0xFFFF; ++i) paras += entry_paras(d_, i);
  return paras * 16;
}

// Installs the seven operation routines and the wrapper as machine routines in the copy's code
// slots, and points the table at them: far for write and seek, near otherwise.
void Swap::select(uint8_t mode) {
  const uint16_t seg = d_.seg;
  auto place = [&](int op, const char* name, pc::Routine fn) {
    m_.place_routine(FarPtr(seg, op_routine(op)), name, std::move(fn));
    if (op <= kSeek) d_.set_far(op_entry(op), FarPtr(seg, op_routine(op)));
    else d_.set16(op_entry(op), op_routine(op));
  };
  // The routines answer as DOS does: carry clear on success, or carry set and AX = the error.
  auto result = [](Regs& r, uint16_t err) {
    r.set_carry(err != 0);
    if (err) r.ax = err;
  };
  // Each routine builds a fresh Swap from the captured segment, so nothing but the segment
  // outlives select.
  place(kWrite, "swap write", [seg, result](pc::Machine& m, Regs& r) {
    result(r, Swap(m, seg).op_write(FarPtr(r.ds, r.dx), r.cx));
  });
  place(kSeek, "swap seek", [seg, result](pc::Machine& m, Regs& r) {
    // CX:DX form the 32-bit position, as for DOS function 42h.
    result(r, Swap(m, seg).op_seek(uint32_t(r.cx) << 16 | r.dx));
  });
  place(kRead, "swap read", [seg, result](pc::Machine& m, Regs& r) {
    result(r, Swap(m, seg).op_read(FarPtr(r.ds, r.dx), r.cx));
  });
  place(kEnter, "swap enter", [seg, result](pc::Machine& m, Regs& r) { result(r, Swap(m, seg).op_enter()); });
  place(kRelease, "swap release", [seg, result](pc::Machine& m, Regs& r) { result(r, Swap(m, seg).op_release()); });
  place(kLeave, "swap leave", [seg, result](pc::Machine& m, Regs& r) { result(r, Swap(m, seg).op_leave()); });
  place(kExchange, "swap exchange pass", [seg, result](pc::Machine& m, Regs& r) {
    uint32_t done = 0;
    result(r, Swap(m, seg).exchange_pass(0, kAllPieces, done) ? 0 : pc::doserr::kReadFault);
  });
  m_.place_routine(FarPtr(seg, kernel_data::kSwapWrapper), "swap wrapper",
                   [seg](pc::Machine& m, Regs& r) { Swap(m, seg).wrapper(r); });
  d_.set8(kernel_data::kSwapMode, mode);
  // The kernel reaches the pop-up through this link, so every activation goes through the wrapper.
  d_.set_far(kernel_data::kPopUpLink, FarPtr(seg, kernel_data::kSwapWrapper));
  // This is the offset of the last handler slot, the one for interrupt AAh.
  d_.set16(kernel_data::kRequestCheck, kernel_data::handler(kernel_data::kHandlerCount - 1));
  // Until stay_resident has written the image, no activation may reach
  // the wrapper: the copy counts as being in its pop-up.
  d_.set8(kernel_data::kPopUpActive, 0xFF);
}

// --- enabling ----------------------------------------------------------------

int16_t Swap::enable_ems(uint16_t id_word) {
  // Cleared first so that a 0 answer always carries this call's reason.
  Kernel(m_, d_.seg).set_error(0);
  if (!pc::ems::driver_present(m_)) return fail(kernel_data::kErrNoEms);
  if (!build_block_table()) return fail(pc::doserr::kNoMemory);
  const uint32_t total = image_bytes();
  d_.set16(kernel_data::kIdWord, id_word);
  uint16_t handle = 0;
  // Pages round up: 15,344 bytes need one 16 KB page, and 20,000 bytes need two.
  if (pc::ems::allocate(m_, uint16_t((total + kPage - 1) / kPage), handle) != 0) return fail(kernel_data::kErrEmsPages);
  d_.set16(kernel_data::kSwapHandle, handle);
  uint16_t frame = 0;
  // The pages already allocated are given back when no page frame address is available.
  if (pc::ems::page_frame(m_, frame) != 0) {
    pc::ems::release(m_, handle);
    d_.set16(kernel_data::kSwapHandle, 0xFFFF);
    return fail(kernel_data::kErrEmsFrame);
  }
  d_.set16(kernel_data::kEmsFrame, frame);
  // From here on the pop-up link leads to the wrapper.
  select(kEms);
  return -1;
}

// Asks DOS function 60h for the full name, using the vector buffer's start for input and offset
// 512 for output. Returns false when DOS refuses, and the caller then builds the name itself.
bool Swap::true_name(const std::string& name, std::string& full) {
  // DOS 3's function 60h names the file from the root, up to 127 characters.
  const FarPtr in = d_.at(kernel_data::kVectorBuffer);
  const FarPtr out = in + 512;
  m_.mem.write_asciiz(in, name.substr(0, 127));
  Regs r;
  r.ax = 0x6000;
  r.ds = in.seg;
  r.si = in.off;
  r.es = out.seg;
  r.di = out.off;
  if (dos_call(r) != 0) return false;
  full = m_.mem.read_asciiz(out, 127);
  return true;
}

int16_t Swap::enable_disk(std::string_view file, uint16_t id_word) {
  Kernel(m_, d_.seg).set_error(0);
  d_.set16(kernel_data::kIdWord, id_word);
  // The full path is stored, so that removal deletes this file whatever
  // directory is current then.
  std::string name(file.substr(0, 200));
  // A name is rooted when its path starts with a backslash or slash after any drive letter.
  const bool has_drive = name.size() >= 2 && name[1] == ':';
  const bool rooted = has_drive ? name.size() >= 3 && (name[2] == '\\' || name[2] == '/')
                                : !name.empty() && (name[0] == '\\' || name[0] == '/');
  std::string full;
  if (!rooted && true_name(name, full)) {
    name = full;
  } else if (!rooted) {
    Regs r;
    r.ax = 0x4700;
    r.dx = 0;
    r.ds = d_.seg;
    r.si = uint16_t(kernel_data::kVectorBuffer + 512);
    // Without the directory (DOS gives at most 63 characters) a relative
    // name would be deleted later wherever the current directory is then.
    if (uint16_t e = dos_call(r)) return fail(e);
    // Function 47h with DL=0 wrote the default drive's directory without a leading backslash.
    std::string dir = m_.mem.read_asciiz(FarPtr(d_.seg, r.si), 64);
    std::string rest = has_drive ? name.substr(2) : name;
    // With directory UTIL, both SWAP.DAT and D:SWAP.DAT become C:\UTIL\SWAP.DAT.
    name = "C:\\" + dir + (dir.empty() ? "" : "\\") + rest;
  } else if (!has_drive) {
    // A rooted name without a drive, such as \SWAP.DAT, becomes C:\SWAP.DAT.
    name = "C:" + name;
  }
  // DOS takes names of up to 127 characters, the delete at the end too.
  if (name.size() > 127) return fail(pc::doserr::kPathNotFound);
  const FarPtr buffer = d_.at(kernel_data::kVectorBuffer);
  // The whole 1,024 bytes are cleared, so the 256-byte header written below is the name padded
  // with zeros.
  m_.mem.fill(buffer.linear(), 0, kernel_data::kVectorBytes);
  m_.mem.write_asciiz(buffer, name);

  Regs r;
  // Function 3Ch creates or truncates the file with normal attributes, and AX returns the handle.
  r.ax = 0x3C00;
  r.cx = 0;
  r.ds = buffer.seg;
  r.dx = buffer.off;
  if (uint16_t e = dos_call(r)) return fail(e);
  d_.set16(kernel_data::kSwapHandle, r.ax);
  d_.set8(kernel_data::kSwapMode, kDisk);  // the disk operations work from here on
  // Closes the file and deletes it by the name still in the buffer before recording the error.
  auto undo = [&](uint16_t e) {
    give_back();
    return fail(e);
  };
  // The image's first 256 bytes hold the file's own name, which op_release reads back for the
  // delete.
  if (uint16_t e = op_write(buffer, 256)) return undo(e);
  if (!build_block_table()) return undo(pc::doserr::kNoMemory);
  // Seeking to the image's end and writing one byte makes DOS extend the file to its full size
  // now, so too little disk space shows up here.
  if (uint16_t e = op_seek(image_bytes())) return undo(e);
  if (uint16_t e = op_write(buffer, 1)) return undo(e);
  // DOS records the length in the directory when a handle closes.
  r = Regs();
  r.ax = 0x4500;
  r.bx = d_.u16(kernel_data::kSwapHandle);
  if (uint16_t e = dos_call(r)) return undo(e);
  // Closing a duplicate commits the length while the original handle stays open for the image.
  const uint16_t dup = r.ax;
  r = Regs();
  r.ax = 0x3E00;
  r.bx = dup;
  if (uint16_t e = dos_call(r)) return undo(e);
  select(kDisk);
  return -1;
}

// Does nothing when no handle is held. Otherwise it frees the EMS pages, or closes the file and
// deletes it by the name in the vector buffer, and then turns swapping off.
void Swap::give_back() {
  const uint16_t handle = d_.u16(kernel_data::kSwapHandle);
  if (handle == 0xFFFF) return;
  if (d_.u8(kernel_data::kSwapMode) == kEms) {
    pc::ems::release(m_, handle);
  } else {
    Regs r;
    r.ax = 0x3E00;
    r.bx = handle;
    dos_call(r);
    r = Regs();
    r.ax = 0x4100;
    r.ds = d_.seg;
    r.dx = kernel_data::kVectorBuffer;
    dos_call(r);
  }
  d_.set16(kernel_data::kSwapHandle, 0xFFFF);
  d_.set8(kernel_data::kSwapMode, 0);
}

// --- the image ----------------------------------------------------------------

bool Swap::write_image(uint16_t& keep) {
  if (op_seek(kBlocksAt) != 0) return false;
  for (int i = 0; i < kernel_data::kBlockEntries && entry_seg(d_, i) != 0xFFFF; ++i) {
    uint16_t seg = entry_seg(d_, i);
    for (uint16_t left = entry_paras(d_, i); left > 0;) {
      // At most 4,095 paragraphs (65,520 bytes) fit one 16-bit byte count, so 5,000 paragraphs go
      // as 4,095 then 905.
      const uint16_t n = std::min(left, kMaxWrite);
      if (op_write(FarPtr(seg, 0), uint16_t(n * 16)) != 0) return false;
      seg = uint16_t(seg + n);
      left = uint16_t(left - n);
    }
  }
  // Given back only once all is written, so a failure has nothing to undo.
  for (int i = 1; i < kernel_data::kBlockEntries && entry_seg(d_, i) != 0xFFFF; ++i)
    pc::dos::release(m_, uint16_t(entry_seg(d_, i) + 1));
  // The live vector table is copied into the buffer; at each pop-up the first vector exchange
  // makes this table live again.
  m_.mem.move(d_.at(kernel_data::kVectorBuffer).linear(), 0, kernel_data::kVectorBytes);
  // 221 paragraphs: the PSP and the kernel.
  keep = uint16_t((256 + kernel_data::kKernelBytes) / 16);
  return true;
}

// The image piece is read into the buffer before memory overwrites it in the image, and memory
// changes only after that write has succeeded.
bool Swap::exchange_piece(uint32_t pos, uint16_t seg, uint16_t paragraphs, bool& image_damaged) {
  const FarPtr buffer = d_.at(kernel_data::kVectorBuffer);
  const uint16_t bytes = uint16_t(paragraphs * 16);
  image_damaged = false;
  // The second seek is needed because the read moved the position past the piece.
  if (op_seek(pos) || op_read(buffer, bytes) || op_seek(pos)) return false;
  if (op_write(FarPtr(seg, 0), bytes)) {
    // Part of the memory may have reached the image: put the image's own
    // bytes back.
    image_damaged = op_seek(pos) || op_write(buffer, bytes);
    return false;
  }
  // The image's old bytes now become the memory's contents.
  m_.mem.move(FarPtr(seg, 0).linear(), buffer.linear(), bytes);
  return true;
}

// Pieces are numbered across all entries, so skip and max_pieces share one numbering. With
// 64-paragraph pieces, a 100-paragraph entry gives pieces of 64 and 36 paragraphs at 1,280 and
// 2,304.
bool Swap::exchange_pass(uint32_t skip, uint32_t max_pieces, uint32_t& done) {
  done = 0;
  uint32_t index = 0;
  uint32_t pos = kBlocksAt;
  const uint16_t piece = d_.u16(kernel_data::kPieceSize);
  for (int i = 0; i < kernel_data::kBlockEntries && entry_seg(d_, i) != 0xFFFF; ++i) {
    // Progress is kept in kernel fields, which stay resident while the rest of the image is
    // exchanged.
    d_.set16(kernel_data::kExchangeSeg, entry_seg(d_, i));
    d_.set16(kernel_data::kExchangeLeft, entry_paras(d_, i));
    while (d_.u16(kernel_data::kExchangeLeft) > 0) {
      if (done == max_pieces) return true;
      const uint16_t n = std::min(d_.u16(kernel_data::kExchangeLeft), piece);
      // Skipped pieces are still stepped over, so pos stays aligned with the image.
      if (index++ >= skip) {
        bool damaged = false;
        if (!exchange_piece(pos, d_.u16(kernel_data::kExchangeSeg), n, damaged)) {
          // A damaged image leaves neither side whole, so the machine stops.
          if (damaged) stop("the swap image could not be put back after a failed write");
          return false;
        }
        ++done;
      }
      pos += n * 16u;
      d_.set16(kernel_data::kExchangeSeg, uint16_t(d_.u16(kernel_data::kExchangeSeg) + n));
      d_.set16(kernel_data::kExchangeLeft, uint16_t(d_.u16(kernel_data::kExchangeLeft) - n));
    }
  }
  return true;
}

// Swaps each of the 256 vectors with the buffer's copy; doing it twice restores both.
void Swap::vector_exchange() {
  const uint32_t buffer = d_.at(kernel_data::kVectorBuffer).linear();
  for (uint32_t v = 0; v < 256; ++v) {
    // Interrupts are off while a vector is half swapped, so no interrupt takes a torn far pointer.
    m_.cli();
    const uint32_t live = m_.mem.read32(v * 4);
    m_.mem.write32(v * 4, m_.mem.read32(buffer + v * 4));
    m_.mem.write32(buffer + v * 4, live);
    m_.sti();
  }
}

// Never returns; the message names the copy by its image segment.
void Swap::stop(const char* why) {
  m_.fault(std::string("resident copy at ") + FarPtr(d_.seg, 0).str() + ": " + why);
}

// --- the operations ----------------------------------------------------------

uint16_t Swap::op_seek(uint32_t pos) {
  // The image is addressed as a page and an offset, and ems_copy carries on from them.
  if (d_.u8(kernel_data::kSwapMode) == kEms) {
    // Position 20,000 is page 1, offset 3,616.
    d_.set16(kernel_data::kEmsPage, uint16_t(pos / kPage));
    d_.set16(kernel_data::kEmsOffset, uint16_t(pos % kPage));
    // The logical page is mapped into physical page 0 of the frame, and a mapping failure reports
    // a read fault.
    return pc::ems::map(m_, 0, uint16_t(pos / kPage), d_.u16(kernel_data::kSwapHandle)) ? pc::doserr::kReadFault : 0;
  }
  Regs r;
  // Function 42h with AL=0 seeks from the start of the file to CX:DX.
  r.ax = 0x4200;
  r.bx = d_.u16(kernel_data::kSwapHandle);
  r.cx = uint16_t(pos >> 16);
  r.dx = uint16_t(pos);
  return dos_call(r);
}

// Copies between memory and the mapped page through the frame, mapping the next logical page when
// the offset reaches 16 KB. From offset 16,000, 1,024 bytes go as 384, then 640 on the next page.
uint16_t Swap::ems_copy(FarPtr mem, uint16_t bytes, bool to_image) {
  const uint16_t frame = d_.u16(kernel_data::kEmsFrame);
  uint32_t at = mem.linear();
  while (bytes > 0) {
    uint16_t off = d_.u16(kernel_data::kEmsOffset);
    if (off >= kPage) {
      // The page is full: on to the next one.
      const uint16_t page = uint16_t(d_.u16(kernel_data::kEmsPage) + 1);
      if (pc::ems::map(m_, 0, page, d_.u16(kernel_data::kSwapHandle)) != 0) return pc::doserr::kWriteFault;
      d_.set16(kernel_data::kEmsPage, page);
      off = 0;
    }
    // Copies no more than is left in the page.
    const uint16_t n = uint16_t(std::min<uint32_t>(bytes, kPage - off));
    const uint32_t window = FarPtr(frame, off).linear();
    if (to_image) m_.mem.move(window, at, n);
    else m_.mem.move(at, window, n);
    at += n;
    bytes = uint16_t(bytes - n);
    d_.set16(kernel_data::kEmsOffset, uint16_t(off + n));
  }
  return 0;
}

uint16_t Swap::op_write(FarPtr from, uint16_t bytes) {
  if (d_.u8(kernel_data::kSwapMode) == kEms) return ems_copy(from, bytes, true);
  return file_transfer(0x40, from, bytes, kernel_data::kErrShortWrite);
}

uint16_t Swap::op_read(FarPtr to, uint16_t bytes) {
  if (d_.u8(kernel_data::kSwapMode) == kEms) return ems_copy(to, bytes, false);
  return file_transfer(0x3F, to, bytes, pc::doserr::kReadFault);
}

// Does a DOS read or write on the swap handle. Fewer bytes than asked for (AX < CX) gives
// short_error, so a full disk on a write gives 61.
uint16_t Swap::file_transfer(uint8_t function, FarPtr at, uint16_t bytes, uint16_t short_error) {
  Regs r;
  r.ax = uint16_t(function << 8);
  r.bx = d_.u16(kernel_data::kSwapHandle);
  r.cx = bytes;
  r.ds = at.seg;
  r.dx = at.off;
  if (uint16_t e = dos_call(r)) return e;
  return r.ax < bytes ? short_error : 0;
}

// In EMS mode the interrupted program's page mapping is saved under the swap handle, so that
// op_leave can put it back.
uint16_t Swap::op_enter() {
  if (d_.u8(kernel_data::kSwapMode) == kEms) return pc::ems::save_map(m_, d_.u16(kernel_data::kSwapHandle)) ? pc::doserr::kReadFault : 0;
  // The swap file's handle belongs to the resident PSP.
  Kernel k(m_, d_.seg);
  // Kept in the kernel, which is not swapped, for op_leave.
  d_.set16(kernel_data::kSavedForegroundPsp, k.get_psp());
  k.set_psp(d_.u16(kernel_data::kResidentPsp));
  return 0;
}

uint16_t Swap::op_leave() {
  if (d_.u8(kernel_data::kSwapMode) == kEms) {
    // When removal is pending, op_release has already restored the mapping and freed the handle.
    if (d_.u8(kernel_data::kRemovalPending)) return 0;
    return pc::ems::restore_map(m_, d_.u16(kernel_data::kSwapHandle)) ? pc::doserr::kReadFault : 0;
  }
  Kernel(m_, d_.seg).set_psp(d_.u16(kernel_data::kSavedForegroundPsp));
  return 0;
}

// Frees the image: the EMS pages after restoring the mapping, or the file after closing it.
uint16_t Swap::op_release() {
  const uint16_t handle = d_.u16(kernel_data::kSwapHandle);
  if (d_.u8(kernel_data::kSwapMode) == kEms) {
    pc::ems::restore_map(m_, handle);
    if (pc::ems::release(m_, handle) != 0) return pc::doserr::kInvalidHandle;
    d_.set16(kernel_data::kSwapHandle, 0xFFFF);
    return 0;
  }
  // The name comes from the file itself, not from anything the utility holds.
  const FarPtr buffer = d_.at(kernel_data::kVectorBuffer);
  // The name is read from the header that enable_disk wrote at position 0.
  if (uint16_t e = op_seek(0)) return e;
  if (uint16_t e = op_read(buffer, 256)) return e;
  // Terminates the name even if the header is damaged.
  m_.mem.write8(buffer + 255, 0);
  Regs r;
  r.ax = 0x3E00;
  r.bx = handle;
  if (uint16_t e = dos_call(r)) return e;
  d_.set16(kernel_data::kSwapHandle, 0xFFFF);
  r = Regs();
  r.ax = 0x4100;
  r.ds = buffer.seg;
  r.dx = buffer.off;
  dos_call(r);  // a failing delete is not reported
  return 0;
}

// --- the wrapper ----------------------------------------------------------------

bool Swap::call_op(int op, Regs r) {
  // Calls through the table, as the kernel would. The registers are a copy, so only the carry
  // result comes back.
  const FarPtr at = op <= kSeek ? d_.far(op_entry(op)) : FarPtr(d_.seg, d_.u16(op_entry(op)));
  m_.call_far(at, r);
  return !r.carry();
}

// Returns true with the utility's memory in place and the interrupted program's vectors and memory
// in the image, or false with everything as it was.
bool Swap::enter_pop_up() {
  const FarPtr buffer = d_.at(kernel_data::kVectorBuffer);
  Regs seek_vectors;
  seek_vectors.dx = uint16_t(kVectorsAt);
  Regs vectors;
  vectors.cx = kernel_data::kVectorBytes;
  vectors.ds = buffer.seg;
  vectors.dx = buffer.off;
  // The interrupted program's handlers become unreachable before any of
  // its memory is replaced.
  vector_exchange();
  // No memory has moved yet, so undoing the vector exchange is enough.
  if (!call_op(kEnter)) {
    vector_exchange();
    return false;
  }
  // The buffer now holds the interrupted program's vectors; they go to the image before the
  // exchange pass reuses the buffer as scratch.
  if (!call_op(kSeek, seek_vectors) || !call_op(kWrite, vectors)) {
    call_op(kLeave);
    vector_exchange();
    return false;
  }
  uint32_t done = 0;
  if (!exchange_pass(0, kAllPieces, done)) {
    // Each piece's exchange is its own inverse: exchanging the finished
    // pieces again gives the interrupted program its memory back.
    uint32_t undone = 0;
    // Exchanging the same first done pieces again is the inverse.
    if (!exchange_pass(0, done, undone) || undone != done)
      stop("a failed swap-in could not be undone; the interrupted program's memory is lost");
    // The buffer was scratch during the passes, so the vectors must be read back before the
    // exchange.
    if (!call_op(kSeek, seek_vectors) || !call_op(kRead, vectors))
      stop("the interrupted program's vectors could not be read back");
    call_op(kLeave);
    vector_exchange();
    return false;
  }
  return true;
}

// Reverses enter_pop_up and handles any pending removal at the end.
void Swap::leave_pop_up() {
  const FarPtr buffer = d_.at(kernel_data::kVectorBuffer);
  // Memory first: the interrupted program's vectors may point into it.
  uint32_t done_total = 0;
  // Retries up to three times, each retry skipping the pieces already exchanged, because
  // exchanging a piece twice would swap it back.
  for (int attempt = 0;; ++attempt) {
    uint32_t done = 0;
    if (exchange_pass(done_total, kAllPieces, done)) break;
    done_total += done;
    // After the third failure the machine stops.
    if (attempt == 2) stop("the interrupted program's memory could not be brought back from the swap image");
  }
  Regs seek_vectors;
  seek_vectors.dx = uint16_t(kVectorsAt);
  Regs vectors;
  vectors.cx = kernel_data::kVectorBytes;
  vectors.ds = buffer.seg;
  vectors.dx = buffer.off;
  // Reads the interrupted program's vectors into the buffer so that the exchange below makes them
  // live.
  if (!call_op(kSeek, seek_vectors) || !call_op(kRead, vectors))
    stop("the interrupted program's vectors could not be read back");
  Kernel k(m_, d_.seg);
  // Removal proceeds only while the interrupted program's table still points at this copy's
  // handlers; otherwise it is dropped and the copy stays.
  if (d_.u8(kernel_data::kRemovalPending)) {
    // Removal is checked against the table the interrupted program has.
    if (k.vectors_still_ours(buffer.linear())) k.restore_vectors(buffer.linear(), false);
    else d_.set8(kernel_data::kRemovalPending, 0);
  }
  // The interrupted program's table, with the copy's vectors restored if removal proceeds, becomes
  // live.
  vector_exchange();
  if (!d_.u8(kernel_data::kRemovalPending)) {
    call_op(kLeave);
    return;
  }
  k.forget_identification();
  // Leave runs after release so that, on the disk path, the PSP saved by op_enter is set back.
  const bool released = call_op(kRelease);
  call_op(kLeave);
  // Last, the block that holds the kernel itself; nothing allocates memory
  // before this code has returned.
  if (released) pc::dos::release(m_, d_.u16(kernel_data::kResidentPsp));
}

// The registers are restored whatever happens, and when entering fails the pop-up routine is not
// called.
void Swap::wrapper(Regs& r) {
  const Regs saved = r;
  if (enter_pop_up()) {
    Regs inner = r;
    // The pop-up gets a copy of the registers, so its changes never reach the caller.
    m_.call_far(FarPtr(d_.seg, kernel_data::kPopUpEntry), inner);
    leave_pop_up();
  }
  r = saved;
}

}  // namespace resident
