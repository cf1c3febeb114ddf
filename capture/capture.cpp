/*
 * Starts QMCAPTUR: it allocates its work storage as separate DOS blocks, records their segments in
 * the utility's data, places the pop-up routine in its slot and hands all of this to the shared
 * resident utility runner. install registers the program by name with DOS.
 */
#include "capture/capture.h"

#include "capture/pop_up.h"
#include "pc/dos_api.h"
#include "resident/utility.h"

namespace capture {

namespace {

uint16_t allocate(pc::Machine& m, uint16_t bytes) {
  uint16_t seg = 0, largest = 0;
  // Bytes are rounded up to whole 16-byte paragraphs: a cell array of 4,002 bytes takes (4002 +
  // 15) / 16 = 251. Segment 0 marks a failed allocation.
  if (pc::dos::allocate(m, uint16_t((bytes + 15) / 16), seg, largest) != 0) return 0;
  return seg;
}

}  // namespace

int Program::main(pc::Machine& m, const pc::Process& p) {
  const uint16_t seg = p.image_seg;
  const resident::kernel_data::Data d{m.mem, seg};
  auto work_storage = [&] {
    const uint16_t copy = allocate(m, kCells * 2), box = allocate(m, kCells * 2);
    const uint16_t table = allocate(m, kBoxColourCount * 2);
    if (copy == 0 || box == 0 || table == 0) return false;
    // The colour table is stored as words, one per box colour, and box_colour reads back the low
    // byte.
    for (int i = 0; i < kBoxColourCount; ++i) m.mem.write16(pc::FarPtr(table, uint16_t(i * 2)), kBoxColours[i]);
    d.set16(at::kCopySeg, copy);
    d.set16(at::kBoxSeg, box);
    d.set16(at::kTableSeg, table);
    d.set16(at::kColourIndex, 0);
    m.mem.fill(d.at(at::kScreenState).linear(), 0, 8);
    return true;
  };
  const resident::UtilityValues v{.banner = kBanner,
                                  .notice = kNotice,
                                  .hot_key = kHotKey,
                                  .prompt = kPrompt,
                                  .swap_file = kSwapFile,
                                  .beep_when_installed = true,
                                  .allocate_before_banner = true};
  const pc::FarPtr routine(seg, at::kPopUp);
  // The lambda captures seg, so the pop-up always works on this copy's data.
  m.place_routine(routine, "QMCAPTUR pop-up", [seg](pc::Machine& mm, pc::Regs&) { pop_up(mm, seg); });
  return resident::run_utility(m, p, v, work_storage, routine);
}

void install(pc::Dos& dos) {
  dos.add_program("QMCAPTUR", [] { return std::make_unique<Program>(); });
}

}  // namespace capture
