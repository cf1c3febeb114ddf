#include "host/pty/vterm_model.h"

#include <cstring>

#include "pc/colours.h"
#include "pc/cp437.h"
#include "pc/key_press.h"

namespace host {

namespace {

// -1 for the terminal's default colour.
int colour_of(const VTermColor& c) {
  if (VTERM_COLOR_IS_DEFAULT_FG(&c) || VTERM_COLOR_IS_DEFAULT_BG(&c)) return -1;
  if (VTERM_COLOR_IS_INDEXED(&c)) {
    const uint8_t idx = c.indexed.idx;
    if (idx < 16) return pc::swap_red_blue(idx);
    if (idx >= 232) {
      const uint8_t grey = uint8_t(8 + (idx - 232) * 10);
      return nearest_pc_colour(grey, grey, grey);
    }
    static constexpr uint8_t kLevels[6] = {0, 95, 135, 175, 215, 255};
    const int i = idx - 16;
    return nearest_pc_colour(kLevels[i / 36], kLevels[(i / 6) % 6], kLevels[i % 6]);
  }
  return nearest_pc_colour(c.rgb.red, c.rgb.green, c.rgb.blue);
}

// The key an extended BIOS code (character 0) stands for, with modifiers.
struct Extended {
  VTermKey key;
  int mod;
};
bool extended_key(uint8_t scan, Extended& out) {
  struct Row {
    VTermKey key;
    uint8_t plain, ctrl, alt;
  };
  static constexpr Row kEditing[] = {
      {VTERM_KEY_UP, 0x48, 0x8D, 0x98},     {VTERM_KEY_DOWN, 0x50, 0x91, 0xA0},
      {VTERM_KEY_LEFT, 0x4B, 0x73, 0x9B},   {VTERM_KEY_RIGHT, 0x4D, 0x74, 0x9D},
      {VTERM_KEY_HOME, 0x47, 0x77, 0x97},   {VTERM_KEY_END, 0x4F, 0x75, 0x9F},
      {VTERM_KEY_PAGEUP, 0x49, 0x84, 0x99}, {VTERM_KEY_PAGEDOWN, 0x51, 0x76, 0xA1},
      {VTERM_KEY_INS, 0x52, 0x92, 0xA2},    {VTERM_KEY_DEL, 0x53, 0x93, 0xA3}};
  for (const Row& r : kEditing) {
    if (scan == r.plain) out = {r.key, VTERM_MOD_NONE};
    else if (scan == r.ctrl) out = {r.key, VTERM_MOD_CTRL};
    else if (scan == r.alt) out = {r.key, VTERM_MOD_ALT};
    else continue;
    return true;
  }
  // F1-F10 plain, shifted, with Ctrl, with Alt; then F11 and F12.
  static constexpr uint8_t kFirst[4] = {0x3B, 0x54, 0x5E, 0x68};
  static constexpr int kMods[4] = {VTERM_MOD_NONE, VTERM_MOD_SHIFT, VTERM_MOD_CTRL, VTERM_MOD_ALT};
  for (int i = 0; i < 4; ++i)
    if (scan >= kFirst[i] && scan < kFirst[i] + 10) {
      out = {VTermKey(VTERM_KEY_FUNCTION(scan - kFirst[i] + 1)), kMods[i]};
      return true;
    }
  if (scan >= 0x85 && scan <= 0x8C) {
    const int n = scan - 0x85;
    static constexpr int kF11Mods[4] = {VTERM_MOD_NONE, VTERM_MOD_SHIFT, VTERM_MOD_CTRL, VTERM_MOD_ALT};
    out = {VTermKey(VTERM_KEY_FUNCTION(11 + (n < 2 ? n : n % 2))), kF11Mods[n / 2]};
    return true;
  }
  if (scan == 0x0F) {
    out = {VTERM_KEY_TAB, VTERM_MOD_SHIFT};
    return true;
  }
  return false;
}

// The character an Alt+key BIOS code was typed with (0: none).
char alt_character(uint8_t scan) {
  // Alt with the top row's keys has codes of its own, 78h-83h for 1 to =.
  if (scan >= 0x78 && scan <= 0x83) return pc::key_cap_character(uint8_t(scan - 0x76));
  switch (scan) {
    case 0x01: return 0x1B;  // Alt+Esc
    case 0x0E: return 0x7F;  // Alt+Backspace
    case 0x1C: return 0x0D;  // Alt+Enter
    default: return scan >= 0x10 ? pc::key_cap_character(scan) : 0;
  }
}

}  // namespace

uint8_t nearest_pc_colour(uint8_t red, uint8_t green, uint8_t blue) {
  int best = 0;
  long best_d = -1;
  for (int i = 0; i < 16; ++i) {
    const long dr = long(red) - pc::kPalette[i].r;
    const long dg = long(green) - pc::kPalette[i].g;
    const long db = long(blue) - pc::kPalette[i].b;
    const long d = dr * dr + dg * dg + db * db;
    if (best_d < 0 || d < best_d) {
      best = i;
      best_d = d;
    }
  }
  return uint8_t(best);
}

uint8_t pc_attribute(const VTermScreenCell& cell, Monitor monitor) {
  const int fg_colour = colour_of(cell.fg);
  const int bg_colour = colour_of(cell.bg);
  if (monitor == Monitor::monochrome) {
    // A monochrome monitor knows normal, underline, reverse and invisible,
    // each with or without intensity; colours mean nothing to it.
    uint8_t a = cell.attrs.underline ? 0x01 : 0x07;
    if (cell.attrs.reverse) a = 0x70;
    if (cell.attrs.bold) a |= 0x08;
    if (cell.attrs.blink) a |= 0x80;
    return a;
  }
  int fg = fg_colour < 0 ? 7 : fg_colour;
  int bg = bg_colour < 0 ? 0 : bg_colour;
  if (cell.attrs.bold && fg < 8) fg |= 8;
  // libvterm leaves reverse video to whoever draws the cell.
  if (cell.attrs.reverse) {
    const int t = fg;
    fg = bg;
    bg = t;
  }
  // The PC has eight background colours; the attribute's top bit shows a
  // bright one (or blinks, which the display turns into the same).
  uint8_t a = uint8_t((bg & 7) << 4 | fg);
  if (bg >= 8 || cell.attrs.blink) a |= 0x80;
  return a;
}

VtermModel::VtermModel(int rows, int cols, bool jump_scroll)
    : rows_(rows), cols_(cols), jump_scroll_(jump_scroll) {
  vt_ = vterm_new(rows, cols);
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, &VtermModel::on_output, this);
  screen_ = vterm_obtain_screen(vt_);
  callbacks_.damage = &VtermModel::on_damage;
  callbacks_.moverect = &VtermModel::on_move_rect;
  callbacks_.movecursor = &VtermModel::on_move_cursor;
  callbacks_.settermprop = &VtermModel::on_prop;
  vterm_screen_set_callbacks(screen_, &callbacks_, this);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_set_damage_merge(screen_, VTERM_DAMAGE_SCROLL);
  // libvterm 0.1.4 leaves the screen unset until it is reset.
  vterm_screen_reset(screen_, 1);
}

