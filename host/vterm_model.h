#pragma once
// A Linux program's screen as a terminal would hold it (libvterm), turned
// into PC video memory cells, and PC keys turned into the bytes the program
// expects from its terminal.
#include <vterm.h>

#include <cstdint>
#include <string>

namespace host {

// How a PC attribute is chosen for a terminal cell.
enum class Monitor { colour, monochrome };

// The PC attribute nearest to the terminal's look of a cell: colours to
// the 16 of the PC (256-colour and true-colour ones to the nearest), bold
// as bright, reverse and conceal applied. On a monochrome monitor only what
// it can show: normal, bright, underline, reverse, invisible.
uint8_t pc_attribute(const VTermScreenCell& cell, Monitor monitor);

// The PC colour (0-15) nearest to an RGB colour.
uint8_t nearest_pc_colour(uint8_t red, uint8_t green, uint8_t blue);

class VtermModel {
 public:
  VtermModel(int rows, int cols);
  ~VtermModel();
  VtermModel(const VtermModel&) = delete;
  VtermModel& operator=(const VtermModel&) = delete;

  // Output of the program.
  void feed(const uint8_t* bytes, size_t n);
  // Something changed on screen (cells, cursor) since the last copy.
  bool dirty() const { return dirty_; }
  // The screen must be copied again (someone else wrote over it).
  void touch() { dirty_ = true; }

  // Writes the screen as rows x cols pairs of code page 437 character and
  // attribute into cells; clears dirty().
  void copy_to(uint8_t* cells, Monitor monitor);
  int cursor_row() const;
  int cursor_col() const;
  bool cursor_visible() const { return cursor_visible_; }

  // Encodes a key the PC's BIOS delivered (scan code << 8 | character)
  // the way the program's terminal modes ask for (application cursor keys
  // and the like), appending the bytes to pending(). Keys without a terminal
  // form are dropped.
  void press(uint16_t bios_word);
  // Bytes for the program: encoded keys and the terminal's answers to its
  // queries. The caller takes them.
  std::string& pending() { return pending_; }

  int rows() const { return rows_; }
  int cols() const { return cols_; }

 private:
  // Hands bytes to libvterm, holding back each control sequence (Esc [)
  // until it is complete: libvterm 0.1.4 writes past its parameter array
  // when a sequence has more than 16 parameters, so such a sequence (or an
  // absurdly long one) is dropped whole.
  void write_checked(const uint8_t* bytes, size_t n);
  void pass(const uint8_t* bytes, size_t n);

  static int on_damage(VTermRect rect, void* user);
  static int on_move_rect(VTermRect dest, VTermRect src, void* user);
  static int on_move_cursor(VTermPos pos, VTermPos old, int visible, void* user);
  static int on_prop(VTermProp prop, VTermValue* val, void* user);
  static void on_output(const char* s, size_t len, void* user);

  int rows_;
  int cols_;
  VTerm* vt_;
  VTermScreen* screen_;
  VTermScreenCallbacks callbacks_{};
  bool dirty_ = true;
  bool cursor_visible_ = true;
  std::string pending_;
  bool held_escape_ = false;     // an Esc that may start a control sequence
  std::string escape_;           // it, with the intermediates after it
  bool in_sequence_ = false;     // inside Esc [ ... up to its final byte
  std::string sequence_;         // the sequence so far
  int separators_ = 0;           // its ';' and ':'
  bool sequence_dropped_ = false;
  // libvterm 0.1.4 loops for ever on a repeat (Esc [ b) before any
  // character was printed: such a repeat is dropped.
  bool printed_ = false;
};

}  // namespace host
