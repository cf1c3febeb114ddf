/*
 * Starts QMTINTS: it places the pop-up routine in the image at at::kPopUp and hands it, the
 * utility's values and its storage setup to resident::run_utility.
 */
#include "tints/tints.h"

#include "pc/dos_api.h"
#include "resident/utility.h"
#include "tints/pop_up.h"

namespace tints {

int Program::main(pc::Machine& m, const pc::Process& p) {
  const uint16_t seg = p.image_seg;
  const resident::kernel_data::Data d{m.mem, seg};
  auto work_storage = [&] {
    uint16_t save = 0, largest = 0;
    // The screen save area needs kCells words, (2001 × 2 + 15) / 16 = 251 paragraphs; a failed
    // allocation returns false before any resident value is set.
    if (pc::dos::allocate(m, uint16_t((kCells * 2 + 15) / 16), save, largest) != 0) return false;
    d.set16(at::kSaveSeg, save);
    d.set16(at::kSelected, kStartColour);
    d.set16(at::kPreviewBase, kStartPreviewBase);
    d.set16(at::kLastBand, 0);
    m.mem.fill(d.at(at::kScreenState).linear(), 0, 8);
    return true;
  };
  const resident::UtilityValues v{.banner = kBanner,
                                  .notice = kNotice,
                                  .hot_key = kHotKey,
                                  .prompt = kPrompt,
                                  .swap_file = kSwapFile,
                                  .beep_when_installed = false,
                                  .allocate_before_banner = false};
  const pc::FarPtr routine(seg, at::kPopUp);
  // The routine captures seg, so each pop-up finds its data in this image.
  m.place_routine(routine, "QMTINTS pop-up", [seg](pc::Machine& mm, pc::Regs&) { pop_up(mm, seg); });
  return resident::run_utility(m, p, v, work_storage, routine);
}

void install(pc::Dos& dos) {
  dos.add_program("QMTINTS", [] { return std::make_unique<Program>(); });
}

}  // namespace tints
