#pragma once
// Direct access to text-mode video memory: the per-program video state,
// display adapter detection, cell addressing on any page, and the retrace
// wait that keeps a CGA from showing snow.
#include <cstdint>

#include "pc/machine.h"
#include "pc/memory.h"

namespace screen {

// The video state as it lies in the program's memory. A zero segment means
// nothing has been detected yet.
struct VideoState {
  uint16_t segment = 0;
  uint16_t retrace_port = 0;  // 0: write without waiting
  uint16_t adapter = 0;       // detect_adapter's code

  static constexpr uint16_t kSegmentOffset = 0;
  static constexpr uint16_t kRetracePortOffset = 2;
  static constexpr uint16_t kAdapterOffset = 4;
  static constexpr int kBytes = 6;
};

// Adapter codes of detect_adapter.
enum AdapterCode : int {
  kMda = 1,
  kHercules = 2,
  kCga = 3,
  kEgaMono = 4,
  kEgaColour = 5,
  kVgaMono = 6,
  kVgaColour = 7,
  kMcgaMono = 8,
  kMcgaColour = 9,
  kEgaSwitches = 10,
  kVgaMonoAtColour = 11,
};

// One call's view of a display page: where it starts, how long its rows
// are, and whether accesses must wait for a retrace. Computed afresh at
// every call, since a program may change mode or page between calls.
struct PageView {
  uint16_t segment = 0;
  uint16_t row_bytes = 0;
  uint16_t retrace_port = 0;

  // 1-based row and column; offsets wrap inside the segment as on the 8086.
  pc::FarPtr cell(int row, int column) const {
    return pc::FarPtr(segment, uint16_t((row - 1) * row_bytes + (column - 1) * 2));
  }
};

class Video {
 public:
  static constexpr int kStateBytes = VideoState::kBytes;

  Video(pc::Machine& m, pc::FarPtr state) : m_(m), state_(state) {}
  virtual ~Video() = default;

  // Detects the adapter the first time and keeps the result in the video
  // state; later calls return the kept code.
  int detect_adapter();

  VideoState load_state() const;

  // Columns of the text mode now set (80 on every PC adapter; the host may
  // set a text mode of its terminal's size).
  int columns() const;
  // Rows of the text screen now shown (25, 43, 50, or the host's).
  int rows() const;

 protected:
  // The page to work on: -1 (any page whose low byte is FFh) is the active
  // page. Sets up the video state first if it is not yet.
  PageView open_page(int page);

  // Single video memory accesses, each inside its own retrace window when
  // the view says so.
  void write_cell(const PageView& v, pc::FarPtr at, uint8_t ch, uint8_t attr);
  void write_char(const PageView& v, pc::FarPtr at, uint8_t ch);
  void write_attr(const PageView& v, pc::FarPtr at, uint8_t attr);
  uint16_t read_cell(const PageView& v, pc::FarPtr at);
  uint8_t read_char(const PageView& v, pc::FarPtr at);
  // A cell moved within video memory counts as one access, as a string
  // move instruction would do it.
  void move_cell(const PageView& v, pc::FarPtr from, pc::FarPtr to);

  // Reads a video status port. Virtual so that tests can watch or script
  // the retrace signal.
  virtual uint8_t status_in(uint16_t port) { return m_.in8(port); }

  pc::Machine& m_;

 private:
  void store_state(const VideoState& s);
  int detect(VideoState& s);
  bool hercules_sync_moves();
  void begin_access(uint16_t port);
  void end_access(uint16_t port);

  pc::FarPtr state_;
};

}  // namespace screen
