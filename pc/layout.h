#pragma once
// Where things live in the simulated PC's memory, and the named offsets of
// the fixed records there (BIOS data area, PSP, memory control block).
#include <cstdint>

namespace pc::layout {

// Segments.
constexpr uint16_t kBiosDataSeg = 0x0040;
constexpr uint16_t kDosDataSeg = 0x0070;   // InDOS, critical error flag, list of lists
constexpr uint16_t kFirstMcbSeg = 0x0100;  // start of the memory arena chain
constexpr uint16_t kMemTopSeg = 0xA000;    // 640 KiB of conventional memory
constexpr uint16_t kMonoVideoSeg = 0xB000;
constexpr uint16_t kColourVideoSeg = 0xB800;
constexpr uint16_t kEmsFrameSeg = 0xE000;
constexpr uint16_t kEmsDriverSeg = 0x00C0;  // EMM device header lives below the arena
constexpr uint16_t kBiosSeg = 0xF000;       // native BIOS and DOS routines
constexpr uint16_t kRoutineAreaStart = 0x0100;

// BIOS data area, offsets in segment 0040h.
namespace bda {
constexpr uint16_t kEquipment = 0x10;
constexpr uint16_t kKbdFlags = 0x17;   // shift state: ShiftBits
constexpr uint16_t kKbdFlags2 = 0x18;
constexpr uint16_t kKbdHead = 0x1A;
constexpr uint16_t kKbdTail = 0x1C;
constexpr uint16_t kKbdBuffer = 0x1E;  // 16 words
constexpr uint16_t kKbdBufferEnd = 0x3E;
constexpr uint16_t kVideoMode = 0x49;
constexpr uint16_t kColumns = 0x4A;
constexpr uint16_t kRegenLength = 0x4C;
constexpr uint16_t kPageStart = 0x4E;
constexpr uint16_t kCursorPos = 0x50;   // 8 words: row << 8 | column, per page
constexpr uint16_t kCursorShape = 0x60; // end line in the low byte, start line in the high byte
constexpr uint16_t kActivePage = 0x62;
constexpr uint16_t kCrtPort = 0x63;
constexpr uint16_t kTicks = 0x6C;       // 32-bit
constexpr uint16_t kMidnight = 0x70;
constexpr uint16_t kKbdBufStart = 0x80;
constexpr uint16_t kKbdBufEnd = 0x82;
constexpr uint16_t kRowsMinus1 = 0x84;
constexpr uint16_t kCharHeight = 0x85;
constexpr uint16_t kEgaInfo = 0x87;
constexpr uint16_t kEgaSwitches = 0x88;
static_assert(kKbdBufferEnd - kKbdBuffer == 32, "16-word keyboard buffer");
}  // namespace bda

// Program segment prefix, offsets from the PSP segment.
namespace psp {
constexpr uint16_t kInt20 = 0x00;
constexpr uint16_t kMemTop = 0x02;
constexpr uint16_t kTerminateVector = 0x0A;
constexpr uint16_t kBreakVector = 0x0E;
constexpr uint16_t kCritErrVector = 0x12;
constexpr uint16_t kParent = 0x16;
constexpr uint16_t kHandles = 0x18;  // job file table, 20 entries, FFh = unused
constexpr uint16_t kHandleCount = 20;
constexpr uint16_t kEnvSeg = 0x2C;
constexpr uint16_t kHandleTableSize = 0x32;
constexpr uint16_t kHandleTablePtr = 0x34;
constexpr uint16_t kTailLength = 0x80;
constexpr uint16_t kTail = 0x81;
constexpr uint16_t kSize = 0x100;
static_assert(kHandles + kHandleCount <= kEnvSeg, "job file table fits before the environment word");
}  // namespace psp

// Memory control block: 16 bytes in the paragraph before each arena block.
namespace mcb {
constexpr uint16_t kType = 0;   // 'M' or 'Z' (last)
constexpr uint16_t kOwner = 1;  // PSP segment of the owner, 0 = free
constexpr uint16_t kSize = 3;   // paragraphs, header not counted
constexpr uint16_t kName = 8;   // DOS 4+: program name, 8 bytes
constexpr uint8_t kMiddle = 'M';
constexpr uint8_t kLast = 'Z';
}  // namespace mcb

// DOS data segment (kDosDataSeg), offsets.
namespace dosdata {
constexpr uint16_t kCritErrFlag = 0x0320;  // critical error flag, then InDOS
constexpr uint16_t kInDos = 0x0321;
constexpr uint16_t kListOfLists = 0x0026;  // ES:BX of INT 21h 52h points here
constexpr uint16_t kFirstMcbWord = kListOfLists - 2;
constexpr uint16_t kInt28Pattern = 0x0400;  // DOS 2.x: code around the INT 28h call
constexpr uint16_t kCritErrFlag2 = 0x0310;  // DOS 2.x keeps the flag away from InDOS
constexpr uint16_t kScratch = 0x0600;       // transfer area when no program runs
constexpr uint16_t kScratchEnd = 0x0800;
static_assert(kScratchEnd <= (kFirstMcbSeg - kDosDataSeg) * 16, "scratch area lies below the arena");
}  // namespace dosdata

}  // namespace pc::layout
