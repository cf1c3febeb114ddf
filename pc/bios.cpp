#include "pc/bios.h"

#include <algorithm>

#include "pc/layout.h"
#include "pc/machine.h"

namespace pc {

namespace bda = layout::bda;

namespace {
FarPtr bda_ptr(uint16_t off) { return FarPtr(layout::kBiosDataSeg, off); }
constexpr uint8_t kBreakScan = 0x46;  // Scroll Lock / Break
bool mono_adapter(Adapter a) {
  return a == Adapter::mda || a == Adapter::hercules || a == Adapter::ega_mono ||
         a == Adapter::vga_mono;
}
}  // namespace

Bios::Bios(Machine& m) : m_(m) {
  Memory& mem = m_.mem;
  const bool mono = mono_adapter(m_.config().adapter);
  mem.write16(bda_ptr(bda::kEquipment), mono ? 0x0030 : 0x0020);
  mem.write8(bda_ptr(bda::kVideoMode), mono ? 7 : 3);
  mem.write16(bda_ptr(bda::kColumns), 80);
  mem.write16(bda_ptr(bda::kRegenLength), 0x1000);
  mem.write16(bda_ptr(bda::kPageStart), 0);
  mem.write8(bda_ptr(bda::kActivePage), 0);
  mem.write16(bda_ptr(bda::kCrtPort), mono ? 0x3B4 : 0x3D4);
  mem.write8(bda_ptr(bda::kRowsMinus1), kRows - 1);
  mem.write8(bda_ptr(bda::kCharHeight), mono ? 14 : 16);
  // Cursor shape: underline, as the BIOS sets it for the mode.
  if (mono) set_cursor_shape(11, 12); else set_cursor_shape(6, 7);
  mem.write16(bda_ptr(bda::kKbdHead), bda::kKbdBuffer);
  mem.write16(bda_ptr(bda::kKbdTail), bda::kKbdBuffer);
  mem.write16(bda_ptr(bda::kKbdBufStart), bda::kKbdBuffer);
  mem.write16(bda_ptr(bda::kKbdBufEnd), bda::kKbdBufferEnd);
  set_mode(mono ? 7 : 3);

  m_.set_vector(0x10, m_.add_system_routine("BIOS INT 10h", [this](Machine&, Regs& r) { int10(r); }));
  m_.set_vector(0x16, m_.add_system_routine("BIOS INT 16h", [this](Machine&, Regs& r) { int16(r); }));
  m_.set_vector(0x09, m_.add_system_routine("BIOS INT 09h", [this](Machine&, Regs& r) { int09(r); }));
  m_.set_vector(0x08, m_.add_system_routine("BIOS INT 08h", [this](Machine&, Regs& r) { int08(r); }));
}

// --- video ---------------------------------------------------------------

bool Bios::monochrome() const { return m_.mem.read8(bda_ptr(bda::kCrtPort)) == 0xB4; }

uint16_t Bios::video_segment() const {
  return monochrome() ? layout::kMonoVideoSeg : layout::kColourVideoSeg;
}

int Bios::rows() const { return m_.mem.read8(bda_ptr(bda::kRowsMinus1)) + 1; }

int Bios::columns() const { return m_.mem.read16(bda_ptr(bda::kColumns)); }
int Bios::active_page() const { return m_.mem.read8(bda_ptr(bda::kActivePage)); }
uint16_t Bios::regen_length() const { return m_.mem.read16(bda_ptr(bda::kRegenLength)); }

FarPtr Bios::cell_address(int page, int row0, int col0) const {
  uint16_t seg = uint16_t(video_segment() + page * (regen_length() / 16));
  return FarPtr(seg, uint16_t(row0 * columns() * 2 + col0 * 2));
}

void Bios::set_cursor(int page, int row0, int col0) {
  page &= 7;
  int old_row, old_col;
  cursor(page, old_row, old_col);
  m_.mem.write16(bda_ptr(uint16_t(bda::kCursorPos + page * 2)), uint16_t((row0 << 8) | (col0 & 0xFF)));
  if (page == active_page() && m_.console() != nullptr)
    m_.console()->cursor_moved(old_row, old_col, row0, col0);
}

void Bios::cursor(int page, int& row0, int& col0) const {
  uint16_t w = m_.mem.read16(bda_ptr(uint16_t(bda::kCursorPos + (page & 7) * 2)));
  row0 = w >> 8;
  col0 = w & 0xFF;
}

uint16_t Bios::cursor_shape() const { return m_.mem.read16(bda_ptr(bda::kCursorShape)); }

void Bios::set_cursor_shape(uint8_t start, uint8_t end) {
  m_.mem.write16(bda_ptr(bda::kCursorShape), uint16_t((start << 8) | end));
}

void Bios::select_page(int page) {
  page &= 7;
  m_.mem.write8(bda_ptr(bda::kActivePage), uint8_t(page));
  m_.mem.write16(bda_ptr(bda::kPageStart), uint16_t(page * regen_length()));
}

void Bios::set_text_size(int columns, int rows) {
  columns = std::clamp(columns, 1, 255);
  rows = std::clamp(rows, 1, std::min(255, kMaxTextCells / columns));
  const int bytes = columns * rows * 2;
  m_.mem.write16(bda_ptr(bda::kColumns), uint16_t(columns));
  m_.mem.write8(bda_ptr(bda::kRowsMinus1), uint8_t(rows - 1));
  // Whole 2 KiB blocks, as the PC's own modes' page lengths are.
  m_.mem.write16(bda_ptr(bda::kRegenLength), uint16_t(std::min(0x8000, (bytes + 0x7FF) & ~0x7FF)));
  select_page(0);
  for (int p = 0; p < 8; ++p) m_.mem.write16(bda_ptr(uint16_t(bda::kCursorPos + p * 2)), 0);
  FarPtr base = cell_address(0, 0, 0);
  for (int i = 0; i < columns * rows; ++i) m_.mem.write16(base + uint16_t(i * 2), 0x0720);
}

void Bios::set_mode(uint8_t mode) {
  m_.mem.write8(bda_ptr(bda::kVideoMode), mode);
  m_.mem.write16(bda_ptr(bda::kColumns), 80);
  m_.mem.write8(bda_ptr(bda::kRowsMinus1), kRows - 1);
  m_.mem.write16(bda_ptr(bda::kRegenLength), 0x1000);
  select_page(0);
  for (int p = 0; p < 8; ++p) m_.mem.write16(bda_ptr(uint16_t(bda::kCursorPos + p * 2)), 0);
  for (int page = 0; page < 8; ++page) {
    FarPtr base = cell_address(page, 0, 0);
    for (int i = 0; i < columns() * kRows; ++i) m_.mem.write16(base + uint16_t(i * 2), 0x0720);
  }
}

// AH=11h: loading the 8x8 font (AL=12h) gives an EGA 43 rows and a VGA 50;
// the 8x14 and 8x16 fonts (AL=11h, 14h) give 25 again. Other adapters have
// no such fonts.
void Bios::load_font(uint8_t function) {
  const Adapter a = m_.config().adapter;
  const bool ega = a == Adapter::ega || a == Adapter::ega_mono || a == Adapter::ega_switches;
  const bool vga = a == Adapter::vga || a == Adapter::vga_mono || a == Adapter::vga_mono_at_colour;
  if (!ega && !vga) return;
  int rows = 0;
  if (function == 0x12) rows = ega ? 43 : 50;
  if (function == 0x11 || function == 0x14) rows = kRows;
  if (rows == 0) return;
  m_.mem.write8(bda_ptr(bda::kRowsMinus1), uint8_t(rows - 1));
  m_.mem.write16(bda_ptr(bda::kRegenLength), rows == kRows ? 0x1000 : 0x2000);
  m_.mem.write8(bda_ptr(bda::kCharHeight), rows == kRows ? (monochrome() ? 14 : 16) : 8);
}

void Bios::scroll_up_one(int page) {
  const int kRows = rows();
  const int cols = columns();
  FarPtr base = cell_address(page, 0, 0);
  uint32_t lin = base.linear();
  for (int i = 0; i < cols * (kRows - 1); ++i)
    m_.mem.write16(lin + uint32_t(i * 2), m_.mem.read16(lin + uint32_t((i + cols) * 2)));
  // The new row takes the attribute of the cell the cursor is on, as the
  // BIOS does.
  uint8_t attr = m_.mem.read8(lin + uint32_t(((kRows - 1) * cols) * 2 + 1));
  for (int c = 0; c < cols; ++c)
    m_.mem.write16(lin + uint32_t(((kRows - 1) * cols + c) * 2), uint16_t(attr << 8 | 0x20));
}

void Bios::teletype(uint8_t ch) {
  const int kRows = rows();
  const int page = active_page();
  int row, col;
  cursor(page, row, col);
  if (m_.console() != nullptr) m_.console()->teletype(ch, row, col);
  const int cols = columns();
  // The line console was told already; moving the cursor here must not
  // look like a cursor positioning to it.
  ConsoleSink* sink = m_.console();
  m_.set_console(nullptr);
  switch (ch) {
    case 0x07:
      break;
    case 0x08:
      if (col > 0) --col;
      break;
    case 0x0D:
      col = 0;
      break;
    case 0x0A:
      if (++row >= kRows) {
        scroll_up_one(page);
        row = kRows - 1;
      }
      break;
    default:
      m_.mem.write8(cell_address(page, row, col), ch);
      if (++col >= cols) {
        col = 0;
        if (++row >= kRows) {
          scroll_up_one(page);
          row = kRows - 1;
        }
      }
      break;
  }
  set_cursor(page, row, col);
  m_.set_console(sink);
}

uint8_t Bios::video_port_in(uint16_t port) {
  const Adapter a = m_.config().adapter;
  const bool mono = mono_adapter(a);
  if (port == 0x3DA && !mono) {
    // Display enable and vertical retrace flip at every read, so a wait for
    // either edge ends after a read or two.
    status_toggle_ ^= 1;
    return status_toggle_ ? 0x09 : 0x00;
  }
  if (port == 0x3BA && mono) {
    status_toggle_ ^= 1;
    uint8_t v = status_toggle_ ? 0x01 : 0x00;
    // Only the Hercules card moves bit 7 (vertical sync).
    if (a == Adapter::hercules) v = uint8_t(v | (status_toggle_ ? 0x80 : 0x00));
    else v = uint8_t(v | 0x80);
    return v;
  }
  return 0xFF;
}

void Bios::ega_info(Regs& r) const {
  switch (m_.config().adapter) {
    case Adapter::ega:
    case Adapter::vga:
    case Adapter::vga_mono_at_colour:
      r.bx = 0x0003;  // BH 0 colour, BL 256 KiB
      r.cx = 0x0009;
      break;
    case Adapter::ega_mono:
    case Adapter::vga_mono:
      r.bx = 0x0103;
      r.cx = 0x000B;
      break;
    case Adapter::ega_switches:
      r.bx = 0x0003;
      r.cx = 0x0006;
      break;
    default:
      break;  // no EGA BIOS: BL stays 10h
  }
}

void Bios::display_combination(Regs& r) const {
  uint8_t code = 0;
  switch (m_.config().adapter) {
    case Adapter::vga: code = 0x08; break;
    case Adapter::vga_mono:
    case Adapter::vga_mono_at_colour: code = 0x07; break;
    case Adapter::mcga_mono: code = 0x0B; break;
    case Adapter::mcga: code = 0x0C; break;
    default: return;  // not supported: AL unchanged
  }
  r.set_al(0x1A);
  r.bx = code;
}

void Bios::int10(Regs& r) {
  switch (r.ah()) {
    case 0x00:  // set video mode
      set_mode(r.al() & 0x7F);
      break;
    case 0x01:  // set cursor shape
      set_cursor_shape(r.ch(), r.cl());
      break;
    case 0x02:  // set cursor position
      set_cursor(r.bh(), r.dh(), r.dl());
      break;
    case 0x03: {  // get cursor position and shape
      int row, col;
      cursor(r.bh(), row, col);
      r.dx = uint16_t((row << 8) | col);
      r.cx = cursor_shape();
      break;
    }
    case 0x05:  // select active page
      select_page(r.al());
      break;
    case 0x0E:  // teletype output
      teletype(r.al());
      break;
    case 0x11:  // character generator: AL=11h, 12h, 14h load a text font
      load_font(r.al());
      break;
    case 0x0F:  // get video mode
      r.set_al(m_.mem.read8(bda_ptr(bda::kVideoMode)));
      r.set_ah(uint8_t(columns()));
      r.set_bh(uint8_t(active_page()));
      break;
    case 0x12:  // alternate select; BL=10h: EGA information
      if (r.bl() == 0x10) ega_info(r);
      break;
    case 0x1A:  // display combination code
      if (r.al() == 0x00) display_combination(r);
      break;
    default:
      break;
  }
}

// --- keyboard ------------------------------------------------------------

void Bios::latch_key(KeyPress k) {
  latched_ = k;
  // A terminal reports no releases: the shift state typed with a key holds
  // while the program reads that key, and is let go when it asks for the
  // next one and finds none (release_shift_keys).
  uint8_t flags = m_.mem.read8(bda_ptr(bda::kKbdFlags));
  m_.mem.write8(bda_ptr(bda::kKbdFlags), uint8_t((flags & 0xF0) | (k.shift & 0x0F)));
}

bool Bios::buffer_empty() const {
  return m_.mem.read16(bda_ptr(bda::kKbdHead)) == m_.mem.read16(bda_ptr(bda::kKbdTail));
}

bool Bios::buffer_put(uint16_t word) {
  uint16_t tail = m_.mem.read16(bda_ptr(bda::kKbdTail));
  uint16_t next = uint16_t(tail + 2);
  if (next >= m_.mem.read16(bda_ptr(bda::kKbdBufEnd))) next = m_.mem.read16(bda_ptr(bda::kKbdBufStart));
  if (next == m_.mem.read16(bda_ptr(bda::kKbdHead))) return false;  // full
  m_.mem.write16(bda_ptr(tail), word);
  m_.mem.write16(bda_ptr(bda::kKbdTail), next);
  return true;
}

uint16_t Bios::buffer_peek() const { return m_.mem.read16(bda_ptr(m_.mem.read16(bda_ptr(bda::kKbdHead)))); }

uint16_t Bios::buffer_take() {
  uint16_t head = m_.mem.read16(bda_ptr(bda::kKbdHead));
  uint16_t word = m_.mem.read16(bda_ptr(head));
  uint16_t next = uint16_t(head + 2);
  if (next >= m_.mem.read16(bda_ptr(bda::kKbdBufEnd))) next = m_.mem.read16(bda_ptr(bda::kKbdBufStart));
  m_.mem.write16(bda_ptr(bda::kKbdHead), next);
  return word;
}

uint8_t Bios::shift_flags() const { return m_.mem.read8(bda_ptr(bda::kKbdFlags)); }

void Bios::release_shift_keys() {
  uint8_t flags = m_.mem.read8(bda_ptr(bda::kKbdFlags));
  m_.mem.write8(bda_ptr(bda::kKbdFlags), uint8_t(flags & 0xF0));
}

void Bios::int09(Regs&) {
  uint8_t scan = m_.in8(0x60);
  // Acknowledge to the keyboard controller by pulsing bit 7 of port 61h.
  uint8_t p61 = m_.in8(0x61);
  m_.out8(0x61, uint8_t(p61 | 0x80));
  m_.out8(0x61, p61);
  if (!(scan & 0x80) && scan == make_code(latched_.scan)) {
    if (scan == kBreakScan && (latched_.shift & kCtrl)) {
      // Ctrl+Break: the buffer is emptied but for a 0000h word, and
      // INT 1Bh tells whoever listens.
      m_.mem.write16(bda_ptr(bda::kKbdHead), m_.mem.read16(bda_ptr(bda::kKbdTail)));
      buffer_put(0x0000);
      m_.out8(0x20, 0x20);
      Regs b;
      m_.interrupt(0x1B, b);
      return;
    }
    if (!buffer_put(uint16_t((latched_.scan << 8) | latched_.ch))) teletype(0x07);
  }
  m_.out8(0x20, 0x20);
}

void Bios::int16(Regs& r) {
  switch (r.ah()) {
    case 0x00:
    case 0x10:  // wait for a key and read it
      if (buffer_empty()) release_shift_keys();
      while (buffer_empty()) {
        m_.sti();
        m_.wait_point();
      }
      r.ax = buffer_take();
      break;
    case 0x01:
    case 0x11:  // is a key waiting?
      // A test that finds nothing is where a polling program spends its
      // time: interrupts are enabled and pending keys and ticks arrive.
      // DOS's console driver asking is not: DOS waits in its idle loop, and
      // a program polling through DOS waits after the call, outside DOS.
      if (buffer_empty()) {
        release_shift_keys();
        if (!console_check_) {
          m_.sti();
          m_.wait_point();
        }
      }
      if (buffer_empty()) {
        r.set_zero(true);
      } else {
        r.set_zero(false);
        r.ax = buffer_peek();
      }
      break;
    case 0x02:
    case 0x12:
      r.set_al(shift_flags());
      break;
    default:
      break;
  }
}

// --- timer ---------------------------------------------------------------

uint32_t Bios::ticks() const { return m_.mem.read32(bda_ptr(bda::kTicks)); }

void Bios::int08(Regs&) {
  uint32_t t = ticks() + 1;
  if (t >= 0x1800B0) {
    t = 0;
    m_.mem.write8(bda_ptr(bda::kMidnight), 1);
  }
  m_.mem.write32(bda_ptr(bda::kTicks), t);
  Regs r;
  m_.interrupt(0x1C, r);
  m_.out8(0x20, 0x20);
}

}  // namespace pc
