#pragma once
// A Linux program's screen as a terminal would hold it (libvterm), turned
// into PC video memory cells, and PC keys turned into the bytes the program
// expects from its terminal.
#include <vterm.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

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
  // jump_scroll: a flood of plain lines is applied by its last screenfuls
  // only (the final screen is the same; see feed()).
  VtermModel(int rows, int cols, bool jump_scroll = true);
  ~VtermModel();
  VtermModel(const VtermModel&) = delete;
  VtermModel& operator=(const VtermModel&) = delete;

  // Output of the program. Within one call, a stretch of plain lines
  // (printable ASCII, tab, CR, LF) that starts after a line feed, ends with
  // a carriage return and holds a screenful of line feeds, followed by
  // another screenful of plain lines with a character among them, cannot
  // show: every row it could touch scrolls away. It is replaced by CR, a
  // screenful of line feeds and CR, which leave the cursor where it would
  // be. This holds only while the whole screen scrolls (no margins), no
  // single shift waits for the next character and no UTF-8 character is
  // half read; everything else (modes, tabs, charsets, the pen) plain
  // lines do not change.
  void feed(const uint8_t* bytes, size_t n);
  // Lines the jump scroll has left out so far.
  uint64_t lines_skipped() const { return lines_skipped_; }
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

  // The terminal's cell (for comparing two models).
  VTermScreenCell cell(int row, int col) const;
  // The child asked for bracketed paste.
  bool bracketed_paste() const { return parser_.paste; }

  int rows() const { return rows_; }
  int cols() const { return cols_; }

 private:
  // Hands bytes to libvterm, holding back each control sequence (Esc [)
  // until it is complete: libvterm 0.1.4 writes past its parameter array
  // when a sequence has more than 16 parameters, so such a sequence (or an
  // absurdly long one) is dropped whole.
  void write_checked(const uint8_t* bytes, size_t n);
  void pass(const uint8_t* bytes, size_t n);
  // Passes plain text, leaving out what a jump scroll may.
  void pass_text(const uint8_t* bytes, size_t n);
  // Follow libvterm over what pass() gives it: text_call over the text
  // its decoder takes in one call (returns how much; offset: where it
  // starts in pass()'s bytes), track over any other byte (false when the
  // byte must not reach libvterm: a repeat with nothing it can repeat).
  size_t text_call(const uint8_t* bytes, size_t n, size_t offset);
  bool track(uint8_t b);
  void end_csi(uint8_t final_byte);
  void end_escape(uint8_t final_byte);
  void reset_tracked();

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
  bool jump_scroll_;
  uint64_t lines_skipped_ = 0;
  // What libvterm 0.1.4 itself makes of the bytes it is given: its parser
  // state, its decoders, and whether its last glyph is one column wide. It
  // repeats (Esc [ b) that glyph by adding its width to the column until
  // the line is full, so a repeat of nothing, of a control character or of
  // a lone combining mark loops for ever, and one of a wide character
  // writes past the line; such a repeat never reaches it. A C1 control in
  // UTF-8, which it would print with a width of -1, reaches it as a
  // no-break space.
  struct Parser {
    enum State : uint8_t { kNormal, kEscape, kCsiLeader, kCsiArgs, kCsiIntermed, kString, kEscapeInString };
    State state = kNormal;
    uint8_t escape[4] = {};      // the Esc sequence's intermediates
    int escape_len = 0;
    // A decoder of each character set G0-G3 (UTF-8, or a 94-character
    // table once one is designated), and the one for text that starts
    // with a byte of 80h or above.
    struct Decoder {
      bool table = false;
      int left = 0;  // UTF-8 bytes still to come
      int total = 0;
      uint32_t code = 0;
    };
    Decoder sets[4];
    Decoder high;
    int shifted_in = 0;          // the set of plain text (SO, SI, LS2, LS3)
    int single_shift = 0;        // Esc N / Esc O: the set of the next character
    bool repeat_safe = false;    // the last glyph is certainly one column wide
    // The control sequence being read: its leader, intermediates and
    // first parameters.
    uint8_t leader = 0;
    bool csi_intermediate = false;
    int args[16] = {};
    bool arg_given[16] = {};
    int argc = 0;
    // State that decides whether plain lines may be skipped.
    bool full_region = true;     // the scroll region is the whole screen
    bool side_margins = false;   // left and right margins in force
    bool paste = false;          // bracketed paste asked for
  };
  Parser parser_;
  std::vector<std::pair<size_t, uint8_t>> patches_;  // of what pass() is given
  std::string scratch_;
};

}  // namespace host
