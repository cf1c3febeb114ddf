// The terminal model's jump scroll: any output, with floods of plain lines
// spliced in (a byte FEh and a count), fed in pieces to a model with the
// jump scroll and to one without, must leave the same cells, cursor and
// modes (the modes through the terminal's answers and the keys' encodings).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/pty/vterm_model.h"
#include "tests/host/model_difference.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  std::string out;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0xFE && i + 1 < size) {
      const int lines = 26 + data[++i] % 128;
      for (int l = 0; l < lines; ++l) out += "line " + std::to_string(l) + " of a flood\r\n";
    } else {
      out.push_back(char(data[i]));
    }
  }
  host::VtermModel fast(25, 80, true);
  host::VtermModel slow(25, 80, false);
  uint32_t cut = uint32_t(size) * 2654435761u + 1;
  for (size_t at = 0; at < out.size();) {
    cut = cut * 1103515245u + 12345u;
    const size_t n = std::min(out.size() - at, size_t(1 + (cut >> 8) % 3000));
    fast.feed(reinterpret_cast<const uint8_t*>(out.data() + at), n);
    slow.feed(reinterpret_cast<const uint8_t*>(out.data() + at), n);
    at += n;
  }
  if (!model_compare::difference(fast, slow).empty()) std::abort();
  fast.pending().clear();
  slow.pending().clear();
  static const std::string kProbe =
      "\x1b[6n\x1b[?1$p\x1b[?6$p\x1b[?7$p\x1b[?69$p\x1b[?1049$p\x1b[4$p\x1b[20$p\x1b[2bZ\tq\r\n\n\n" +
      std::string(200, 'w') + std::string(30, '\n') + "end";
  fast.feed(reinterpret_cast<const uint8_t*>(kProbe.data()), kProbe.size());
  slow.feed(reinterpret_cast<const uint8_t*>(kProbe.data()), kProbe.size());
  fast.press(0x4800);
  slow.press(0x4800);
  if (fast.pending() != slow.pending()) std::abort();
  if (!model_compare::difference(fast, slow).empty()) std::abort();
  return 0;
}
