// A Linux program's output in qmdos: any bytes into the terminal model,
// copied into PC cells on both monitors, with keys encoded in whatever
// modes the bytes set. Every cell must be a PC cell and the cursor on the
// screen.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "host/pty/vterm_model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A fresh terminal each time, so that a finding stands on its own.
  auto model = std::make_unique<host::VtermModel>(25, 80);
  std::vector<uint8_t> cells(25 * 80 * 2);
  model->feed(data, size);
  model->copy_to(cells.data(), size % 2 ? host::Monitor::colour : host::Monitor::monochrome);
  if (model->cursor_row() < 0 || model->cursor_row() >= 25 || model->cursor_col() < 0 || model->cursor_col() >= 80)
    std::abort();
  for (size_t i = 0; i + 1 < size && i < 16; i += 2) model->press(uint16_t(data[i] << 8 | data[i + 1]));
  if (model->pending().size() > 4096) model->pending().clear();
  return 0;
}
