/*
 * Serves a document program's request inside qmdos's PC. serve opens and checks the named document
 * and refuses one whose options do not allow it to stay resident. It parks an accepted document in
 * pending_ while it runs QMRESDOC, and the factory that install registered hands pending_ to the
 * new Program. Program::main either removes the installed copy (/R) or allocates a block for the
 * saved screen, places a pop-up routine in its image and stays resident through the resident
 * kernel. The routine shares the Held document through a shared_ptr, so the document outlives
 * serve's reset of pending_; on the hot key, pop_up saves the 80 x 25 screen, runs the reader and
 * restores it.
 */
#include "apps/resident_document.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "apps/document_file.h"
#include "apps/viewer_app.h"
#include "pc/bios.h"
#include "pc/dos_api.h"
#include "qmdos/bridge.h"
#include "resident/kernel.h"
#include "resident/pop_up.h"
#include "resident/utility.h"
#include "viewer/reading.h"
#include "viewer/record.h"

namespace apps {

// The file must stay declared before host, which is built from it, so the file is constructed
// first. The store stays empty until serve has read the document's options.
struct ResidentDocuments::Held {
  DocumentFile file;
  std::string name;  // the file's own name, for messages
  std::optional<viewer::PageStore> store;
  ReaderHost host{file, false};
  // Still -1 before the first pop-up; each pop-up starts the reader at this row and stores the
  // reader's top row here when it is left.
  int64_t row = -1;  // where the last pop-up was left
};

namespace {

constexpr const char* kProgram = "QMRESDOC";
constexpr const char* kId = "QM resident doc.";  // 16 characters
constexpr int kCells = 80 * 25;

// Its data after the kernel, in its image.
namespace at {
constexpr uint16_t kPopUp = resident::kernel_data::kProgramStart;  // routine slot
// The routine slot takes 16 bytes; the next 8 bytes hold the pop-up's screen state and are zeroed
// when the copy is installed.
constexpr uint16_t kScreenState = kPopUp + 16;
// Two bytes: the segment of the DOS block that holds the saved screen, written once at install for
// pop_up to read back.
constexpr uint16_t kSaveSeg = kScreenState + 8;
constexpr uint16_t kEnd = kSaveSeg + 2;
}  // namespace at

void say(pc::Machine& m, const std::string& text) { pc::dos::print(m, text + "\r\n"); }

// The reader over whatever the foreground program shows, at the PC's
// 80 x 25, where it was left last time; the screen and the cursor as they
// were once it is left.
void pop_up(pc::Machine& m, uint16_t seg, ResidentDocuments::Held& held) {
  resident::PopUp p(m, seg, at::kScreenState);
  if (p.k.get_pop_up_request() == 1) {
    p.k.remove_resident_copy(0);
    p.k.end_pop_up();
  }
  // The cursor is taken before the reader moves it and is put back only after the screen is
  // restored.
  const uint32_t cursor = p.s.get_cursor_state();
  const pc::FarPtr save(p.data(at::kSaveSeg), 0);
  // The whole screen, rows 1 to 25 and columns 1 to 80, goes to offset 0 of the allocated block.
  p.s.save_rect(1, 1, 25, 80, save, -1);
  {
    // This scope ends the reading session before the screen is restored; colours follow the BIOS's
    // monochrome setting.
    viewer::Reading session(m, p.s, *held.store, held.file.record(), held.host, m.bios().monochrome());
    // Opens at page 1 and at the row the last pop-up left, so the next pop-up returns to the same
    // place.
    session.run(1, held.row);
    held.row = session.top_row();
  }
  p.s.restore_rect(1, 1, 25, 80, save, -1);
  p.s.set_cursor_state(cursor);
  p.k.end_pop_up();
}

class Program : public pc::Program {
 public:
  explicit Program(std::shared_ptr<ResidentDocuments::Held> held) : held_(std::move(held)) {}
  const char* name() const override { return kProgram; }
  // The 8 KiB image holds the kernel's data and the slots in at; the static_assert below keeps
  // kEnd inside it.
  uint32_t image_bytes() const override { return 8 * 1024; }
  int main(pc::Machine& m, const pc::Process& p) override;