VtermModel::~VtermModel() { vterm_free(vt_); }

namespace {
// libvterm 0.1.4 keeps 16 parameters of a control sequence.
constexpr int kMaxSeparators = 15;
constexpr size_t kMaxSequence = 256;
}  // namespace

void VtermModel::feed(const uint8_t* bytes, size_t n) {
  if (n == 0) return;
  write_checked(bytes, n);
  vterm_screen_flush_damage(screen_);
  dirty_ = true;
}

namespace {

// Whether libvterm 0.1.4 gives the code point a width of exactly one
// column. Its width table follows Markus Kuhn's wcwidth: control
// characters have -1, combining marks and format characters 0, East Asian
// wide ones 2 (a repeat of those writes past the end of the line). Only
// blocks known to hold none of these answer yes; a repeat after anything
// else is dropped.
bool certainly_narrow(uint32_t cp) {
  struct Range {
    uint32_t first, last;
  };
  static constexpr Range kNarrow[] = {
      {0x20, 0x7E},     {0xA0, 0x2FF},    {0x370, 0x482},   {0x2010, 0x2027}, {0x2030, 0x205F},
      {0x2070, 0x20CF}, {0x2100, 0x2328}, {0x232B, 0x2E7F}, {0xE000, 0xF8FF}, {0xFB00, 0xFB1D},
      {0xFFFC, 0xFFFD}};
  for (const Range& r : kNarrow)
    if (cp >= r.first && cp <= r.last) return true;
  return false;
}

constexpr uint32_t kInvalid = 0xFFFD;

}  // namespace

