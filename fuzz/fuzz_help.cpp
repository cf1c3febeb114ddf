// A help file from outside, read by the builder's help viewer in a
// simulated PC: the reader loads every topic and reads every line and jump,
// then the viewer runs with keys taken from the input. Besides crashes,
// checks that the viewer ends on Esc and gives the screen back.
//
// Input: byte 0 the starting topic, byte 1 the number of keys (low 5 bits),
// then one byte per key choosing from the viewer's keys, then the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "help/reader.h"
#include "help/viewer.h"
#include "host/terminal/key_decoder.h"
#include "pc/dos.h"
#include "pc/file_backend.h"
#include "pc/machine.h"
#include "screen/screen.h"

namespace {

// One read-only file, QUILLM.HLP, held in memory.
class OneFile : public pc::FileBackend {
 public:
  void set(std::string bytes) { bytes_ = std::move(bytes); }
  pc::FileError open(std::string_view name, Access, int& id) override {
    if (name != "QUILLM.HLP") return {pc::doserr::kFileNotFound, false};
    id = 1;
    pos_ = 0;
    return {};
  }
  pc::FileError create(std::string_view, int&) override { return {pc::doserr::kAccessDenied, false}; }
  pc::FileError read(int, uint8_t* buf, uint32_t n, uint32_t& got) override {
    got = pos_ >= bytes_.size() ? 0 : uint32_t(std::min<uint64_t>(n, bytes_.size() - pos_));
    std::memcpy(buf, bytes_.data() + pos_, got);
    pos_ += got;
    return {};
  }
  pc::FileError write(int, const uint8_t*, uint32_t, uint32_t&) override { return {pc::doserr::kAccessDenied, false}; }
  pc::FileError seek(int, int32_t offset, int whence, uint32_t& pos) override {
    const int64_t base = whence == 0 ? 0 : whence == 1 ? int64_t(pos_) : int64_t(bytes_.size());
    const int64_t to = whence == 0 ? int64_t(uint32_t(offset)) : base + offset;
    if (to < 0) return {25, false};
    pos_ = uint64_t(to);
    pos = uint32_t(pos_);
    return {};
  }
  pc::FileError close(int) override { return {}; }
  pc::FileError remove(std::string_view) override { return {pc::doserr::kAccessDenied, false}; }
  pc::FileError find(std::string_view, uint8_t, std::vector<pc::FindEntry>&) override {
    return {pc::doserr::kNoMoreFiles, false};
  }

 private:
  std::string bytes_;
  uint64_t pos_ = 0;
};

class Body : public pc::Program {
 public:
  explicit Body(std::function<int(pc::Machine&, const pc::Process&)> fn) : fn_(std::move(fn)) {}
  const char* name() const override { return "FUZZ"; }
  int main(pc::Machine& m, const pc::Process& p) override { return fn_(m, p); }

 private:
  std::function<int(pc::Machine&, const pc::Process&)> fn_;
};

// Gives the keys one at a time, then Esc; a viewer still running after
// that never ends.
class Keys : public pc::Driver {
 public:
  std::vector<pc::KeyPress> keys;
  void idle(pc::Machine& m, pc::Wait reason) override {
    if (reason == pc::Wait::time) {
      m.add_ticks(1);
      return;
    }
    if (next_ < keys.size()) {
      m.press_key(keys[next_++]);
      return;
    }
    if (++escapes_ > 2) std::abort();
    m.press_key(*host::named_key_press("Esc", 0));
  }

 private:
  size_t next_ = 0;
  int escapes_ = 0;
};

const char* const kKeyNames[] = {"Tab", "Enter", "Up", "Down", "Left", "Right", "PgUp", "PgDn", "Home", "Space"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const int start = data[0];
  const size_t nkeys = std::min<size_t>(data[1] & 31, size - 2);
  Keys driver;
  for (size_t i = 0; i < nkeys; ++i) {
    const uint8_t k = data[2 + i];
    if (k < 0x80) driver.keys.push_back(*host::named_key_press(kKeyNames[k % 10], (k & 0x40) ? pc::kLeftShift : 0));
    else driver.keys.push_back(host::char_key_press(uint8_t(0x30 + (k % 0x2B)), 0));
  }
  // One machine for all runs: a fresh megabyte each time would cost more
  // than the run. Each run leaves it as it found it, which is checked.
  static OneFile file;
  static pc::Machine* m = [] {
    auto* machine = new pc::Machine();
    machine->dos().set_files(&file);
    return machine;
  }();
  file.set(std::string(reinterpret_cast<const char*>(data + 2 + nkeys), size - 2 - nkeys));
  m->set_driver(&driver);
  m->dos().add_program("FUZZ", [&] {
    return std::make_unique<Body>([&](pc::Machine& mm, const pc::Process& p) {
      help::ViewerState st;
      help::Reader r(mm, pc::FarPtr(p.image_seg, 0x100), st);
      st.topic = start;
      if (r.open_help_file("QUILLM.HLP") == 0) {
        for (int t = 1; t <= std::min(st.topic_count, 40); ++t) {
          st.topic = t;
          st.afresh = true;
          if (r.load_topic() != 0) break;
          for (int i = 0; i <= st.t.lines + 1; ++i) (void)r.read_help_line(i);
          for (int x = 1; x <= st.t.links; ++x) (void)r.read_jump(st.link[size_t(x)].jump);
        }
      }
      r.close();

      screen::Screen s(mm, pc::FarPtr(p.image_seg, 0));
      std::vector<uint8_t> before(80 * 25 * 2), after(80 * 25 * 2);
      mm.mem.read_block(pc::FarPtr(0xB800, 0), before.data(), before.size());
      const uint32_t cursor = s.get_cursor_state();
      (void)help::show_help(mm, s, start);
      mm.mem.read_block(pc::FarPtr(0xB800, 0), after.data(), after.size());
      if (before != after || s.get_cursor_state() != cursor) std::abort();
      return 0;
    });
  });
  m->dos().run("FUZZ", "");
  m->set_driver(nullptr);
  if (!m->dos().arena_ok() || m->keys_pending() != 0) std::abort();
  return 0;
}
