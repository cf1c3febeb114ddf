// Measures the host time of one pop-up of each resident utility, as the
// user sees it: hot key, activation at the next tick, swap in, the pop-up
// drawn over the screen, one cursor key, Esc, the screen restored, swap
// out. For QMTINTS also a round trip through the preview (F10, Esc, Esc).
// Swapping to EMS and to a disk file (in a fresh directory under /tmp) are
// compared with no swapping.
//
//   bench_utilities [POP_UPS]   (default 500)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "capture/capture.h"
#include "host/files/posix_files.h"
#include "pc/dos.h"
#include "pc/key_press.h"
#include "pc/layout.h"
#include "pc/machine.h"
#include "tints/tints.h"

namespace {

struct Fore : pc::Program {
  std::function<int(pc::Machine&)> body;
  const char* name() const override { return "FORE"; }
  int main(pc::Machine& m, const pc::Process&) override { return body(m); }
};

constexpr pc::KeyPress kEsc{0x01, 0x1B, 0}, kRight{0x4D, 0, 0}, kF10{0x44, 0, 0};

// Microseconds per pop-up, or a negative number when a pop-up went wrong.
double measure(const char* program, const char* tail, uint32_t ems_kb, pc::KeyPress hot,
               const std::vector<pc::KeyPress>& keys, int pop_ups) {
  pc::Machine m(pc::MachineConfig{.ems_kb = ems_kb});
  host::PosixFiles files;
  m.dos().set_files(&files);
  capture::install(m.dos());
  tints::install(m.dos());
  if (m.dos().run(program, tail) != 0) return -1;
  double us = -1;
  m.dos().add_program("FORE", [&] {
    auto f = std::make_unique<Fore>();
    f->body = [&](pc::Machine& mm) {
      const auto start = std::chrono::steady_clock::now();
      for (int i = 0; i < pop_ups; ++i) {
        mm.press_key(hot);
        mm.poll();
        for (const pc::KeyPress& k : keys) mm.press_key(k);
        mm.add_ticks(1);
        mm.poll();
        // Keys left in the BIOS buffer: no pop-up took them.
        namespace bda = pc::layout::bda;
        const uint16_t seg = pc::layout::kBiosDataSeg;
        if (mm.keys_pending() != 0 || mm.mem.read16(pc::FarPtr(seg, bda::kKbdHead)) !=
                                          mm.mem.read16(pc::FarPtr(seg, bda::kKbdTail)))
          return 1;
      }
      us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / pop_ups;
      return 0;
    };
    return f;
  });
  if (m.dos().run("FORE", "") != 0) return -1;
  return us;
}

}  // namespace

int main(int argc, char** argv) {
  const int pop_ups = argc > 1 ? std::atoi(argv[1]) : 500;
  if (pop_ups < 1) {
    std::fprintf(stderr, "usage: bench_utilities [POP_UPS >= 1]\n");
    return 2;
  }
  char tmpl[] = "/tmp/qmbench.XXXXXX";
  if (::mkdtemp(tmpl) == nullptr) return 2;
  const std::filesystem::path old = std::filesystem::current_path();
  std::filesystem::current_path(tmpl);
  const pc::KeyPress capture_key{0x2E, 0, pc::kCtrl | pc::kAlt}, tints_key{0x2E, 0, pc::kAlt | pc::kLeftShift};
  struct Row {
    const char* what;
    const char* program;
    pc::KeyPress hot;
    std::vector<pc::KeyPress> keys;
  };
  const Row rows[] = {{"QMCAPTUR box, Right, Esc", "QMCAPTUR", capture_key, {kRight, kEsc}},
                      {"QMTINTS chooser, Right, Esc", "QMTINTS", tints_key, {kRight, kEsc}},
                      {"QMTINTS preview, Esc, Esc", "QMTINTS", tints_key, {kF10, kEsc, kEsc}}};
  std::printf("host time per pop-up, %d pop-ups each\n", pop_ups);
  int rc = 0;
  for (const Row& row : rows) {
    // Without an EMS driver the utilities swap to disk.
    struct Mode {
      const char* tail;
      uint32_t ems_kb;
      const char* name;
    };
    for (const Mode& mode : {Mode{" /NOS", 2048, "no swapping"}, Mode{"", 2048, "EMS"}, Mode{"", 0, "disk"}}) {
      const double us = measure(row.program, mode.tail, mode.ems_kb, row.hot, row.keys, pop_ups);
      if (us < 0) {
        std::fprintf(stderr, "%s (%s): a pop-up went wrong\n", row.what, mode.name);
        rc = 1;
        continue;
      }
      std::printf("  %-30s %-12s %9.1f us\n", row.what, mode.name, us);
    }
  }
  std::filesystem::current_path(old);
  std::filesystem::remove_all(tmpl);
  return rc;
}