void VtermModel::pass(const uint8_t* bytes, size_t n) {
  // Bytes to change before libvterm sees them: then it gets a copy.
  patches_.clear();
  size_t i = 0;
  while (i < n) {
    const uint8_t b = bytes[i];
    if (parser_.state == Parser::kNormal && b >= 0x20 && b != 0x7F) {
      i += text_call(bytes + i, n - i, i);
      continue;
    }
    // CAN ends the sequence before libvterm acts on it, and does nothing else.
    if (!track(b)) patches_.push_back({i, 0x18});
    ++i;
  }
  if (patches_.empty()) {
    vterm_input_write(vt_, reinterpret_cast<const char*>(bytes), n);
    return;
  }
  scratch_.assign(reinterpret_cast<const char*>(bytes), n);
  for (const auto& [at, byte] : patches_) scratch_[at] = char(byte);
  vterm_input_write(vt_, scratch_.data(), n);
}

// libvterm hands the text from here to one decoder in one call, which
// returns how much it took; the parser goes on at least one byte further.
size_t VtermModel::text_call(const uint8_t* bytes, size_t n, size_t offset) {
  Parser& p = parser_;
  Parser::Decoder& d = p.single_shift != 0 ? p.sets[p.single_shift]
                       : bytes[0] < 0x80  ? p.sets[p.shifted_in]
                                          : p.high;
  // A single shift decodes one character only.
  const size_t wanted = p.single_shift != 0 ? 1 : n;
  size_t got = 0;
  uint32_t last = 0;
  auto emit = [&](uint32_t cp) {
    ++got;
    last = cp;
  };
  size_t i = 0;
  if (d.table) {
    const uint8_t high = bytes[0] & 0x80;
    for (; i < n && got < wanted; ++i) {
      const uint8_t c = bytes[i] ^ high;
      if (c < 0x20 || c >= 0x7F) break;
      emit(c);  // every table character is one column wide
    }
  } else {
    for (; i < n && got < wanted; ++i) {
      const uint8_t c = bytes[i];
      if (c < 0x20 || c == 0x7F) break;
      if (c < 0x7F) {
        if (d.left > 0) emit(kInvalid);
        emit(c);
        d.left = 0;
      } else if (c < 0xC0) {
        if (d.left == 0) {
          emit(kInvalid);
          continue;
        }
        d.code = (d.code << 6) | (c & 0x3F);
        if (--d.left > 0) continue;
        if (d.total == 2 && d.code >= 0x80 && d.code < 0xA0) {
          // A C1 control as UTF-8: libvterm prints it with a width of -1,
          // moving the cursor left, past the first column into memory
          // that is not the screen's. It shows as a no-break space.
          patches_.push_back({offset + i, 0xA0});
          d.code = 0xA0;
        }
        static constexpr uint32_t kMin[7] = {0, 0, 0x80, 0x800, 0x10000, 0x200000, 0x4000000};
        uint32_t cp = d.code;
        if (cp < kMin[d.total] || (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE || cp == 0xFFFF) cp = kInvalid;
        emit(cp);
      } else if (c >= 0xFE) {
        emit(kInvalid);  // the sequence under way stays under way
      } else {
        if (d.left > 0) emit(kInvalid);
        const int total = c < 0xE0 ? 2 : c < 0xF0 ? 3 : c < 0xF8 ? 4 : c < 0xFC ? 5 : 6;
        d.code = c & (0x7Fu >> total);
        d.total = total;
        d.left = total - 1;
      }
    }
  }
  if (got > 0) {
    p.single_shift = 0;
    p.repeat_safe = certainly_narrow(last);
  }
  return i == 0 ? 1 : i;
}

bool VtermModel::track(uint8_t c) {
  Parser& p = parser_;
  if (c == 0x00 || c == 0x7F) return true;
  if (c == 0x18 || c == 0x1A) {
    p.state = Parser::kNormal;
    return true;
  }
  if (c == 0x1B) {
    p.escape_len = 0;
    p.state = p.state == Parser::kString ? Parser::kEscapeInString : Parser::kEscape;
    return true;
  }
  if (c == 0x07 && p.state == Parser::kString) {
    p.state = Parser::kNormal;
    return true;
  }
  if (c < 0x20) {
    // Acts at once, in any state.
    if (c == 0x0E) p.shifted_in = 1;
    if (c == 0x0F) p.shifted_in = 0;
    return true;
  }
  switch (p.state) {
    case Parser::kEscapeInString:
      if (c == 0x5C) {
        p.state = Parser::kNormal;
        return true;
      }
      p.state = Parser::kEscape;
      [[fallthrough]];
    case Parser::kEscape:
      if (c == 'P' || c == ']') {
        p.state = Parser::kString;
      } else if (c == '[') {
        p.state = Parser::kCsiLeader;
        p.leader = 0;
        p.csi_intermediate = false;
        p.argc = 0;
        p.args[0] = 0;
        p.arg_given[0] = false;
      } else if (c >= 0x20 && c <= 0x2F) {
        if (p.escape_len < 4) p.escape[p.escape_len] = c;
        ++p.escape_len;
      } else if (p.escape_len == 0 && c >= 0x40 && c < 0x60) {
        if (c == 'N') p.single_shift = 2;
        if (c == 'O') p.single_shift = 3;
        p.state = Parser::kNormal;
      } else if (c >= 0x30 && c < 0x7F) {
        end_escape(c);
        p.state = Parser::kNormal;
      }
      // Anything else is ignored and the Esc sequence goes on.
      return true;
    case Parser::kCsiLeader:
      if (c >= 0x3C && c <= 0x3F) {
        if (p.leader == 0) p.leader = c;
        return true;
      }
      p.state = Parser::kCsiArgs;
      [[fallthrough]];
    case Parser::kCsiArgs:
      if (c >= '0' && c <= '9') {
        if (p.argc < 16) {
          p.args[p.argc] = p.args[p.argc] > 100000 ? p.args[p.argc] : p.args[p.argc] * 10 + (c - '0');
          p.arg_given[p.argc] = true;
        }
        return true;
      }
      if (c == ':' || c == ';') {
        if (++p.argc < 16) {
          p.args[p.argc] = 0;
          p.arg_given[p.argc] = false;
        }
        return true;
      }
      ++p.argc;
      p.state = Parser::kCsiIntermed;
      [[fallthrough]];
    case Parser::kCsiIntermed:
      if (c >= 0x20 && c <= 0x2F) {
        p.csi_intermediate = true;
        return true;
      }
      p.state = Parser::kNormal;
      if (c >= 0x40 && c <= 0x7E) {
        if (c == 'b' && p.leader == 0 && !p.csi_intermediate && !p.repeat_safe) return false;
        end_csi(c);
      }
      return true;
    case Parser::kString:
    case Parser::kNormal:
      return true;
  }
  return true;
}

void VtermModel::end_csi(uint8_t final_byte) {
  Parser& p = parser_;
  if (p.csi_intermediate) return;
  const int given = p.argc < 16 ? p.argc : 16;
  if (p.leader == 0 && final_byte == 'r') {
    // As libvterm sets its scroll region: bottom -1 is the last row.
    int top = given >= 1 && p.arg_given[0] ? p.args[0] - 1 : 0;
    int bottom = given >= 2 && p.arg_given[1] ? p.args[1] : -1;
    top = top < 0 ? 0 : top > rows_ ? rows_ : top;
    bottom = bottom < -1 ? -1 : bottom;
    if (top == 0 && bottom == rows_) bottom = -1;
    else if (bottom > rows_) bottom = rows_;
    const int effective_bottom = bottom > -1 ? bottom : rows_;
    p.full_region = effective_bottom <= top || (top == 0 && bottom == -1);
  } else if (p.leader == '?' && (final_byte == 'h' || final_byte == 'l')) {
    for (int k = 0; k < given; ++k) {
      if (!p.arg_given[k]) continue;
      if (p.args[k] == 69) p.side_margins = final_byte == 'h';
      if (p.args[k] == 2004) p.paste = final_byte == 'h';
    }
  }
}

void VtermModel::end_escape(uint8_t final_byte) {
  Parser& p = parser_;
  if (p.escape_len == 0) {
    if (final_byte == 'c') reset_tracked();
    if (final_byte == 'n') p.shifted_in = 2;
    if (final_byte == 'o') p.shifted_in = 3;
  } else if (p.escape_len == 1 && p.escape[0] >= '(' && p.escape[0] <= '+' &&
             (final_byte == '0' || final_byte == 'A' || final_byte == 'B')) {
    // A 94-character set designated; libvterm knows these three.
    p.sets[p.escape[0] - '('] = Parser::Decoder{true};
  }
}

void VtermModel::reset_tracked() {
  for (Parser::Decoder& d : parser_.sets) d = Parser::Decoder{};
  parser_.shifted_in = 0;
  parser_.single_shift = 0;
  parser_.full_region = true;
  parser_.side_margins = false;
  parser_.paste = false;
}

void VtermModel::pass_text(const uint8_t* bytes, size_t n) {
  const auto plain = [](uint8_t b) { return (b >= 0x20 && b < 0x7F) || b == '\t' || b == '\r' || b == '\n'; };
  const size_t rows = size_t(rows_);
  size_t done = 0;  // passed or left out so far
  size_t i = 0;
  while (i < n) {
    if (!plain(bytes[i])) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < n && plain(bytes[end])) ++end;
    // In the run [i, end): from its end back, the last screenful of line
    // feeds with a character among them; the carriage return before them
    // ends the part that may be left out, which starts after the run's
    // first line feed and holds another screenful of line feeds.
    size_t feeds = 0;
    bool character = false;
    size_t k = end;
    while (k > i && feeds < rows) {
      --k;
      if (bytes[k] == '\n') ++feeds;
      else if (bytes[k] != '\r' && bytes[k] != '\t') character = true;
    }
    size_t cut = k;  // just after that carriage return
    while (cut > i && bytes[cut - 1] != '\r') --cut;
    size_t from = i;
    while (from < end && bytes[from] != '\n') ++from;
    ++from;
    size_t lines = 0;
    for (size_t j = from; j < cut; ++j) lines += bytes[j] == '\n';
    if (feeds == rows && character && from < cut && lines >= rows) {
      pass(bytes + done, from - done);
      done = from;
      // What came before may have left libvterm inside a string, or set
      // margins: then every byte goes through.
      if (parser_.state == Parser::kNormal && parser_.single_shift == 0 &&
          parser_.sets[parser_.shifted_in].left == 0 && parser_.full_region &&
          !parser_.side_margins) {
        std::string jump(rows + 2, '\n');
        jump.front() = '\r';
        jump.back() = '\r';
        pass(reinterpret_cast<const uint8_t*>(jump.data()), jump.size());
        lines_skipped_ += lines;
        done = cut;
      }
    }
    i = end;
  }
  pass(bytes + done, n - done);
}

