/*
 * Runs the help viewer. show_help takes working storage from DOS, a Viewer lives inside it for one
 * run, and the storage is released afterwards. Viewer::run opens the file through its Reader and
 * saves the whole screen and the cursor. It then loops: it loads and frames a topic when the
 * wanted topic changes, draws or scrolls the text, moves the highlight, reads a key and hands it
 * to the navigation functions, until Esc or a non-zero status. The last-shown first line and link
 * in ViewerState let each round redraw only what changed.
 */
#include "help/viewer.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "help/navigation.h"
#include "help/reader.h"
#include "help/state.h"
#include "pc/dos_api.h"

namespace help {

namespace {

constexpr int kRows = 25;
constexpr int kColumns = 80;
constexpr int kShadowAttr = 0x08;
constexpr uint8_t kBackMark = 0x1E;
constexpr uint8_t kMoreMark = 0x1F;
constexpr uint8_t kBarUp = 0x18;
constexpr uint8_t kBarDown = 0x19;
constexpr uint8_t kBarTrack = 0xB0;
constexpr uint8_t kBarThumb = 0xDB;

// Working storage, one DOS block: the reader's area, the saved screen and
// the video state of a viewer that brings its own screen.
constexpr uint16_t kSaveOffset = Reader::kWorkBytes;
constexpr uint16_t kSaveBytes = kRows * kColumns * 2;
constexpr uint16_t kVideoStateOffset = kSaveOffset + kSaveBytes;
constexpr uint16_t kWorkBytes = kVideoStateOffset + 16;
// Example: 2064 reader bytes, 4000 for the 80 x 25 cells of character and attribute, and 16 for
// the video state make 6080 bytes, which is 380 paragraphs.
constexpr uint16_t kWorkParagraphs = (kWorkBytes + 15) / 16;

class Viewer {
 public:
  // st_ is declared before reader_, so it is constructed before the reader that keeps a reference
  // to it.
  Viewer(pc::Machine& m, screen::Screen& s, pc::FarPtr work)
      : s_(s), save_(work + kSaveOffset), reader_(m, work, st_) {}

  int run(int topic, std::string_view file_name);

 private:
  void draw_window();
  void draw_text();
  void draw_line(int n);
  void update_thumb();
  void update_highlight();
  // Paints the link's cells that lie in the text area; nothing when the
  // link is out of view.
  void paint_link(int x, int attr);
  void put_chars(int row, int column, std::string_view text, int attr);

