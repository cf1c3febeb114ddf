/*
 * Runs the viewer program on a simulated PC over a document held in memory, with its keys given in
 * advance. open checks the document and builds the PageStore that reads its pages, and it must
 * succeed before run. run registers QMVUE with the machine's DOS and makes this script the driver,
 * so idle hands over the next key each time the viewer waits. Once the keys are spent, idle copies
 * the screen and presses Esc until the viewer ends.
 */
#include "viewer/key_script.h"

#include <stdexcept>

#include "pc/bios.h"
#include "pc/dos.h"
#include "viewer/dialogs.h"
#include "viewer/record.h"
#include "viewer/viewer_program.h"

namespace viewer {

namespace {
// Scan codes of the character keys the viewer tells apart.
constexpr uint8_t kScanEsc = 0x01, kScanBackspace = 0x0E, kScanTab = 0x0F, kScanEnter = 0x1C;
// Esc presses that must end any viewer: prompt, window, auto scroll, menu.
constexpr int kMaxEscapes = 16;
}  // namespace

// Reports no saved bookmarks until a save has put some in kept.
bool MemoryHost::load_bookmarks(Bookmarks& marks) {
  if (!kept) return false;
  marks = *kept;
  return true;
}

bool MemoryHost::save_bookmark(int slot, const Bookmark& mark, const Bookmarks& shown, Bookmarks& now,
                               std::string& error) {
  if (refuse_saves) {
    error = "the disk is full";
    return false;
  }
  // The first save starts from the set the viewer showed, so the other slots keep what the reader
  // saw.
  if (!kept) kept = shown;
  (*kept)[size_t(slot)] = mark;
  now = *kept;
  ++saves;
  return true;
}

ViewerHost::PrintResult MemoryHost::print(const std::string& destination, const std::string& text,
                                          bool replace, std::string&) {
  // The empty destination, the printer, never counts as existing, so each print to it replaces the
  // one before.
  if (!destination.empty() && printed.count(destination) && !replace) return PrintResult::exists;
  printed[destination] = text;
  return PrintResult::done;
}

pc::KeyPress key_press(int code) {
  pc::KeyPress k;
  // A negative code carries a negated scan code and no character; Shift+Tab and the Ctrl arrows
  // also set the shift state.
  if (code < 0) {
    k.scan = uint8_t(-code);
    if (code == key::kShiftTab) k.shift = pc::kLeftShift;
    if (code == key::kCtrlLeft || code == key::kCtrlRight) k.shift = pc::kCtrl;
    return k;
  }
  k.ch = uint8_t(code);
  k.scan = code == key::kEsc ? kScanEsc : code == key::kBackspace ? kScanBackspace
           : code == key::kTab ? kScanTab : code == key::kEnter ? kScanEnter : 0x39;
  return k;
}

KeyScript::KeyScript(const uint8_t* data, size_t size, pc::MachineConfig config)
    : src_(data, size), config_(config) {}

KeyScript::~KeyScript() = default;

bool KeyScript::open(std::string& error) {
  if (!open_document(src_, doc_, error)) return false;
  if (!src_.read_at(src_.size() - sizeof record_, record_, sizeof record_)) {
    error = "no record";
    return false;
  }
  std::vector<int> counts;
  for (const PageRef& p : doc_.pages) counts.push_back(p.lines);
  // The reader captures this, so the store reads through this script's own document and source.
  store_ = std::make_unique<PageStore>(
      counts,
      [this](int page, std::vector<std::string>& lines, std::string& e) {
        return page_lines(doc_, src_, page, lines, e);
      },
      read_options(record_).page_breaks);
  return true;
}

int KeyScript::run(const std::string& tail, const std::vector<int>& keys) {
  // Each run starts over, and clearing kept_ makes idle copy the screen again.
  keys_ = keys;
  next_ = 0;
  escapes_ = 0;
  kept_.clear();
  auto m = std::make_unique<pc::Machine>(config_);
  m->dos().add_program("QMVUE", [this] { return std::make_unique<ViewerProgram>(*store_, record_, host); });
  m->set_driver(this);
  uint16_t err = 0;
  int rc = m->dos().run("QMVUE", tail, &err);
  m->set_driver(nullptr);
  if (rc < 0) throw std::runtime_error("QMVUE did not start: DOS error " + std::to_string(err));
  return rc;
}

void KeyScript::idle(pc::Machine& m, pc::Wait) {
  if (on_wait) on_wait(m, next_);
  if (next_ < keys_.size()) {
    const int code = keys_[next_++];
    // kTick advances the timer by one tick instead of pressing a key, which is what lets auto
    // scroll move.
    if (code == kTick) m.add_ticks(1);
    else m.press_key(key_press(code));
    return;
  }
  // Copied only on the first wait after the keys run out, before any Esc changes the screen; each
  // cell is a character byte followed by an attribute byte.
  if (kept_.empty()) {
    pc::Bios& b = m.bios();
    const uint8_t* cells = m.mem.raw() + b.cell_address(b.active_page(), 0, 0).linear();
    rows_ = b.rows();
    cols_ = b.columns();
    kept_.assign(cells, cells + size_t(rows_) * size_t(cols_) * 2);
  }
  if (++escapes_ > kMaxEscapes) throw std::runtime_error("the viewer does not end on Esc");
  m.press_key(key_press(key::kEsc));
}

std::string KeyScript::screen_row(int row) const {
  std::string s;
  if (row < 1 || row > rows_ || kept_.empty()) return s;
  for (int c = 0; c < cols_; ++c) s.push_back(char(kept_[size_t(((row - 1) * cols_ + c) * 2)]));
  return s;
}

uint8_t KeyScript::attribute(int row, int column) const {
  if (row < 1 || row > rows_ || column < 1 || column > cols_ || kept_.empty()) return 0;
  // Attributes sit at the odd offsets: row 2, column 3 of an 80-column screen is byte ((1 * 80) +
  // 2) * 2 + 1 = 165.
  return kept_[size_t(((row - 1) * cols_ + column - 1) * 2 + 1)];
}

std::string KeyScript::screen() const {
  std::string s;
  for (int r = 1; r <= rows_; ++r) s += screen_row(r) + "\n";
  return s;
}

}  // namespace viewer
