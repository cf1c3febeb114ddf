#include "screen/console.h"

#include "pc/dos_api.h"
#include "pc/layout.h"
#include "pc/regs.h"

namespace screen {

namespace bda = pc::layout::bda;

namespace {

constexpr uint16_t kHiddenBit = 0x2000;      // bit 5 of the start line
constexpr uint16_t kStartLineFlags = 0xE000; // bits 5-7 of the start line
constexpr uint8_t kBell = 0x07;

pc::FarPtr bda_ptr(uint16_t off) { return pc::FarPtr(pc::layout::kBiosDataSeg, off); }

}  // namespace

int Console::active_page() {
  pc::Regs r;
  r.set_ah(0x0F);
  machine_.interrupt(0x10, r);
  return r.bh();
}

void Console::read_cursor(int page, uint16_t& position, uint16_t& shape) {
  pc::Regs r;
  r.set_ah(0x03);
  r.set_bh(uint8_t(page));
  machine_.interrupt(0x10, r);
  position = r.dx;
  shape = r.cx;
}

void Console::write_position(int page, uint16_t position) {
  pc::Regs r;
  r.set_ah(0x02);
  r.set_bh(uint8_t(page));
  r.dx = position;
  machine_.interrupt(0x10, r);
}

void Console::write_shape(uint16_t shape) {
  pc::Regs r;
  r.set_ah(0x01);
  r.cx = shape;
  machine_.interrupt(0x10, r);
}

void Console::set_cursor(const CursorArgs& args) {
  const int page = active_page();
  uint16_t position = 0, shape = 0;
  read_cursor(page, position, shape);

  if (args.row || args.column) {
    const uint8_t row = args.row ? uint8_t(*args.row - 1) : uint8_t(position >> 8);
    const uint8_t column = args.column ? uint8_t(*args.column - 1) : uint8_t(position);
    write_position(page, uint16_t(row << 8 | column));
  }

  if (args.visible || args.start_line || args.end_line) {
    if (args.start_line) shape = uint16_t((shape & 0x00FF) | (*args.start_line & 0xFF) << 8);
    if (args.end_line) shape = uint16_t((shape & 0xFF00) | (*args.end_line & 0xFF));
    if (args.visible) {
      shape = (*args.visible & 0xFF) == 1 ? uint16_t(shape & ~kHiddenBit)
                                          : uint16_t(shape | kHiddenBit);
    }
    write_shape(shape);
  }
}

void Console::set_cursor(int row, int column) {
  set_cursor(CursorArgs{.row = row, .column = column});
}

int Console::cursor_row() {
  uint16_t position = 0, shape = 0;
  read_cursor(active_page(), position, shape);
  return (position >> 8) + 1;
}

int Console::cursor_column() {
  uint16_t position = 0, shape = 0;
  read_cursor(active_page(), position, shape);
  return (position & 0xFF) + 1;
}

void Console::show_cursor() {
  uint16_t position = 0, shape = 0;
  read_cursor(active_page(), position, shape);
  write_shape(uint16_t(shape & ~kStartLineFlags));
}

void Console::hide_cursor() {
  uint16_t position = 0, shape = 0;
  read_cursor(active_page(), position, shape);
  write_shape(uint16_t(shape | kHiddenBit));
}

uint32_t Console::get_cursor_state() {
  uint16_t position = 0, shape = 0;
  read_cursor(active_page(), position, shape);
  return uint32_t(position) << 16 | shape;
}

void Console::set_cursor_state(uint32_t state) {
  write_position(active_page(), uint16_t(state >> 16));
  write_shape(uint16_t(state));
}

int Console::read_key() {
  const int ch = pc::dos::direct_input(machine_);
  if (ch < 0) {
    // Out of DOS again: a program polling the keyboard is interruptible
    // here, as it would be between two of its calls, and idle: the host may
    // wait for the next key or tick, a script may take its turn.
    machine_.wait_point(pc::Wait::key);
    return 0;
  }
  if (ch != 0) return ch;
  // An extended key: DOS hands over its scan code on the next read.
  const int scan = pc::dos::direct_input(machine_);
  return scan > 0 ? -scan : 0;
}

int Console::alt_held() {
  return (machine_.mem.read8(bda_ptr(bda::kKbdFlags)) & pc::kAlt) ? -1 : 0;
}

int Console::shift_held() {
  return (machine_.mem.read8(bda_ptr(bda::kKbdFlags)) & (pc::kLeftShift | pc::kRightShift)) ? -1 : 0;
}

void Console::beep() {
  pc::Regs r;
  r.set_ah(0x0E);
  r.set_al(kBell);
  machine_.interrupt(0x10, r);
}

void Console::pause_ticks(int n) {
  // Watching the low byte alone is enough: it changes at every tick.
  uint8_t last = machine_.mem.read8(bda_ptr(bda::kTicks));
  for (int changes = 0; changes < n;) {
    machine_.wait_point(pc::Wait::time);
    const uint8_t now = machine_.mem.read8(bda_ptr(bda::kTicks));
    if (now != last) {
      ++changes;
      last = now;
    }
  }
}

}  // namespace screen
