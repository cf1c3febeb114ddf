/*
 * Runs the viewer inside the simulated PC. It notes the cursor state and whether the adapter is
 * monochrome, and reads the command tail and the settings record. It then shows the start-up menu
 * unless either of them says to skip it, and hands the reading to a Reading session. Afterwards it
 * puts the screen back to 80 by 25, blank, with the saved cursor state at the top left.
 */
#include "viewer/viewer_program.h"

#include <cctype>
#include <cstring>

#include "pc/bios.h"
#include "pc/layout.h"
#include "screen/screen.h"
#include "viewer/dialogs.h"
#include "viewer/reading.h"

namespace viewer {

namespace {
// Only the word's side is upper-cased, so the prefix must be given in upper case; any characters
// after the prefix are not checked.
bool starts_with_nocase(const std::string& word, const char* prefix) {
  const size_t n = std::strlen(prefix);
  if (word.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::toupper(uint8_t(word[i])) != prefix[i]) return false;
  return true;
}

bool mono_adapter(int code) {
  return code == screen::kMda || code == screen::kHercules || code == screen::kEgaMono ||
         code == screen::kVgaMono || code == screen::kMcgaMono || code == screen::kVgaMonoAtColour;
}
}  // namespace

StartOptions parse_tail(const std::string& tail, int page_count) {
  StartOptions o;
  size_t i = 0;
  while (i < tail.size()) {
    size_t b = tail.find_first_not_of(" \t", i);
    if (b == std::string::npos) break;
    size_t e = tail.find_first_of(" \t", b);
    if (e == std::string::npos) e = tail.size();
    const std::string word = tail.substr(b, e - b);
    i = e;
    // The size check makes /NOMENU match only as a whole word, so /NOMENUX is ignored.
    if (word.size() == 7 && starts_with_nocase(word, "/NOMENU")) {
      o.no_menu = true;
    } else if (starts_with_nocase(word, "/PAGE:")) {
      const std::string n = word.substr(6);
      long v = 0;
      // A limit of six digits keeps v below a million. Example: with 10 pages, /page:3 opens page
      // 3, while /PAGE:12 or /PAGE:3x opens page 1.
      bool ok = !n.empty() && n.size() <= 6;
      for (char c : n) ok = ok && std::isdigit(uint8_t(c)), v = v * 10 + (c - '0');
      o.page = ok && v >= 1 && v <= page_count ? int(v) : 1;
    }
  }
  return o;
}

ViewerProgram::ViewerProgram(PageStore& store, const uint8_t* record, ViewerHost& host)
    : store_(store), host_(host) {
  // The record is copied, so the caller's buffer need not outlive the program.
  std::memcpy(record_, record, sizeof record_);
}

int ViewerProgram::main(pc::Machine& m, const pc::Process& p) {
  screen::Screen s(m, pc::FarPtr(p.image_seg, 0));
  const uint32_t cursor = s.get_cursor_state();
  const bool mono = mono_adapter(s.detect_adapter());
  const StartOptions start = parse_tail(p.tail, store_.page_count());
  const Options options = read_options(record_);
  Reading session(m, s, store_, record_, host_, mono);
  bool reading = true;
  session.fit_display();
  // F1 shows help and then the menu again. 'T' asks the host to stay resident and, like Esc, ends
  // without reading. Any other key starts reading.
  if (!options.skip_menu && !start.no_menu) {
    for (;;) {
      const int k = show_menu(s, options, mono ? options.mono_text : options.colour_text,
                              !host_.resident_hot_key().empty(), [&session] { return session.fit_display(); });
      if (k == key::kF1) {
        session.help();
        continue;
      }
      if (k == 'T') host_.stay_resident();
      reading = k != key::kEsc && k != 'T';
      break;
    }
  }
  if (reading) session.run(start.page);
  // The screen as DOS leaves it for the next program: 80 x 25, blank.
  if (m.bios().rows() != 25 && m.bios().columns() == 80) {
    pc::Regs r;
    r.ax = 0x1114;
    m.interrupt(0x10, r);
  }
  if (m.bios().rows() != 25 || m.bios().columns() != 80) m.bios().set_text_size(80, 25);
  s.fill_rect(1, 1, 25, 80, 0x07);
  s.set_cursor_state(cursor);
  s.set_cursor(1, 1);
  s.show_cursor();
  return 0;
}

}  // namespace viewer