void VtermModel::write_checked(const uint8_t* bytes, size_t n) {
  static constexpr uint8_t kEsc = 0x1B;
  size_t i = 0;
  while (i < n) {
    if (in_sequence_) {
      const uint8_t b = bytes[i++];
      if (b == kEsc || b == 0x18 || b == 0x1A) {
        // Esc, CAN and SUB cancel the sequence, as in any terminal.
        in_sequence_ = false;
        sequence_.clear();
        if (b == kEsc) {
          held_escape_ = true;
          escape_ = "\x1b";
        } else {
          pass(&b, 1);
        }
        continue;
      }
      if (b == ';' || b == ':') ++separators_;
      if (sequence_.size() < kMaxSequence) sequence_.push_back(char(b));
      else sequence_dropped_ = true;
      if (b >= 0x40 && b <= 0x7E) {
        if (!sequence_dropped_ && separators_ <= kMaxSeparators)
          pass(reinterpret_cast<const uint8_t*>(sequence_.data()), sequence_.size());
        in_sequence_ = false;
        sequence_.clear();
      }
      continue;
    }
    if (held_escape_) {
      const uint8_t b = bytes[i];
      // Controls inside an Esc sequence act at once and the sequence goes
      // on, as libvterm takes them; an Esc before a byte of a UTF-8
      // character starts nothing and is dropped.
      if ((b < 0x20 || b == 0x7F) && b != kEsc && b != 0x18 && b != 0x1A) {
        pass(&b, 1);
        ++i;
        continue;
      }
      // A new Esc, CAN or SUB cancels the one held: libvterm never sees it.
      if (b == kEsc || b == 0x18 || b == 0x1A) {
        escape_ = "\x1b";
        ++i;
        if (b != kEsc) {
          held_escape_ = false;
          pass(&b, 1);
        }
        continue;
      }
      // Intermediates: libvterm takes Esc, any of them and "[" as the start
      // of a control sequence too.
      if (b >= 0x20 && b <= 0x2F && escape_.size() < kMaxSequence) {
        escape_.push_back(char(b));
        ++i;
        continue;
      }
      held_escape_ = false;
      if (b >= 0x80) continue;
      if (b == '[') {
        in_sequence_ = true;
        sequence_ = escape_ + "[";
        separators_ = 0;
        sequence_dropped_ = false;
        ++i;
        continue;
      }
      // The final byte ends the Esc sequence: it prints nothing.
      escape_.push_back(char(b));
      ++i;
      pass(reinterpret_cast<const uint8_t*>(escape_.data()), escape_.size());
      continue;
    }
    // Plain text up to the next Esc goes through as it is.
    const void* found = std::memchr(bytes + i, kEsc, n - i);
    const size_t end = found != nullptr ? size_t(static_cast<const uint8_t*>(found) - bytes) : n;
    if (jump_scroll_) pass_text(bytes + i, end - i);
    else pass(bytes + i, end - i);
    i = end;
    if (i < n) {
      held_escape_ = true;
      escape_ = "\x1b";
      ++i;
    }
  }
}

