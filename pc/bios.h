#pragma once
// The ROM BIOS: video (INT 10h), keyboard (INT 09h, INT 16h), timer
// (INT 08h), the BIOS data area, and the video status ports.
#include <cstdint>

#include "pc/key_press.h"
#include "pc/memory.h"
#include "pc/regs.h"

namespace pc {

class Machine;

class Bios {
 public:
  explicit Bios(Machine& m);

  static constexpr int kRows = 25;  // rows of every text mode as set

  // Text rows now shown: 25, or 43 (EGA) / 50 (VGA) with the 8x8 font.
  int rows() const;

  // --- video ---
  bool monochrome() const;  // CRT controller at 3B4h, video memory at B000h
  uint16_t video_segment() const;
  int columns() const;
  int active_page() const;
  uint16_t regen_length() const;
  FarPtr cell_address(int page, int row0, int col0) const;
  void set_cursor(int page, int row0, int col0);
  void cursor(int page, int& row0, int& col0) const;
  uint16_t cursor_shape() const;  // start line << 8 | end line
  void set_cursor_shape(uint8_t start, uint8_t end);
  void select_page(int page);
  void set_mode(uint8_t mode);
  // A text mode of any size, as the extended text modes of later video
  // BIOSes gave: for a host whose display is not a PC's (a terminal of
  // any size). Page 0 is cleared and its cursor homed. columns and rows are
  // cut to what one page of video memory can hold (at most 255 each and
  // kMaxTextCells cells). Mode 03h or 07h set again gives 80 x 25.
  void set_text_size(int columns, int rows);
  static constexpr int kMaxTextCells = 0x8000 / 2;
  void teletype(uint8_t ch);
  uint8_t video_port_in(uint16_t port);

  // --- keyboard ---
  // The key whose make code is now in port 60h; the BIOS's keyboard
  // interrupt turns it into a buffer entry.
  void latch_key(KeyPress k);
  bool buffer_empty() const;
  bool buffer_put(uint16_t word);
  uint16_t buffer_peek() const;
  uint16_t buffer_take();
  uint8_t shift_flags() const;
  // The terminal told of no releases: the shift keys typed with the last key
  // count as released once the program finds the buffer empty.
  void release_shift_keys();
  // Set by DOS's console driver around its own key tests, which are not
  // places where a program waits.
  void set_console_check(bool on) { console_check_ = on; }

  // --- timer ---
  uint32_t ticks() const;

  // Services, by function number (the vectors point at these through
  // native routines).
  void int10(Regs& r);
  void int16(Regs& r);
  void int09(Regs& r);
  void int08(Regs& r);

 private:
  void scroll_up_one(int page);
  void load_font(uint8_t function);
  void ega_info(Regs& r) const;
  void display_combination(Regs& r) const;

  Machine& m_;
  KeyPress latched_;
  uint8_t status_toggle_ = 0;
  bool console_check_ = false;
};

}  // namespace pc
