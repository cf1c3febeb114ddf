#pragma once
// QMCAPTUR, the screen capture utility: its values, the layout of its data
// in its own memory, and the program DOS runs.
#include <cstdint>
#include <memory>

#include "pc/dos.h"
#include "pc/machine.h"
#include "pc/program.h"
#include "resident/kernel_layout.h"

namespace capture {

inline constexpr const char* kBanner = "Screen to Colored text Utility v1.0 - for use with Quillmere";
inline constexpr const char* kNotice = "Copyright (C) Quillmere. All rights reserved.";
inline constexpr uint16_t kHotKey = 0x0C2E;  // Ctrl+Alt+C
inline constexpr const char* kPrompt = "Press <Ctrl+Alt+C> to activate";
inline constexpr const char* kSwapFile = "QMCAPTUR.$$$";

// Work storage: two cell arrays (indices 0 to 2,000) and the box colour
// table, separate DOS blocks so that they swap with the utility.
inline constexpr int kCells = 2001;
inline constexpr uint8_t kBoxColours[] = {0x70, 0x1E, 0x20, 0x31, 0x4F};
inline constexpr int kBoxColourCount = sizeof kBoxColours;

// The utility's data after the kernel, in its image.
namespace at {
constexpr uint16_t kPopUp = resident::kernel_data::kProgramStart;  // routine slot
constexpr uint16_t kScreenState = kPopUp + 16;
constexpr uint16_t kColourIndex = kScreenState + 8;
constexpr uint16_t kCopySeg = kColourIndex + 2;   // screen copy
constexpr uint16_t kBoxSeg = kCopySeg + 2;        // box cells
constexpr uint16_t kTableSeg = kBoxSeg + 2;       // box colour table, words
constexpr uint16_t kSavedCursor = kTableSeg + 2;  // get_cursor_state's value
constexpr uint16_t kLine = kSavedCursor + 4;      // one line of the file
constexpr uint16_t kLineBytes = 80 * 5 + 3 + 2;  // code and doubled "~" per cell
constexpr uint16_t kEnd = kLine + kLineBytes;
}  // namespace at

class Program : public pc::Program {
 public:
  const char* name() const override { return "QMCAPTUR"; }
  uint32_t image_bytes() const override { return 8 * 1024; }
  int main(pc::Machine& m, const pc::Process& p) override;
};
static_assert(at::kEnd <= 8 * 1024, "data inside the image");

// Makes QMCAPTUR known to DOS's EXEC.
void install(pc::Dos& dos);

}  // namespace capture
