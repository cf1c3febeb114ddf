/*
 * Runs the capture pop-up. It saves the cursor and the whole screen into the copy block, then
 * moves and resizes a coloured box in a key loop until Return saves the box's text or ESC leaves.
 * The screen copy is the source for every repaint: when the box shrinks or moves, only the strip
 * it uncovered is restored from the copy and the box is repainted. The colour choice lives in the
 * utility's memory, and the loop ends only through end(), which does not return.
 */
#include "capture/pop_up.h"

#include "capture/capture.h"
#include "capture/save.h"
#include "pc/layout.h"
#include "resident/utility.h"
#include "screen/keys.h"

namespace capture {

namespace {

using namespace screen::key;

// The one row or column of the old box that the new one no longer covers.
struct Strip {
  bool marked = false;
  int top = 0, left = 0, bottom = 0, right = 0;
  void mark(int t, int l, int b, int r) { *this = Strip{true, t, l, b, r}; }
};

}  // namespace

CapturePopUp::CapturePopUp(pc::Machine& mm, uint16_t seg) : PopUp(mm, seg, at::kScreenState) {}

void CapturePopUp::title_bar(std::string_view text) {
  std::string line(text.substr(0, 79));
  line.resize(79, ' ');
  s.paint_rect(kTitleRow, 1, kTitleRow, 80, kTitleAttr);
  s.set_cursor(kTitleRow, 1);
  s.print_at_cursor(line, screen::kKeepAttribute);
}

uint8_t CapturePopUp::box_colour() const {
  // The current colour index selects a word in the table, at twice its value. For example, index 2
  // reads offset 4 and gives 20h.
  return uint8_t(m.mem.read16(pc::FarPtr(data(at::kTableSeg), uint16_t(data(at::kColourIndex) * 2))));
}

void CapturePopUp::draw_box() { s.paint_rect(box.top, box.left, box.bottom(), box.right(), box_colour()); }

void CapturePopUp::restore_screen() { s.restore_rect(1, 1, 25, 80, pc::FarPtr(data(at::kCopySeg), 0)); }

void CapturePopUp::end() {
  restore_screen();
  // Rebuilds the 32-bit cursor state from the two words that run saved.
  s.set_cursor_state(uint32_t(data(at::kSavedCursor)) | uint32_t(data(at::kSavedCursor + 2)) << 16);
  k.end_pop_up();
}

void CapturePopUp::help_panel() {
  static constexpr const char* kLines[] = {"Use the cursor keys to position the box over the",
                                           "text you want to capture and press Return.",
                                           "To adjust the size of the box use the cursor keys",
                                           "while holding down one of the Shift keys."};
  static constexpr int kRows[] = {9, 10, 12, 13};
  restore_screen();
  s.paint_rect(5, 6, 20, 76, box_colour());
  for (int row = 5; row <= 20; ++row) {
    s.set_cursor(row, 6);
    s.print_at_cursor(std::string(71, ' '), screen::kKeepAttribute);
  }
  auto put = [&](int row, int col, std::string_view text) {
    s.set_cursor(row, col);
    s.print_at_cursor(text, screen::kKeepAttribute);
  };
  const std::string_view banner = kBanner;
  put(6, 9, banner);
  put(7, 9, std::string(banner.size(), '\xC4'));
  for (int i = 0; i < 4; ++i) put(kRows[i], 17, kLines[i]);
  put(15, 17, "    C - Toggles color      ESC - Exits TSR");
  put(18, 27, "Press any Key to Continue");
  read_key();
  restore_screen();
  title_bar(kTitle);
  draw_box();
}

void CapturePopUp::run() {
  const uint32_t cursor = s.get_cursor_state();
  set_data(at::kSavedCursor, uint16_t(cursor));
  set_data(at::kSavedCursor + 2, uint16_t(cursor >> 16));
  // The copy block receives all 25 × 80 cells and is used by every later restore.
  s.save_rect(1, 1, 25, 80, pc::FarPtr(data(at::kCopySeg), 0));
  box = Box{};
  s.hide_cursor();
  title_bar(kTitle);
  draw_box();
  for (;;) {
    const int key = read_key();
    const Box old = box;
    Strip strip;
    // Shift held resizes the box from its bottom-right corner; without Shift the arrows move it.
    if (s.shift_held()) {
      // With NumLock off the keypad's arrows give digits while Shift is held.
      if (key == kUp || key == '8') {
        if (box.height > 1) {
          strip.mark(old.bottom(), old.left, old.bottom(), old.right());
          --box.height;
        }
      } else if (key == kDown || key == '2') {
        if (box.height < kMaxBottom) {
          ++box.height;
          // Growing past row 24 lifts the box by one instead. For example, top 10 with height 15
          // grows to 16, the bottom would be row 25, so top becomes 9.
          if (box.bottom() > kMaxBottom && box.top > 1) --box.top;
        }
        draw_box();
      } else if (key == kLeft || key == '4') {
        if (box.width > kMinWidth) {
          strip.mark(old.top, old.right(), old.bottom(), old.right());
          --box.width;
        }
      } else if (key == kRight || key == '6') {
        if (box.width < 80) {
          ++box.width;
          // Widening at column 80 shifts the box left, so it keeps inside the screen.
          if (box.right() > 80) --box.left;
        }
        draw_box();
      }
    } else if (key == kUp) {
      if (box.top > 1) {
        strip.mark(old.bottom(), old.left, old.bottom(), old.right());
        --box.top;
      }
    } else if (key == kDown) {
      if (box.bottom() < kMaxBottom) {
        strip.mark(old.top, old.left, old.top, old.right());
        ++box.top;
      }
    } else if (key == kLeft) {
      if (box.left > 1) {
        strip.mark(old.top, old.right(), old.bottom(), old.right());
        --box.left;
      }
    } else if (key == kRight) {
      if (box.right() < 80) {
        strip.mark(old.top, old.left, old.bottom(), old.left);
        ++box.left;
      }
    }
    if (key == 'C' || key == 'c') {
      set_data(at::kColourIndex, uint16_t((data(at::kColourIndex) + 1) % kBoxColourCount));
      draw_box();
    } else if (key == kF1) {
      help_panel();
    } else if (key == kEnter) {
      // Enter changes nothing above, so old equals the current box.
      save(*this, old);
      end();
    } else if (key == kEsc) {
      end();
    }
    if (strip.marked) {
      // Byte offset of the strip's first cell in the copy, which holds 80 cells per row. For
      // example, row 3, column 5 gives ((2 × 80) + 4) × 2 = 328.
      const uint16_t from = uint16_t(((strip.top - 1) * 80 + (strip.left - 1)) * 2);
      s.restore_rect_stride(strip.top, strip.left, strip.bottom, strip.right, 80,
                            pc::FarPtr(data(at::kCopySeg), from));
      draw_box();
    }
  }
}

void pop_up(pc::Machine& m, uint16_t seg) {
  CapturePopUp session(m, seg);
  // A request of 1 asks for the resident copy to be removed; the pop-up then leaves without
  // showing the box.
  if (session.k.get_pop_up_request() == 1) {
    session.k.remove_resident_copy(0);
    session.k.end_pop_up();
  }
  // Released as end_pop_up unwinds out of run(), before the copy is swapped out.
  const resident::CriticalErrorTrap critical_errors(session.k);
  const resident::BreakKeyTrap break_keys(session.k);
  session.run();
}

}  // namespace capture