VTermScreenCell VtermModel::cell(int row, int col) const {
  VTermScreenCell c{};
  vterm_screen_get_cell(screen_, VTermPos{row, col}, &c);
  return c;
}

int VtermModel::on_damage(VTermRect, void* user) {
  static_cast<VtermModel*>(user)->dirty_ = true;
  return 1;
}
int VtermModel::on_move_rect(VTermRect, VTermRect, void* user) {
  static_cast<VtermModel*>(user)->dirty_ = true;
  return 1;
}
int VtermModel::on_move_cursor(VTermPos, VTermPos, int, void* user) {
  static_cast<VtermModel*>(user)->dirty_ = true;
  return 1;
}
int VtermModel::on_prop(VTermProp prop, VTermValue* val, void* user) {
  auto* self = static_cast<VtermModel*>(user);
  if (prop == VTERM_PROP_CURSORVISIBLE) {
    self->cursor_visible_ = val->boolean != 0;
    self->dirty_ = true;
  }
  return 1;
}
void VtermModel::on_output(const char* s, size_t len, void* user) {
  static_cast<VtermModel*>(user)->pending_.append(s, len);
}

int VtermModel::cursor_row() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row < 0 ? 0 : pos.row >= rows_ ? rows_ - 1 : pos.row;
}
int VtermModel::cursor_col() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  // Past the last column (a full line, before the wrap) the cursor sits on it.
  return pos.col < 0 ? 0 : pos.col >= cols_ ? cols_ - 1 : pos.col;
}

