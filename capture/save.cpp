#include "capture/save.h"

#include <cctype>
#include <string>

#include "capture/capture.h"
#include "capture/field.h"
#include "pc/dos_api.h"
#include "pc/file_backend.h"
#include "screen/keys.h"

namespace capture {

namespace {

using screen::key::kEsc;
constexpr int kNameWidth = 40;
// Files of any of these attributes count as existing: read-only, hidden,
// system, archive.
constexpr uint16_t kFindAttributes = 0x27;

char hex_digit(int v) { return "0123456789ABCDEF"[v & 0x0F]; }

FieldResult prompt(CapturePopUp& session, std::string_view text, int width, const std::string& answer) {
  session.title_bar(text);
  session.s.show_cursor();
  FieldResult r = edit_field(session, kTitleRow, int(text.size()) + 2, width, answer, kTitleAttr);
  session.s.hide_cursor();
  return r;
}

bool yes(const FieldResult& r) { return std::toupper(static_cast<unsigned char>(r.text[0])) == 'Y'; }

// Why a save failed, for the title bar.
std::string reason(uint16_t error) {
  switch (error) {
    case pc::doserr::kFileNotFound:
    case pc::doserr::kPathNotFound: return "no such directory";
    case pc::doserr::kAccessDenied: return "access denied";
    case pc::doserr::kInvalidDrive: return "no such drive";
    case pc::doserr::kTooManyOpen: return "too many open files";
    case resident::kernel_data::kErrShortWrite: return "the disk is full";
    case resident::kernel_data::kErrCriticalTrapped:
    case pc::doserr::kWriteProtect:
    case pc::doserr::kWriteFault:
    case pc::doserr::kReadFault:
    case pc::doserr::kGeneralFailure: return "disk error";
    default: return "DOS error " + std::to_string(error);
  }
}

// The directory part of a typed name, with its "\" or ":".
std::string directory_of(const std::string& name) {
  const size_t cut = name.find_last_of("\\/:");
  return cut == std::string::npos ? std::string() : name.substr(0, cut + 1);
}

// Writes the box rows to a new file beside the name, then puts it in the
// name's place; false when a step failed (the run-time error number then
// says why). Until the new file is complete and on the disk, a file of that
// name stays as it was; a failed file is not left behind.
bool write_file(CapturePopUp& session, const std::string& name, const Box& box, bool codes) {
  pc::Machine& m = session.m;
  resident::Kernel& k = session.k;
  k.set_error(0);
  // An existing file keeps its own spelling, and a link its target.
  std::string target = name;
  std::string full;
  if (pc::dos::true_name(m, name, full) == 0) target = full;
  uint16_t handle = 0;
  std::string temporary;
  uint16_t err = pc::dos::create_unique(m, directory_of(target), handle, temporary);
  if (err != 0 || k.error() != 0) {
    if (err == 0) {
      pc::dos::close(m, handle);
      pc::dos::remove(m, temporary);
    }
    if (k.error() == 0) k.set_error(err);
    return false;
  }
  const uint16_t box_seg = session.data(at::kBoxSeg);
  const pc::FarPtr line_at(session.segment(), at::kLine);
  for (int row = 0; row < box.height && k.error() == 0; ++row) {
    std::vector<uint16_t> cells(size_t(box.width));
    for (int col = 0; col < box.width; ++col)
      cells[size_t(col)] = m.mem.read16(pc::FarPtr(box_seg, uint16_t((1 + row * box.width + col) * 2)));
    const std::string line = coded_line(cells, codes) + "\r\n";
    m.mem.write_block(line_at, line.data(), line.size());
    uint16_t put = 0;
    err = pc::dos::write(m, handle, line_at, uint16_t(line.size()), put);
    if (err == 0 && put != line.size()) err = resident::kernel_data::kErrShortWrite;
    if (err != 0 && k.error() == 0) k.set_error(err);
  }
  if (k.error() == 0) {
    err = pc::dos::commit(m, handle);
    if (err != 0 && k.error() == 0) k.set_error(err);
  }
  err = pc::dos::close(m, handle);
  if (err != 0 && k.error() == 0) k.set_error(err);
  if (k.error() == 0) {
    // One step: the old file stays whole until the new one takes its name.
    if ((err = pc::dos::rename(m, temporary, target)) != 0) k.set_error(err);
  }
  if (k.error() == 0) return true;
  const uint16_t failure = k.error();
  pc::dos::remove(m, temporary);
  k.set_error(failure);
  return false;
}

}  // namespace

std::string coded_line(const std::vector<uint16_t>& cells, bool codes) {
  std::string line;
  int last = -99;  // no colour yet
  for (uint16_t cell : cells) {
    const int attr = cell >> 8;
    if (codes && attr != last) {
      line += '~';
      line += hex_digit(attr);
      line += hex_digit(attr >> 4);
      last = attr;
    }
    line += char(cell & 0xFF);
    // With codes the file is read as colour-coded text: a "~" of the
    // screen must stay a "~" there.
    if (codes && (cell & 0xFF) == '~') line += '~';
  }
  if (codes) line += kEndOfLineCode;
  return line;
}

void save(CapturePopUp& session, const Box& box) {
  std::string name;
  for (;;) {
    const FieldResult typed = prompt(session, kAskName, kNameWidth, name);
    if (typed.key == kEsc) session.end();
    const size_t last = typed.text.find_last_not_of(' ');
    name = last == std::string::npos ? std::string() : typed.text.substr(0, last + 1);
    if (name.empty()) session.end();
    // The search fills the DTA: ours, not the interrupted program's.
    pc::dos::set_dta(session.m, pc::FarPtr(session.k.data().u16(resident::kernel_data::kRunOwnPsp), 0x80));
    if (pc::dos::find_first(session.m, name, kFindAttributes) != 0) break;
    session.s.beep();
    const FieldResult replace = prompt(session, kAskReplace, 1, "Y");
    if (replace.key == kEsc) session.end();
    if (yes(replace)) break;
  }
  const FieldResult colour = prompt(session, kAskColour, 1, "Y");
  if (colour.key == kEsc) session.end();
  session.restore_screen();
  session.s.save_rect(box.top, box.left, box.bottom(), box.right(), pc::FarPtr(session.data(at::kBoxSeg), 2));
  if (write_file(session, name, box, yes(colour))) {
    session.title_bar(" Text saved in " + name + "   Press Return. ");
    session.read_key();
  } else {
    const std::string why = reason(session.k.error());
    session.s.beep();
    session.s.beep();
    session.title_bar(" Not saved: " + why + ".   Press Return. ");
    session.read_key();
  }
  session.end();
}

}  // namespace capture
