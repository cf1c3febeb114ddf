/*
 * Runs the resident colour pop-up. It saves the 80 x 25 screen and the cursor through the
 * session's data, keeps the visible text of rows 1 to 24, and then loops on the chooser: F10 shows
 * a preview over that text and returns to the chooser, and any other key ends the loop. The ending
 * key becomes a colour code, ~ followed by the foreground and background hex digits with $ for a
 * half that is left out, and this code is written into the BIOS keyboard buffer so that the
 * interrupted program reads it as typed keys.
 */
#include "tints/pop_up.h"

#include "pc/layout.h"
#include "resident/utility.h"
#include "tints/chooser.h"
#include "tints/preview.h"
#include "tints/tints.h"

namespace tints {

namespace {

constexpr int kMaxKeys = 15;

// The & 0x0F keeps the index inside the 16 digits, so a whole attribute can be passed in and only
// its low 4 bits are used.
char hex_digit(int v) { return "0123456789ABCDEF"[v & 0x0F]; }

}  // namespace

ColourPopUp::ColourPopUp(pc::Machine& mm, uint16_t seg) : PopUp(mm, seg, at::kScreenState) {}

void ColourPopUp::restore() {
  s.restore_rect(1, 1, 25, 80, pc::FarPtr(data(at::kSaveSeg), 0), -1);
  s.set_cursor_state(uint32_t(data(at::kSavedCursor)) | uint32_t(data(at::kSavedCursor + 2)) << 16);
}

// With 0x1E selected, Enter gives "~E1", F gives "~E$" and B gives "~$1". Esc gives an empty
// string, and nothing is typed.
std::string code_for_key(int key, uint16_t selected) {
  const char f = hex_digit(selected), b = hex_digit(selected >> 4);
  switch (key) {
    case kEnter:
      return std::string{'~', f, b};
    case 'F':
    case 'f':
      return std::string{'~', f, '$'};
    case 'B':
    case 'b':
      return std::string{'~', '$', b};
    default:
      return {};
  }
}

void ColourPopUp::run() {
  const uint32_t cursor = s.get_cursor_state();
  set_data(at::kSavedCursor, uint16_t(cursor));
  set_data(at::kSavedCursor + 2, uint16_t(cursor >> 16));
  s.save_rect(1, 1, 25, 80, pc::FarPtr(data(at::kSaveSeg), 0), -1);
  std::vector<std::string> rows(24);
  for (int row = 1; row <= 24; ++row) {
    std::string text(80, ' ');
    s.read_screen_text(row, 1, text, -1);
    // Trailing blanks and NUL cells are both cut, so a row with no text becomes "".
    const size_t last = text.find_last_not_of(std::string_view(" \0", 2));
    text.resize(last == std::string::npos ? 0 : last + 1);
    rows[size_t(row - 1)] = std::move(text);
  }
  s.show_cursor();
  std::string code;
  for (;;) {
    const int key = choose_colour(*this);
    // The saved screen is put back after each chooser round, so the preview and the interrupted
    // program never see the chooser's box.
    restore();
    if (key != kF10) {
      code = code_for_key(key, data(at::kSelected));
      break;
    }
    preview(*this, rows);
  }
  type_into_keyboard_buffer(m, code);
  k.end_pop_up();
}

void type_into_keyboard_buffer(pc::Machine& m, std::string_view text) {
  if (text.empty()) return;
  std::vector<uint16_t> keys;
  // At most 15 keys are taken. A zero byte makes the byte after it a key with that value in the
  // high half and 0 in the low half, and a zero byte at the end of the text is dropped.
  for (size_t i = 0; i < text.size() && keys.size() < kMaxKeys; ++i) {
    const uint8_t c = uint8_t(text[i]);
    if (c != 0) keys.push_back(c);
    else if (i + 1 < text.size()) keys.push_back(uint16_t(uint8_t(text[++i]) << 8));
  }
  namespace bda = pc::layout::bda;
  const uint16_t seg = pc::layout::kBiosDataSeg;
  // The BIOS keyboard interrupt updates the same words.
  m.cli();
  // Head is set to the buffer's start and tail to just after the last key, so the buffer then
  // holds only these keys.
  m.mem.write16(pc::FarPtr(seg, bda::kKbdHead), bda::kKbdBuffer);
  m.mem.write16(pc::FarPtr(seg, bda::kKbdTail), uint16_t(bda::kKbdBuffer + 2 * keys.size()));
  for (size_t i = 0; i < keys.size(); ++i) m.mem.write16(pc::FarPtr(seg, uint16_t(bda::kKbdBuffer + 2 * i)), keys[i]);
  m.sti();
}

void pop_up(pc::Machine& m, uint16_t seg) {
  ColourPopUp session(m, seg);
  if (session.k.get_pop_up_request() == 1) {
    session.k.remove_resident_copy(0);
    session.k.end_pop_up();
  }
  session.run();
}

}  // namespace tints
