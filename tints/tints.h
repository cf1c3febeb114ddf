#pragma once
// QMTINTS, the colour-code utility: its values, the layout of its data in
// its own memory, and the program DOS runs.
#include <cstdint>
#include <memory>

#include "pc/dos.h"
#include "pc/machine.h"
#include "pc/program.h"
#include "resident/kernel_layout.h"

namespace tints {

inline constexpr const char* kBanner = "Color Code Utility v1.0 - for use with Quillmere";
inline constexpr const char* kNotice = "Copyright (C) Quillmere. All rights reserved.";
inline constexpr uint16_t kHotKey = 0x0A2E;  // Alt+Left Shift+C
inline constexpr const char* kPrompt = "Press <Alt+LeftShift+C> to activate";
inline constexpr const char* kSwapFile = "QMTINTS.$$$";
inline constexpr int kCells = 2001;  // the screen save area, indices 0 to 2,000

inline constexpr uint16_t kStartColour = 0x07;
inline constexpr uint16_t kStartPreviewBase = 0x17;

// The utility's data after the kernel, in its image: the resident values
// kept from one pop-up to the next.
namespace at {
constexpr uint16_t kPopUp = resident::kernel_data::kProgramStart;  // routine slot
constexpr uint16_t kScreenState = kPopUp + 16;
constexpr uint16_t kSelected = kScreenState + 8;
constexpr uint16_t kPreviewBase = kSelected + 2;
constexpr uint16_t kLastBand = kPreviewBase + 2;
constexpr uint16_t kSaveSeg = kLastBand + 2;
constexpr uint16_t kSavedCursor = kSaveSeg + 2;  // get_cursor_state's value
constexpr uint16_t kEnd = kSavedCursor + 4;
}  // namespace at

class Program : public pc::Program {
 public:
  const char* name() const override { return "QMTINTS"; }
  uint32_t image_bytes() const override { return 8 * 1024; }
  int main(pc::Machine& m, const pc::Process& p) override;
};
static_assert(at::kEnd <= 8 * 1024, "data inside the image");

// Makes QMTINTS known to DOS's EXEC.
void install(pc::Dos& dos);

}  // namespace tints
