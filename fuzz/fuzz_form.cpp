// The builder's main form under any terminal input, from any settings
// file: no crash, no hang, and when the form ends, every window closed, the
// screen given back and, on "make", the numbers in the form's ranges.
//
// Input: one byte choosing whether a settings file image follows (388
// bytes), then terminal bytes, decoded into key presses as the host does.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "builder/settings.h"
#include "forms/context.h"
#include "forms/main_form.h"
#include "host/terminal/key_decoder.h"
#include "pc/dos.h"
#include "pc/file_backend.h"
#include "pc/machine.h"
#include "screen/screen.h"

namespace {

struct OutOfKeys {};

class KeysDriver : public pc::Driver {
 public:
  void idle(pc::Machine& m, pc::Wait reason) override {
    if (reason == pc::Wait::time) {
      m.add_ticks(1);
      return;
    }
    throw OutOfKeys{};
  }
};

// Names starting with S exist; nothing can be opened.
class NoFiles : public pc::FileBackend {
 public:
  pc::FileError open(std::string_view, Access, int&) override { return {pc::doserr::kFileNotFound}; }
  pc::FileError create(std::string_view, int&) override { return {pc::doserr::kAccessDenied}; }
  pc::FileError read(int, uint8_t*, uint32_t, uint32_t&) override { return {pc::doserr::kInvalidHandle}; }
  pc::FileError write(int, const uint8_t*, uint32_t, uint32_t&) override { return {pc::doserr::kInvalidHandle}; }
  pc::FileError seek(int, int32_t, int, uint32_t&) override { return {pc::doserr::kInvalidHandle}; }
  pc::FileError close(int) override { return {pc::doserr::kInvalidHandle}; }
  pc::FileError remove(std::string_view) override { return {pc::doserr::kFileNotFound}; }
  pc::FileError find(std::string_view pattern, uint8_t, std::vector<pc::FindEntry>& out) override {
    if (pattern.empty() || (pattern[0] != 's' && pattern[0] != 'S')) return {pc::doserr::kFileNotFound};
    out.push_back(pc::FindEntry{"S.TXT", 0x20, 10, 0, 0});
    return {};
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  builder::Settings settings;
  settings.set_defaults();
  size_t at = 1;
  if ((data[0] & 1) && size >= 1 + builder::layout::kFileSize) {
    settings.load(data + 1, builder::layout::kFileSize);
    at += builder::layout::kFileSize;
  }
  host::KeyDecoder decoder;
  std::vector<pc::KeyPress> keys;
  decoder.feed(data + at, size - at, keys);
  decoder.timeout(keys);

  pc::Machine m;
  KeysDriver driver;
  NoFiles files;
  m.set_driver(&driver);
  m.dos().set_files(&files);
  m.set_transfer_area(0, pc::FarPtr(0x1F40, 0));  // no program runs: PSP 0
  m.dos().set_dta(pc::FarPtr(0x1F60, 0));  // as a program's PSP would give it
  for (const pc::KeyPress& k : keys) m.press_key(k);
  screen::Screen s(m, pc::FarPtr(0x1F00, 0));
  forms::Context c(m, s, pc::FarPtr(0x1F10, 0));
  c.edit.insert_mode = true;

  std::vector<uint8_t> before(4000), after(4000);
  m.mem.read_block(pc::FarPtr(0xB800, 0), before.data(), before.size());
  forms::FormChoice choice;
  try {
    choice = forms::main_form(c, settings);
  } catch (const OutOfKeys&) {
    return 0;
  }
  for (int h = 1; h <= forms::Windows::kSlots; ++h)
    if (c.windows.in_use(h)) std::abort();
  m.mem.read_block(pc::FarPtr(0xB800, 0), after.data(), after.size());
  if (before != after) std::abort();
  if (choice == forms::FormChoice::make) {
    if (settings.max_lines() < forms::kMinMaxLines || settings.max_lines() > forms::kMaxMaxLines) std::abort();
    if (settings.left_margin() < forms::kMinLeftMargin || settings.left_margin() > forms::kMaxLeftMargin)
      std::abort();
    if (builder::without_trailing_blanks(settings.exe_file_name()).empty()) std::abort();
  }
  return 0;
}
