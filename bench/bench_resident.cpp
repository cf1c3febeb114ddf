// Measures the host time of one pop-up round trip of a resident utility:
// hot key, activation at the next tick, swap in, an empty pop-up, swap out.
// The utility is capture-sized: its program block plus the two 2,001-cell
// screen arrays and the colour table it allocates at start-up. Swapping to
// EMS and to a disk file (in a fresh directory under /tmp) are compared
// with a utility that does not swap.
//
//   bench_resident [ROUND_TRIPS] [IMAGE_KB]   (defaults 2000, 48)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "host/files/posix_files.h"
#include "pc/dos.h"
#include "pc/dos_api.h"
#include "pc/machine.h"
#include "resident/kernel.h"
#include "resident/swap.h"

namespace {

constexpr uint16_t kHotKey = 0x0C2E;
constexpr const char* kId = "BENCH TSR";

enum class Mode { none, ems, disk };

class Utility : public pc::Program {
 public:
  Utility(Mode mode, uint32_t image, int* pop_ups) : mode_(mode), image_(image), pop_ups_(pop_ups) {}
  const char* name() const override { return "UTILITY"; }
  uint32_t image_bytes() const override { return image_; }
  int main(pc::Machine& m, const pc::Process& p) override {
    resident::Kernel k(m, p);
    k.start(p.psp);
    // The capture utility's work storage: two cell arrays and the colour table.
    for (uint16_t bytes : {uint16_t(2001 * 2), uint16_t(2001 * 2), uint16_t(5 * 2)}) {
      uint16_t seg = 0, largest = 0;
      pc::dos::allocate(m, uint16_t((bytes + 15) / 16), seg, largest);
    }
    if (mode_ == Mode::ems && !k.enable_ems_swapping(kHotKey)) return 1;
    if (mode_ == Mode::disk && !k.enable_disk_swapping("BENCH.$$$", kHotKey)) return 1;
    const uint16_t seg = p.image_seg;
    const pc::FarPtr routine(seg, resident::kernel_data::kProgramStart);
    int* pop_ups = pop_ups_;
    m.place_routine(routine, "pop-up", [seg, pop_ups](pc::Machine& mm, pc::Regs&) {
      const pc::FarPtr count(seg, resident::kernel_data::kProgramStart + 16);
      mm.mem.write16(count, uint16_t(mm.mem.read16(count) + 1));
      ++*pop_ups;
      resident::Kernel(mm, seg).end_pop_up();
    });
    k.set_pop_up(kHotKey, kId, routine);
    k.stay_resident(kId);
  }

 private:
  Mode mode_;
  uint32_t image_;
  int* pop_ups_;
};

struct Result {
  double us_per_trip = 0;
  uint32_t image_bytes = 0;
  int pop_ups = 0;
};

Result measure(Mode mode, int trips, uint32_t image) {
  pc::Machine m(pc::MachineConfig{.ems_kb = 2048});
  host::PosixFiles files;
  m.dos().set_files(&files);
  Result r;
  m.dos().add_program("UTILITY", [&] { return std::make_unique<Utility>(mode, image, &r.pop_ups); });
  if (m.dos().run("UTILITY", "") != 0) {
    std::fprintf(stderr, "the utility did not stay resident\n");
    std::exit(1);
  }
  m.dos().add_program("FORE", [&] {
    struct Fore : pc::Program {
      std::function<int(pc::Machine&, const pc::Process&)> body;
      const char* name() const override { return "FORE"; }
      int main(pc::Machine& mm, const pc::Process& p) override { return body(mm, p); }
    };
    auto f = std::make_unique<Fore>();
    f->body = [&](pc::Machine& mm, const pc::Process&) {
      const auto start = std::chrono::steady_clock::now();
      for (int i = 0; i < trips; ++i) {
        mm.press_key(pc::KeyPress{0x2E, 0, pc::kCtrl | pc::kAlt});
        mm.poll();
        mm.add_ticks(1);
        mm.poll();
      }
      const auto end = std::chrono::steady_clock::now();
      r.us_per_trip = std::chrono::duration<double, std::micro>(end - start).count() / trips;
      return 0;
    };
    return f;
  });
  m.dos().run("FORE", "");
  // The timer vector points into the copy's kernel: its segment is the
  // copy's data segment.
  r.image_bytes = mode == Mode::none ? 0 : resident::Swap(m, m.vector(0x08).seg).image_bytes();
  if (r.pop_ups != trips) {
    std::fprintf(stderr, "%d pop-ups for %d hot keys\n", r.pop_ups, trips);
    std::exit(1);
  }
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  const int trips = argc > 1 ? std::atoi(argv[1]) : 2000;
  const uint32_t image_kb = argc > 2 ? uint32_t(std::atoi(argv[2])) : 48;
  if (trips < 1 || image_kb < 8 || image_kb > 400) {
    std::fprintf(stderr, "usage: bench_resident [ROUND_TRIPS >= 1] [IMAGE_KB 8..400]\n");
    return 2;
  }
  char tmpl[] = "/tmp/qmbench.XXXXXX";
  if (::mkdtemp(tmpl) == nullptr) return 2;
  const std::filesystem::path old = std::filesystem::current_path();
  std::filesystem::current_path(tmpl);
  std::printf("pop-up round trips: %d, utility program image %u KB + work storage\n", trips, image_kb);
  for (auto [mode, name] : {std::pair{Mode::none, "no swapping"}, std::pair{Mode::ems, "EMS"},
                            std::pair{Mode::disk, "disk"}}) {
    const Result r = measure(mode, trips, image_kb * 1024);
    if (mode == Mode::none)
      std::printf("  %-12s %9.2f us per round trip\n", name, r.us_per_trip);
    else
      std::printf("  %-12s %9.2f us per round trip, swap image %u bytes (%.1f MB/s exchanged)\n", name,
                  r.us_per_trip, r.image_bytes, 2.0 * r.image_bytes / r.us_per_trip);
  }
  std::filesystem::current_path(old);
  std::filesystem::remove_all(tmpl);
  return 0;
}
