// The viewer's interactive paths on a document from outside: a key
// sequence played into the full viewer (menu, moving, search, jumps,
// bookmarks, printing, auto scroll, 43/50 lines, the keys of less, a
// terminal's size) on whatever the document check lets through.
//
// Input: one byte n, then n key bytes (each picks a key from the table
// below), one byte of machine choices, then the document program.
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "viewer/dialogs.h"
#include "viewer/key_script.h"
#include "viewer/viewer_program.h"

namespace {
namespace key = viewer::key;

const int kKeys[] = {
    key::kUp,    key::kDown,      key::kPgUp,  key::kPgDn,      key::kHome,      key::kEnd,
    key::kRight, key::kLeft,      key::kTab,   key::kShiftTab,  key::kCtrlLeft,  key::kCtrlRight,
    key::kF1,    key::kF2,        key::kF3,    key::kF4,        key::kF5,        key::kF6,
    key::kF9,    key::kBackspace, key::kEnter, key::kEsc,       viewer::kTick,   viewer::kTick,
    'f',         'B',             '+',         '-',             '1',             '2',
    '3',         '5',             '9',         'y',             'n',             'a',
    'e',         'T',             ' ',         '~',             0xB0,            key::kDelete,
    'F',         'b',             'q',         'j',             'k',             'g',
    'G',         '/',             '?',         'n',             'N',             'h',
    key::kCtrlC, '<',             '>',         'Q',
};
constexpr size_t kKeyCount = sizeof kKeys / sizeof kKeys[0];
constexpr size_t kMaxKeys = 64;

const pc::Adapter kAdapters[] = {pc::Adapter::vga, pc::Adapter::ega, pc::Adapter::cga, pc::Adapter::mda};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t n = std::min<size_t>(data[0], kMaxKeys);
  if (size < 2 + n) return 0;
  std::vector<int> keys;
  for (size_t i = 0; i < n; ++i) keys.push_back(kKeys[data[1 + i] % kKeyCount]);
  const uint8_t choices = data[1 + n];
  const uint8_t* doc = data + 2 + n;
  const size_t doc_size = size - 2 - n;

  // The command tail is outside input too: the document's first bytes
  // serve as one.
  const std::string tail_bytes(reinterpret_cast<const char*>(doc), std::min<size_t>(doc_size, 126));
  const viewer::StartOptions start = viewer::parse_tail(tail_bytes, 4096);
  if (start.page < 1 || start.page > 4096) __builtin_trap();

  viewer::KeyScript script(doc, doc_size, pc::MachineConfig{.adapter = kAdapters[choices & 3]});
  std::string error;
  if (!script.open(error)) return 0;
  script.host.rows = choices & 4 ? 50 : 25;
  // A terminal's size instead of the PC's: the smallest, or a wide one.
  if (choices & 64) script.host.columns = choices & 128 ? 40 : 200, script.host.rows = choices & 128 ? 10 : 60;
  script.host.refuse_saves = (choices & 8) != 0;
  const std::string tail = choices & 16 ? "" : choices & 32 ? " /NOMENU /PAGE:2" : " /NOMENU";
  // A viewer that will not end on Esc throws, and the uncaught exception
  // stops the run as a finding.
  script.run(tail, keys);
  return 0;
}
