/*
 * Draws pop-up windows and tracks up to ten of them in numbered slots; the first three slots can
 * also save the screen cells under the window's footprint in a DOS memory block, which
 * close_window writes back and frees. open_window must save before draw_window paints, and a
 * window opened without a saved footprint leaves its paint on the screen after closing.
 */
#include "forms/window.h"

#include <cstdlib>
#include <string_view>

#include "pc/dos_api.h"

namespace forms {

namespace {

constexpr int kShadowAttr = 0x08;  // dark grey on black
constexpr uint8_t kTeeRight = 0xC3;  // ├
constexpr uint8_t kLine = 0xC4;      // ─
constexpr uint8_t kTeeLeft = 0xB4;   // ┤

bool has_shadow(const WindowRecord& w) { return w.frame < 0; }

// Keeps at most 30 characters, then drops trailing blanks; an all-blank title becomes empty and is
// not drawn.
std::string_view trimmed_title(const std::string& t) {
  std::string_view v(t);
  if (v.size() > 30) v = v.substr(0, 30);
  size_t end = v.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view() : v.substr(0, end + 1);
}

// Rows and columns of the footprint are both inclusive, hence the +1: width 33 and height 5 give 6
// × 34 = 204 cells.
int footprint_cells(const WindowRecord& w) { return (w.height + 1) * (w.width + 1); }

}  // namespace

// A shadowed frame stops one row and two columns short, so the shadow (one row below, two columns
// to the right) stays inside the footprint.
int frame_bottom(const WindowRecord& w) { return has_shadow(w) ? w.top + w.height - 1 : w.top + w.height; }
int frame_right(const WindowRecord& w) { return has_shadow(w) ? w.left + w.width - 2 : w.left + w.width; }

void Windows::draw_window(WindowRecord& w) {
  const int fill = std::abs(w.fill_colour);
  if (w.frame_colour == 0) w.frame_colour = fill;
  const int b = frame_bottom(w), r = frame_right(w);
  const int style = std::abs(w.frame);

  if (b - 1 >= w.top + 1 && r - 1 >= w.left + 1) s_.fill_rect(w.top + 1, w.left + 1, b - 1, r - 1, fill);
  if (has_shadow(w)) {
    s_.paint_rect(b + 1, w.left + 2, b + 1, r + 2, kShadowAttr);
    s_.paint_rect(w.top + 1, r + 1, b, r + 2, kShadowAttr);
  }
  if (style != 0) {
    s_.draw_frame(w.top, w.left, b, r, style, w.frame_colour);
    std::string_view title = trimmed_title(w.title);
    const int room = has_shadow(w) ? w.width - 8 : w.width - 6;
    if (!title.empty() && room > 0) {
      const int n = int(title.size());
      // Centres the title between the frame's left and right columns: left 24, right 55 and a
      // 5-character title put the padded title at column 24 + 12 = 36.
      s_.set_cursor(w.top, w.left + (r - w.left - n - 1) / 2);
      s_.print_at_cursor(" " + std::string(title) + " ", w.frame_colour);
    }
  }
  if (w.separator != 0 && w.width >= 3) {
    std::string line(size_t(w.width - 1), char(kLine));
    line.front() = char(kTeeRight);
    line.back() = char(kTeeLeft);
    s_.set_cursor(b - 2, w.left);
    s_.print_at_cursor(line, w.frame_colour);
  }
}

int Windows::open_window(WindowRecord& w) {
  if (w.frame_colour == 0) w.frame_colour = std::abs(w.fill_colour);
  int handle = 0;
  for (int i = 1; i <= kSlots; ++i) {
    if (!slots_[i].used) {
      handle = i;
      break;
    }
  }
  if (handle != 0) {
    Slot& slot = slots_[handle];
    slot.used = true;
    slot.record = w;
    slot.buffer = 0;
    // Only the first three slots keep what their window covers; a window
    // with no room to save it is drawn all the same.
    const int cells = footprint_cells(w);
    // Uses two bytes per cell, rounded up to 16-byte paragraphs, so 204 cells need 26. A failed
    // allocation leaves buffer 0, and closing then restores nothing.
    if (w.fill_colour >= 0 && handle <= kSavingSlots && w.width >= 0 && w.height >= 0 &&
        cells <= 0x7FFF) {
      uint16_t seg = 0, largest = 0;
      if (pc::dos::allocate(m_, uint16_t((cells * 2 + 15) / 16), seg, largest) == 0) {
        slot.buffer = seg;
        s_.save_rect(w.top, w.left, w.top + w.height, w.left + w.width, pc::FarPtr(seg, 0));
      }
    }
  }
  draw_window(w);
  return handle;
}

void Windows::close_window(int handle) {
  if (!in_use(handle)) return;
  Slot& slot = slots_[handle];
  if (slot.buffer != 0) {
    const WindowRecord& w = slot.record;
    s_.restore_rect(w.top, w.left, w.top + w.height, w.left + w.width, pc::FarPtr(slot.buffer, 0));
    pc::dos::release(m_, slot.buffer);
    slot.buffer = 0;
  }
  slot.used = false;
}

bool Windows::in_use(int handle) const { return handle >= 1 && handle <= kSlots && slots_[handle].used; }

}  // namespace forms