 private:
  std::shared_ptr<ResidentDocuments::Held> held_;
};
static_assert(at::kEnd <= 8 * 1024, "data inside the image");

int Program::main(pc::Machine& m, const pc::Process& p) {
  resident::Kernel k(m, p);
  k.start(p.psp);
  std::string tail = p.tail;
  // The tail is upper-cased so /r works as /R.
  std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return char(std::toupper(c)); });
  const uint16_t handle = k.find_installed_copy(kId);
  // Any "/R" in the tail counts, wherever it appears.
  if (tail.find("/R") != std::string::npos) {
    if (handle == 0) {
      say(m, "No document is resident.");
      return 1;
    }
    if (!resident::remove_copy(m, k, kId, kResidentHotKey, handle)) {
      say(m, "The resident document cannot be removed now.");
      return 1;
    }
    say(m, "The resident document is removed.");
    return 0;
  }
  // One copy at most: a second request while one is installed fails with exit 1.
  if (handle != 0) {
    say(m, std::string("A document is already resident: ") + kResidentHotKeyName + " shows it, /R removes it.");
    return 1;
  }
  // Null when QMRESDOC starts with no document pending from serve.
  if (!held_) {
    say(m, "No document to keep resident.");
    return 255;
  }
  const uint16_t seg = p.image_seg;
  uint16_t save = 0, largest = 0;
  // One character and one attribute byte per cell: 4000 bytes, rounded up to (4000 + 15) / 16 =
  // 250 paragraphs.
  if (pc::dos::allocate(m, uint16_t((kCells * 2 + 15) / 16), save, largest) != 0) {
    say(m, "Not enough memory to keep the document resident.");
    return 255;
  }
  m.mem.write16(pc::FarPtr(seg, at::kSaveSeg), save);
  m.mem.fill(pc::FarPtr(seg, at::kScreenState).linear(), 0, 8);
  const pc::FarPtr routine(seg, at::kPopUp);
  // The lambda holds its own shared_ptr to the document, so it stays alive after serve resets
  // pending_.
  m.place_routine(routine, "QMRESDOC pop-up",
                  [seg, held = held_](pc::Machine& mm, pc::Regs&) { pop_up(mm, seg, *held); });
  k.set_pop_up(kResidentHotKey, kId, routine);
  if (k.error() != 0) {
    say(m, "The document cannot stay resident (error " + std::to_string(k.error()) + ").");
    return 255;
  }
  say(m, held_->name + " stays resident: " + kResidentHotKeyName + " shows it over any program; /R removes it.");
  k.stay_resident(kId);
}

}  // namespace

ResidentDocuments::ResidentDocuments() = default;
ResidentDocuments::~ResidentDocuments() = default;

void ResidentDocuments::install(pc::Dos& dos) {
  // pending_ is read each time the program is created, so each QMRESDOC start takes whatever
  // document serve has just set.
  dos.add_program(kProgram, [this] { return std::make_unique<Program>(pending_); });
}

host::UtilityReply ResidentDocuments::serve(pc::Machine& m, const std::string& tail) {
  // Removal needs no file: QMRESDOC with /R finds and removes the installed copy.
  if (tail == host::kRemoveDocument) return qmdos::run_pc_program(m, kProgram, " /R");
  auto held = std::make_shared<Held>();
  // With no slash, npos + 1 wraps to 0, so the name is the whole tail.
  const size_t slash = tail.find_last_of('/');
  held->name = tail.substr(slash + 1);
  std::string error;
  // Exit 2 for an unreadable file and 1 for a damaged one, the same codes the viewer stub gives.
  if (!held->file.open(tail, held->name, error)) return {uint8_t(held->file.unreadable() ? 2 : 1), error + "\r\n"};
  const viewer::Options options = viewer::read_options(held->file.record());
  if (!options.tsr) return {1, held->name + ": this document does not stay resident\r\n"};
  // Pages are built once here, not on each pop-up.
  held->store.emplace(held->file.pages(options));
  held->host.set_resident_hot_key(kResidentHotKeyName);
  // pending_ holds the document only while QMRESDOC runs.
  pending_ = std::move(held);
  host::UtilityReply reply = qmdos::run_pc_program(m, kProgram, "");
  pending_.reset();
  return reply;
}

}  // namespace apps