void VtermModel::copy_to(uint8_t* cells, Monitor monitor) {
  VTermScreenCell cell;
  for (int r = 0; r < rows_; ++r) {
    for (int c = 0; c < cols_; ++c) {
      vterm_screen_get_cell(screen_, VTermPos{r, c}, &cell);
      uint8_t* out = cells + (r * cols_ + c) * 2;
      const uint32_t ch = cell.chars[0];
      // The right half of a wide character holds no character of its own.
      if (ch == 0 || ch == 0xFFFFFFFFu) out[0] = ' ';
      else if (ch < 0x20 || ch == 0x7F) out[0] = '?';
      else if (ch < 0x7F) out[0] = uint8_t(ch);
      else out[0] = pc::unicode_to_cp437(char32_t(ch));
      out[1] = pc_attribute(cell, monitor);
    }
  }
  dirty_ = false;
}

void VtermModel::press(uint16_t bios_word) {
  const uint8_t scan = uint8_t(bios_word >> 8);
  const uint8_t ch = uint8_t(bios_word & 0xFF);
  if (bios_word == 0) {
    pending_.push_back('\x03');  // Ctrl+Break: an interrupt, as Ctrl+C
    return;
  }
  if (ch == 0 || (ch == 0xE0 && scan != 0)) {
    Extended e{};
    if (extended_key(scan, e)) {
      vterm_keyboard_key(vt_, e.key, VTermModifier(e.mod));
    } else if (char c = alt_character(scan)) {
      pending_.push_back('\x1b');
      pending_.push_back(c);
    } else if (scan == 0x03) {
      pending_.push_back('\0');  // Ctrl+2 / Ctrl+@
    }
    return;
  }
  // Backspace sends DEL as Linux terminals do; Ctrl+Backspace the 08h.
  if (scan == 0x0E && ch == 0x08) pending_.push_back('\x7f');
  else if (scan == 0x0E && ch == 0x7F) pending_.push_back('\x08');
  // libvterm 0.1.4 mangles control characters given as characters.
  else if (ch < 0x80) pending_.push_back(char(ch));
  else vterm_keyboard_unichar(vt_, uint32_t(pc::cp437_to_unicode(ch)), VTERM_MOD_NONE);
}

}  // namespace host
