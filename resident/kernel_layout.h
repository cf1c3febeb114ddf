#pragma once
// The resident kernel's data, at the first byte of a utility's program
// image (data segment = image segment), in memory order; the handlers'
// code lies among the fields. Everything the kernel keeps between pop-ups
// lives here, in simulated memory, so that another copy of the utility can
// read it and swapping can move it.
#include <cstdint>

#include "pc/memory.h"

namespace resident::kernel_data {

constexpr uint16_t kSavedForegroundPsp = 0;  // disk swapping: PSP current when the pop-up began
constexpr uint16_t kEmsFrame = 2;
constexpr uint16_t kEmsPage = 4;
constexpr uint16_t kEmsOffset = 6;
constexpr uint16_t kResidentPsp = 8;         // FFFFh until set
constexpr uint16_t kBlockTable = 10;         // 16 x (segment, paragraphs)
constexpr int kBlockEntries = 16;
constexpr uint16_t kInDosOffset = kBlockTable + kBlockEntries * 4;
constexpr uint16_t kCritErrOffset = kInDosOffset + 2;
constexpr uint16_t kDosSeg = kCritErrOffset + 2;
constexpr uint16_t kHotScan = kDosSeg + 2;
constexpr uint16_t kHotMask = kHotScan + 1;
constexpr uint16_t kFlagSave = kHotMask + 1;  // 2 words, INT 25h and 26h
constexpr uint16_t kCountdown = kFlagSave + 4;
constexpr uint16_t kRequestWord = kCountdown + 2;
constexpr uint16_t kSwapMode = kRequestWord + 2;  // 0 none, 1 disk, 2 EMS
constexpr uint16_t kRemovalPending = kSwapMode + 1;
constexpr uint16_t kPopUpActive = kRemovalPending + 1;
constexpr uint16_t kTimerBusy = kPopUpActive + 1;
constexpr uint16_t kBusyCount = kTimerBusy + 1;
constexpr uint16_t kPopUpLink = kBusyCount + 1;  // far address
constexpr uint16_t kPieceSize = kPopUpLink + 4;  // paragraphs
constexpr uint16_t kVectorBuffer = kPieceSize + 2;
constexpr uint16_t kVectorBytes = 1024;
constexpr uint16_t kExchangeLeft = kVectorBuffer + kVectorBytes;  // paragraphs left of the block
constexpr uint16_t kExchangeSeg = kExchangeLeft + 2;
constexpr uint16_t kSwapHandle = kExchangeSeg + 2;  // FFFFh = none
constexpr uint16_t kIdWord = kSwapHandle + 2;
constexpr uint16_t kSwapOps = kIdWord + 2;  // write, seek (far); read, enter, release, leave, exchange (near)
constexpr uint16_t kSwapOpsBytes = 2 * 4 + 5 * 2;
constexpr uint16_t kKernelStack = kSwapOps + kSwapOpsBytes;
constexpr uint16_t kKernelStackBytes = 256;
constexpr uint16_t kSavedStack = kKernelStack + kKernelStackBytes;  // SP, SS

// Code: one 16-byte slot per handler, the routine's marker first and the
// previous-vector slot (far pointer, FFFF:FFFF = not hooked) beside it.
constexpr uint16_t kHandlers = 0x0590;
constexpr uint16_t kHandlerBytes = 16;
constexpr uint16_t kPrevSlot = 4;
constexpr uint8_t kHooked[] = {0x08, 0x10, 0x13, 0x14, 0x16, 0x17, 0x21, 0x25, 0x26, 0x28, 0x09, 0xAA};
constexpr int kHandlerCount = sizeof kHooked;
constexpr uint16_t handler(int i) { return uint16_t(kHandlers + i * kHandlerBytes); }
// The kernel's other entry points, and the routines behind the swap
// operation table, in the same way.
constexpr uint16_t kPopUpEntry = handler(kHandlerCount);
constexpr uint16_t kSwapWrapper = kPopUpEntry + kHandlerBytes;
constexpr uint16_t kSwapRoutines = kSwapWrapper + kHandlerBytes;  // 7 slots, table order
constexpr int kSwapRoutineCount = 7;
constexpr uint16_t kPspCallsRaised = kSwapRoutines + kSwapRoutineCount * kHandlerBytes;  // byte: DOS 2.x
static_assert(kSavedStack + 4 <= kHandlers, "fields before the code");

constexpr uint16_t kIdArea = 0x0BC0;  // 16 bytes, first two complemented
constexpr uint16_t kIdBytes = 16;
constexpr uint16_t kCopyHandle = kIdArea + kIdBytes;
constexpr uint16_t kRequestCheck = kCopyHandle + 2;  // nonzero in the swapping modes
constexpr uint16_t kKernelBytes = 0x0CD0;            // everything that stays resident
static_assert(kPspCallsRaised < kIdArea, "code before the identification area");

// Seen from the start of the arena block: header, PSP, then the image.
constexpr uint16_t kArenaToImage = 16 + 256;
static_assert(kArenaToImage + kIdArea == 3280, "identification area at 0CD0h in the arena");
static_assert(kArenaToImage + kCopyHandle == 3296, "copy handle at 0CE0h in the arena");
static_assert((256 + kKernelBytes) / 16 == 221 && kKernelBytes % 16 == 0, "PSP and kernel: 221 paragraphs");

// Run-time values (kRun*) that the operations keep: with the utility's other data,
// right after the kernel, so they are swapped with it.
constexpr uint16_t kRunOwnPsp = kKernelBytes;
constexpr uint16_t kRunDosVersion = kRunOwnPsp + 2;  // major << 8 | minor
constexpr uint16_t kRunCritErr = kRunDosVersion + 2;  // far pointer
constexpr uint16_t kRunMainStack = kRunCritErr + 4;
constexpr uint16_t kRunResident = kRunMainStack + 2;  // FFFFh after stay_resident
constexpr uint16_t kRunNesting = kRunResident + 2;    // 3FFFh while the pop-up runs
constexpr uint16_t kRunSavedStack = kRunNesting + 2;
constexpr uint16_t kRunForegroundPsp = kRunSavedStack + 4;
constexpr uint16_t kRunForegroundDta = kRunForegroundPsp + 2;
constexpr uint16_t kRunError = kRunForegroundDta + 4;
constexpr uint16_t kRunPopUp = kRunError + 2;          // far address of the pop-up routine
constexpr uint16_t kRunBreakCount = kRunPopUp + 6;  // after a word no longer used
constexpr uint16_t kRunSaved09 = kRunBreakCount + 2;
constexpr uint16_t kRunSaved1B = kRunSaved09 + 4;
constexpr uint16_t kRunSaved24 = kRunSaved1B + 6;  // after a word no longer used
constexpr uint16_t kRunTrapCode = 0x0D10;  // three routine slots: INT 09h, 1Bh, 24h traps
static_assert(kRunSaved24 + 4 <= kRunTrapCode, "run-time values before the trap code");
// Where a utility's own data and routines may begin.
constexpr uint16_t kProgramStart = kRunTrapCode + 3 * kHandlerBytes;

// Typed access to one copy's kernel.
struct Data {
  pc::Memory& mem;
  uint16_t seg;
  pc::FarPtr at(uint16_t off) const { return pc::FarPtr(seg, off); }
  uint8_t u8(uint16_t off) const { return mem.read8(at(off)); }
  uint16_t u16(uint16_t off) const { return mem.read16(at(off)); }
  pc::FarPtr far(uint16_t off) const { return mem.read_far(at(off)); }
  void set8(uint16_t off, uint8_t v) const { mem.write8(at(off), v); }
  void set16(uint16_t off, uint16_t v) const { mem.write16(at(off), v); }
  void set_far(uint16_t off, pc::FarPtr v) const { mem.write_far(at(off), v); }
};

// Reasons recorded in the run-time error number.
constexpr uint16_t kErrAlreadyHooked = 112;
constexpr uint16_t kErrCopyResident = 111;
constexpr uint16_t kErrCriticalTrapped = 71;
constexpr uint16_t kErrNoEms = 73;
constexpr uint16_t kErrEmsPages = 7;
constexpr uint16_t kErrEmsFrame = 255;
constexpr uint16_t kErrShortWrite = 61;

}  // namespace resident::kernel_data