  screen::Screen& s_;
  pc::FarPtr save_;
  ViewerState st_;
  Reader reader_;
};

void Viewer::put_chars(int row, int column, std::string_view text, int attr) {
  s_.set_cursor(row, column);
  s_.print_at_cursor(text, attr);
}

void Viewer::draw_window() {
  const TopicFields& t = st_.t;
  const int top = t.top, left = t.left, bottom = t.bottom(), right = t.right();
  s_.fill_rect(top, left, bottom, right, t.text_attr);
  // A negative frame style asks for the frame of its absolute value plus a shadow one row below
  // and two columns to the right, within the bounds load_topic checked.
  s_.draw_frame(top, left, bottom, right, std::abs(t.frame_style), t.frame_attr);
  if (t.frame_style < 0) {
    s_.paint_rect(top + 1, right + 1, bottom, right + 2, kShadowAttr);
    s_.paint_rect(bottom + 1, left + 2, bottom + 1, right + 2, kShadowAttr);
  }
  // The marks need three cells of frame between the corners.
  const bool marks_fit = right - 4 > left;
  if (st_.history_depth > 0 && marks_fit)
    put_chars(top, right - 4, std::string{' ', char(kBackMark), ' '}, screen::kKeepAttribute);
  if (t.continued != 0 && marks_fit)
    put_chars(bottom, right - 4, std::string{' ', char(kMoreMark), ' '}, screen::kKeepAttribute);
  // A scroll bar goes in the right frame column only when the text overflows the window and there
  // are more than five rows for the arrows and a track.
  st_.scroll_bar = t.lines > t.height && t.height > 5;
  if (st_.scroll_bar) {
    // The bar's attribute swaps the frame attribute's colours: its background becomes the
    // foreground, and the low three bits of its foreground become the background. For example,
    // 0x1F gives 0x71.
    const int bar = t.frame_attr / 16 + (t.frame_attr % 8) * 16;
    put_chars(top + 1, right, std::string(1, char(kBarUp)), bar);
    for (int row = top + 2; row <= top + t.height - 1; ++row)
      put_chars(row, right, std::string(1, char(kBarTrack)), screen::kKeepAttribute);
    put_chars(top + t.height, right, std::string(1, char(kBarDown)), bar);
    // Zero means no thumb has been drawn yet, so update_thumb will not blank a track cell of the
    // old window.
    st_.thumb_row = 0;
  }
}

void Viewer::draw_line(int n) {
  const TopicFields& t = st_.t;
  // The screen row of line n is the window's top frame row plus line n's position below the first
  // visible line.
  s_.set_cursor(t.top + n - st_.first_line + 1, t.left + 1);
  render_help_line(s_, reader_.read_help_line(n), t.width, t.text_attr);
}

void Viewer::update_thumb() {
  const TopicFields& t = st_.t;
  if (!st_.scroll_bar) return;
  const int64_t row = t.top + 2 + (int64_t(t.height - 3) * (st_.first_line - 1)) / (t.lines - t.height);
  if (row == st_.thumb_row) return;
  if (st_.thumb_row != 0) put_chars(st_.thumb_row, t.right(), std::string(1, char(kBarTrack)), screen::kKeepAttribute);
  put_chars(int(row), t.right(), std::string(1, char(kBarThumb)), screen::kKeepAttribute);
  st_.thumb_row = int(row);
}

void Viewer::draw_text() {
  if (st_.first_line == st_.last_shown_first_line) return;
  const TopicFields& t = st_.t;
  s_.set_cursor(screen::CursorArgs{.visible = 0});
  int& f = st_.first_line;
  if (f + t.height > t.lines + 1) f = t.lines - t.height + 1;
  if (f < 1) f = 1;
  const int top = t.top + 1, left = t.left + 1, bottom = t.top + t.height, right = t.left + t.width;
  // A move of one line scrolls the text area and draws only the line that came into view; any
  // other change redraws every row.
  if (f == st_.last_shown_first_line - 1) {
    s_.scroll_rect_down(top, left, bottom, right, 1);
    draw_line(f);
  } else if (f == st_.last_shown_first_line + 1) {
    s_.scroll_rect_up(top, left, bottom, right, 1);
    draw_line(f + t.height - 1);
  } else {
    for (int n = f; n <= f + t.height - 1; ++n) draw_line(n);
  }
  update_thumb();
}

void Viewer::paint_link(int x, int attr) {
  if (!st_.link_visible(x)) return;
  const TopicFields& t = st_.t;
  const LinkEntry& l = st_.link[size_t(x)];
  const int row = t.top + l.line - st_.first_line + 1;
  // The painted span is clipped to the text area, so a link stored partly outside it cannot paint
  // over the frame.
  const int first = std::max(t.left + l.column, t.left + 1);
  const int last = std::min(t.left + l.column + l.extent, t.left + t.width);
  if (first <= last) s_.paint_rect(row, first, row, last, attr);
}

void Viewer::update_highlight() {
  const TopicFields& t = st_.t;
  if (t.links == 0) {
    s_.set_cursor(screen::CursorArgs{.visible = 0});
  } else {
    // A selection scrolled out of view falls back to the link last shown.
    if (!st_.link_visible(st_.selected)) st_.selected = st_.last_shown_link;
    // Repaints only when the selection or the scroll changed, putting the old link back in the
    // link attribute first; the cursor follows the selected link when its column is on the screen.
    if (st_.selected != st_.last_shown_link || st_.first_line != st_.last_shown_first_line) {
      paint_link(st_.last_shown_link, t.link_attr);
      if (st_.link_visible(st_.selected)) {
        paint_link(st_.selected, t.selected_attr);
        const LinkEntry& l = st_.link[size_t(st_.selected)];
        const int row = t.top + l.line - st_.first_line + 1;
        const int column = t.left + l.column + 1;
        if (column >= 1 && column <= kColumns)
          s_.set_cursor(screen::CursorArgs{.row = row, .column = column, .visible = 1});
        else
          s_.set_cursor(screen::CursorArgs{.visible = 0});
      } else {
        s_.set_cursor(screen::CursorArgs{.visible = 0});
      }
    }
  }
  // Recorded for the next round's comparisons, both here and in draw_text.
  st_.last_shown_link = st_.selected;
  st_.last_shown_first_line = st_.first_line;
}

int Viewer::run(int topic, std::string_view file_name) {
  st_.topic = topic;
  if (reader_.open_help_file(file_name) != kStatusOk) {
    reader_.close();
    return st_.status;
  }
  // The screen is saved only after the file opened, so a failure leaves it untouched; this copy is
  // what layering-0 topics and the exit restore.
  s_.save_rect(1, 1, kRows, kColumns, save_);
  const uint32_t cursor = s_.get_cursor_state();
  st_.afresh = true;
  // -1 differs from every valid topic, which forces the first load.
  st_.topic_on_display = -1;
  do {
    if (st_.topic != st_.topic_on_display) {
      if (reader_.load_topic() != kStatusOk) break;
      // Layering 0 puts the saved screen back first, so the new window replaces the old one;
      // layering 1 draws on top of it.
      if (st_.t.layering == 0) s_.restore_rect(1, 1, kRows, kColumns, save_);
      draw_window();
    }
    draw_text();
    // draw_text reads lines through the reader, so a seek failure there ends the loop.
    if (st_.status != kStatusOk) break;
    update_highlight();
    int key = s_.read_key();
    // handle_key expects upper-case letters.
    if (key >= 'a' && key <= 'z') key -= 'a' - 'A';
    st_.key = key;
    if (handle_key(st_)) {
      const LinkEntry l = st_.link[size_t(st_.selected)];
      // The jump target is read before the flash; the link alternates between its two attributes
      // over four ticks before follow acts on the target.
      const int target = reader_.read_jump(l.jump);
      for (int i = 0; i < 4; ++i) {
        paint_link(st_.selected, i % 2 == 0 ? st_.t.link_attr : st_.t.selected_attr);
        s_.pause_ticks(1);
      }
      follow(st_, target);
    }
    change_topic(st_);
  } while (st_.key != keys::kEsc && st_.status == kStatusOk);
  s_.restore_rect(1, 1, kRows, kColumns, save_);
  s_.set_cursor_state(cursor);
  reader_.close();
  return st_.status;
}

}  // namespace

void render_help_line(screen::Screen& s, std::string_view text, int width, int attribute) {
  const int y = s.cursor_row();
  const int x = s.cursor_column();
  std::string line(text);
  line += "   ";
  const int e = x + width - 1;
  int attr = attribute;
  int c = x;
  size_t start = 0;
  // Walks the escapes. Each 00h plus attribute byte ends a run painted in the current attribute,
  // is removed from the line and sets the attribute for what follows; after the last escape, the
  // rest up to the window edge takes the current attribute. Example: x 2, width 6 and text AB 00h
  // 4Eh CD paint columns 2 to 3 in the given attribute and columns 4 to 7 in 4Eh.
  while (c <= e) {
    const size_t p = line.find('\0', start);
    int next = attr;
    int n;
    if (p != std::string::npos && p + 1 < line.size()) {
      next = uint8_t(line[p + 1]);
      n = int(p - start);
      if (c + n > e) n = e - c + 1;
      line.erase(p, 2);
      start = p;
    } else {
      n = e - c + 1;
    }
    if (n > 0) {
      s.paint_rect(y, c, y, c + n - 1, attr);
      c += n;
    }
    attr = next;
  }
  s.set_cursor(y, x);
  // The characters go on last with kKeepAttribute so the painted colours stay; the text is cut or
  // padded to exactly width, giving ABCD and two spaces in the example above.
  std::string shown = line.substr(0, size_t(std::max(width, 0)));
  shown.resize(size_t(std::max(width, 0)), ' ');
  s.print_at_cursor(shown, screen::kKeepAttribute);
}

int show_help(pc::Machine& m, screen::Screen& s, int topic, std::string_view file_name) {
  uint16_t seg = 0, largest = 0;
  // If the block cannot be had, the function returns before any screen or file work.
  if (pc::dos::allocate(m, kWorkParagraphs, seg, largest) != 0) return kOutOfMemory;
  const pc::FarPtr work(seg, 0);
  m.mem.fill(work.linear(), 0, kWorkBytes);
  int status;
  {
    Viewer v(m, s, work);
    status = v.run(topic, file_name);
  }
  pc::dos::release(m, seg);
  return status;
}

}  // namespace help
