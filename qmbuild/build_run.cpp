#include "qmbuild/build_run.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "builder/generator.h"
#include "builder/settings.h"
#include "builder/text_encoding.h"
#include "forms/context.h"
#include "forms/field_editor.h"
#include "forms/main_form.h"
#include "pc/dos_api.h"
#include "pc/file_backend.h"
#include "pc/machine.h"
#include "pc/regs.h"
#include "screen/screen.h"

namespace qmbuild {

using namespace builder;

namespace {

// The builder's image: video state, then the buffer that file reads go
// through, the one that the document program is written from, and the DOS
// transfer area at the very end. The input text stays in its buffer while
// pages are written.
constexpr uint16_t kScreenStateOffset = 0x0000;
constexpr uint16_t kIoBufferOffset = 0x0010;
constexpr uint16_t kIoBufferBytes = 0x8000;
constexpr uint16_t kOutBufferOffset = kIoBufferOffset + kIoBufferBytes;
constexpr uint16_t kOutBufferBytes = 0x4000;
constexpr uint32_t kImageBytes = kOutBufferOffset + kOutBufferBytes + pc::Machine::kTransferBytes;

constexpr int kDiskFullNumber = 61;

std::string trim(std::string_view s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(" \t");
  return std::string(s.substr(b, e - b + 1));
}

std::string number_text(long n) { return " " + std::to_string(n) + " "; }

// The input text, read through DOS into the I/O buffer.
class DosSource : public ByteSource {
 public:
  DosSource(pc::Machine& m, uint16_t handle, pc::FarPtr buf) : m_(m), handle_(handle), buf_(buf) {}
  int read(uint8_t* out, int cap) override {
    int got = fetch(cap);
    if (got > 0) m_.mem.read_block(buf_, out, size_t(got));
    return got;
  }
  // The buffer lies whole in simulated memory, with the output buffer after
  // it to read ahead into.
  int read_in_place(uint8_t* out, int cap, const uint8_t*& data) override {
    int got = fetch(cap);
    if (got <= 0) return got;
    if (buf_.linear() + uint32_t(got) + kPieceReadAhead <= pc::Memory::kSize) {
      data = m_.mem.raw() + buf_.linear();
    } else {
      m_.mem.read_block(buf_, out, size_t(got));
      data = out;
    }
    return got;
  }

 private:
  int fetch(int cap) {
    uint16_t want = uint16_t(std::min<int>(cap, kIoBufferBytes));
    uint16_t got = 0;
    uint16_t err = pc::dos::read(m_, handle_, buf_, want, got);
    return err != 0 ? -int(err) : got;
  }

  pc::Machine& m_;
  uint16_t handle_;
  pc::FarPtr buf_;
};

// The document program, written through DOS from the I/O buffer.
class DosSink : public ByteSink {
 public:
  DosSink(pc::Machine& m, uint16_t handle, pc::FarPtr buf) : m_(m), handle_(handle), buf_(buf) {}
  int write(const uint8_t* data, int n) override {
    // Page blocks are put together in the buffer itself.
    const auto own = reinterpret_cast<uintptr_t>(m_.mem.raw() + buf_.linear());
    const auto at = reinterpret_cast<uintptr_t>(data);
    if (at >= own && at + uintptr_t(n) <= own + kOutBufferBytes) {
      uint16_t put = 0;
      uint16_t err = pc::dos::write(m_, handle_, buf_ + uint16_t(at - own), uint16_t(n), put);
      return err != 0 ? -int(err) : put;
    }
    int done = 0;
    while (done < n) {
      uint16_t chunk = uint16_t(std::min<int>(n - done, kOutBufferBytes));
      m_.mem.write_block(buf_, data + done, chunk);
      uint16_t put = 0;
      uint16_t err = pc::dos::write(m_, handle_, buf_, chunk, put);
      if (err != 0) return -int(err);
      done += put;
      if (put < chunk) break;
    }
    return done;
  }
  uint8_t* block_buffer(int size) override {
    bool fits = size <= kOutBufferBytes && buf_.linear() + uint32_t(size) <= pc::Memory::kSize;
    return fits ? m_.mem.raw() + buf_.linear() : nullptr;
  }

 private:
  pc::Machine& m_;
  uint16_t handle_;
  pc::FarPtr buf_;
};

// What a name on the command line (or the settings file's name) turned out
// to be.
struct FileLook {
  bool exists = false;
  bool readable = false;
  bool settings = false;  // see is_settings_file
  bool program = false;   // see is_program_file
  uint16_t error = 0;     // when it could not be read
  int host_errno = 0;
};

std::string upper_base(std::string name) {
  const size_t sep = name.find_last_of("\\/:");
  for (size_t i = sep == std::string::npos ? 0 : sep + 1; i < name.size(); ++i)
    if (name[i] >= 'a' && name[i] <= 'z') name[i] = char(name[i] - 'a' + 'A');
  return name;
}

// A bare name means the current directory: the data-file search path is
// for files to read, never for one to replace.
std::string here(const std::string& name) {
  return name.find_first_of("\\/:") == std::string::npos ? ".\\" + name : name;
}

class Run {
 public:
  Run(pc::Machine& m, const pc::Process& p)
      : m_(m),
        screen_(m, pc::FarPtr(p.image_seg, kScreenStateOffset)),
        io_(p.image_seg, kIoBufferOffset),
        out_(p.image_seg, kOutBufferOffset),
        forms_(m, screen_, io_) {}

  int main();

 private:
  void print(std::string_view s) { pc::dos::print(m_, s); }
  // One line on standard error: the file and what went wrong.
  void complain(const std::string& file, const std::string& what) {
    pc::dos::print(m_, "qmbuild: " + file + ": " + what + "\n", pc::dos::kStderr);
  }
  std::string reason(uint16_t dos_error) const;
  bool is_device(uint16_t handle);
  FileLook look_at(const std::string& file);
  int generate(uint16_t input, uint16_t exe);
  int fail_file(int number);
  int fail_create(const std::string& file, uint16_t err);
  bool load_settings(const std::string& file);
  void take_text(const std::string& text);
  bool check_batch_settings(const std::string& file);
  int copy_stub(uint16_t& exe);
  uint16_t create_temporary(const std::string& target, std::string& temp, uint16_t& handle);
  void save_settings(const std::string& file);
  uint16_t write_settings(uint16_t old, uint16_t temp);
  void read_as_utf8_if_it_is(uint16_t input, const std::string& name);
  void drop_temporary();

  pc::Machine& m_;
  screen::Screen screen_;
  pc::FarPtr io_;
  pc::FarPtr out_;
  // The form's context; its scratch area is the I/O buffer, unused while
  // the form is up.
  forms::Context forms_;
  Settings settings_;
  bool cp437_ = false;
  bool utf8_ = false;
  std::string text_path_;   // a text named on the command line
  std::string text_field_;  // what InputFileName got of it
  std::string exe_name_;
  std::string exe_temp_;    // the document program while it is written
  int progress_row_ = 1;
  int progress_column_ = 1;
  uint32_t stub_size_ = 0;
};

bool Run::is_device(uint16_t handle) {
  pc::Regs r;
  r.ax = 0x4400;
  r.bx = handle;
  m_.interrupt(0x21, r);
  return !r.carry() && (r.dx & 0x80) != 0;
}

std::string Run::reason(uint16_t dos_error) const {
  if (const int e = pc::dos::last_host_error(m_); e != 0) return std::strerror(e);
  switch (dos_error) {
    case pc::doserr::kFileNotFound:
    case pc::doserr::kPathNotFound: return std::strerror(ENOENT);
    case pc::doserr::kTooManyOpen: return std::strerror(EMFILE);
    case pc::doserr::kAccessDenied: return std::strerror(EACCES);
    case pc::doserr::kInvalidDrive: return "no such drive";
    case pc::doserr::kWriteProtect: return std::strerror(EROFS);
    case kDiskFullNumber: return std::strerror(ENOSPC);
    case pc::doserr::kWriteFault:
    case pc::doserr::kReadFault:
    case pc::doserr::kGeneralFailure:
    case pc::doserr::kFailOnInt24: return std::strerror(EIO);
    default: return "DOS error " + std::to_string(dos_error);
  }
}

FileLook Run::look_at(const std::string& file) {
  FileLook look;
  uint16_t h = 0;
  uint16_t err = pc::dos::open(m_, file, pc::dos::kRead, h);
  if (err == pc::doserr::kFileNotFound || err == pc::doserr::kPathNotFound) return look;
  look.exists = true;
  if (err != 0) {
    look.error = err;
    look.host_errno = pc::dos::last_host_error(m_);
    return look;
  }
  uint16_t got = 0;
  err = pc::dos::read(m_, h, io_, layout::kFileSize, got);
  uint32_t size = 0;
  if (err == 0) err = pc::dos::seek(m_, h, pc::dos::kFromEnd, 0, size);
  if (err != 0) {
    // A device or pipe: what could be read decides.
    size = got;
  }
  pc::dos::close(m_, h);
  look.readable = true;
  uint8_t head[layout::kFileSize];
  m_.mem.read_block(io_, head, got);
  look.settings = is_settings_file(head, got, size);
  look.program = is_program_file(head, got);
  return look;
}

int Run::fail_file(int number) {
  drop_temporary();
  screen_.beep();
  print("\r\n");
  print("ERROR:" + number_text(number) + " writing EXE file\r\n");
  return kExitFileError;
}

int Run::fail_create(const std::string& file, uint16_t err) {
  complain(file, reason(err));
  drop_temporary();
  screen_.beep();
  print("Error creating EXE file.\r\n");
  return kExitCreateFailed;
}

void Run::drop_temporary() {
  if (exe_temp_.empty()) return;
  pc::dos::remove(m_, exe_temp_);
  exe_temp_.clear();
}

bool Run::load_settings(const std::string& file) {
  uint16_t h = 0;
  if (pc::dos::open(m_, file, pc::dos::kRead, h) != 0) return false;
  // A short file fills only what it holds.
  uint16_t got = 0;
  pc::dos::read(m_, h, io_, layout::kFileSize, got);
  pc::dos::close(m_, h);
  uint8_t data[layout::kFileSize];
  m_.mem.read_block(io_, data, got);
  settings_.load(data, got);
  return true;
}

// A text named on the command line is built as if the settings named it,
// and STORY.TXT became STORY.EXE. The field holds what fits of a long name;
// as long as it is left so, the whole name is read.
void Run::take_text(const std::string& text) {
  text_path_ = text;
  text_field_ = text.substr(0, layout::kNameWidth);
  settings_.set_input_file_name(text_field_);
  if (text_field_.size() < text.size()) {
    forms_.long_input_shown = std::string(without_trailing_blanks(text_field_));
    forms_.long_input_path = text;
  }
  const size_t sep = text.find_last_of("\\/:");
  std::string base = sep == std::string::npos ? text : text.substr(sep + 1);
  if (const size_t dot = base.find_last_of('.'); dot != std::string::npos && dot > 0) base.resize(dot);
  // ".EXE" must fit the field: cut inside it, the name would lack it, and a
  // text of that very name would be replaced by its document program.
  if (base.size() > layout::kNameWidth - 4) base.resize(layout::kNameWidth - 4);
  settings_.set_exe_file_name(base);
}

// Values a settings file can hold but the form could never write would make
// nonsense pages (or none); a batch run refuses them and says which.
bool Run::check_batch_settings(const std::string& file) {
  bool ok = true;
  for (const RangeProblem& p : check_ranges(settings_)) {
    complain(file, p.message);
    ok = false;
  }
  if (without_trailing_blanks(settings_.input_file_name()).empty()) {
    complain(file, "InputFileName is blank; no text file to read (name one: qmbuild story.txt /B)");
    ok = false;
  }
  if (without_trailing_blanks(settings_.exe_file_name()).empty()) {
    complain(file, "ExeFileName is blank; no document program to write");
    ok = false;
  }
  return ok;
}

// A new file beside the target, under a name no file has: the target's own
// name hidden and numbered.
uint16_t Run::create_temporary(const std::string& target, std::string& temp, uint16_t& handle) {
  const size_t sep = target.find_last_of("\\/:");
  const std::string dir = sep == std::string::npos ? std::string() : target.substr(0, sep + 1);
  const std::string base = sep == std::string::npos ? target : target.substr(sep + 1);
  uint16_t err = 0;
  for (int n = 0; n < 100; ++n) {
    temp = dir + "." + base + "." + std::to_string(n);
    err = pc::dos::create_new(m_, here(temp), handle);
    if (err != pc::doserr::kFileExists) return err;
  }
  return err;
}

// The record and names, then whatever the old file held past them.
uint16_t Run::write_settings(uint16_t old, uint16_t temp) {
  m_.mem.write_block(io_, settings_.bytes, layout::kFileSize);
  uint16_t put = 0;
  uint16_t err = pc::dos::write(m_, temp, io_, layout::kFileSize, put);
  if (err == 0 && put != layout::kFileSize) return kDiskFullNumber;
  if (err != 0 || old == 0) return err;
  uint32_t pos = 0;
  err = pc::dos::seek(m_, old, pc::dos::kFromStart, layout::kFileSize, pos);
  while (err == 0) {
    uint16_t got = 0;
    err = pc::dos::read(m_, old, io_, kIoBufferBytes, got);
    if (err != 0 || got == 0) break;
    err = pc::dos::write(m_, temp, io_, got, put);
    if (err == 0 && put != got) return kDiskFullNumber;
  }
  return err;
}

// Replaced whole: written beside the old file and renamed over it, so that a
// failure leaves the old one as it was. A file that is not a settings file
// is never written as one.
void Run::save_settings(const std::string& file) {
  FileLook look = look_at(file);
  uint16_t err = 0;
  std::string why;
  if (look.exists && look.readable && !look.settings) {
    err = pc::doserr::kAccessDenied;
    why = "not a settings file; left as it is";
  } else if (look.exists && !look.readable) {
    err = look.error;
    why = look.host_errno != 0 ? std::strerror(look.host_errno) : reason(err);
  }
  uint16_t old = 0;
  if (err == 0 && look.exists) {
    err = pc::dos::open(m_, file, pc::dos::kRead, old);
    if (err != 0) why = reason(err);
  }
  std::string temp;
  uint16_t h = 0;
  if (err == 0) {
    err = create_temporary(file, temp, h);
    if (err != 0) {
      why = reason(err);
      temp.clear();
    }
  }
  if (err == 0) {
    err = write_settings(old, h);
    if (err == 0) err = pc::dos::commit(m_, h);
    if (err != 0) why = reason(err);
    uint16_t closed = pc::dos::close(m_, h);
    if (err == 0 && closed != 0) err = closed, why = reason(closed);
  }
  if (old != 0) pc::dos::close(m_, old);
  if (err == 0) {
    err = pc::dos::rename(m_, here(temp), here(file));
    if (err != 0) why = reason(err);
  }
  if (err == 0) return;
  if (!temp.empty()) pc::dos::remove(m_, here(temp));
  // The document program is still made; only next run's defaults are lost.
  complain(file, why);
  print("Cannot save the settings in " + file + " (error " + std::to_string(err) + ").\r\n");
}

// Copies QMVUE.OVL to the start of the document program, a temporary file
// beside the old one until it is complete. The copy goes through the I/O
// buffer piece by piece, so that the stub may be larger than DOS memory; only
// a stub no DOS disk could hold (2 GB or more) is refused. Returns an exit
// code, kExitOk with the document program open in exe.
int Run::copy_stub(uint16_t& exe) {
  constexpr uint32_t kLargestStub = 0x7FFFFFFF;
  // The stub is looked for like any data file (DOS's APPEND path included).
  pc::FarPtr dta = pc::dos::get_dta(m_);
  if (pc::dos::find_first(m_, kStubFile, 0) != 0) {
    print(std::string("Can't find ") + kStubFile + "\r\n");
    complain(kStubFile, "not found in the current directory nor in the installation's data directories");
    return kExitNoStub;
  }
  const uint32_t stub_size = m_.mem.read32(dta + 0x1A);
  if (stub_size > kLargestStub) {
    print(std::string(kStubFile) + " is too large to load.\r\n");
    complain(kStubFile, "too large to load");
    return kExitNoStub;
  }
  uint16_t h = 0;
  if (uint16_t err = pc::dos::open(m_, kStubFile, pc::dos::kRead, h); err != 0) {
    print(std::string("Can't find ") + kStubFile + "\r\n");
    complain(kStubFile, reason(err));
    return kExitNoStub;
  }

  // The old document program stays until the new one is complete; one that
  // could not be replaced is refused now, before anything is made.
  uint16_t check = 0;
  uint16_t err = pc::dos::open(m_, here(exe_name_), pc::dos::kWrite, check);
  if (err == 0) {
    const bool device = is_device(check);
    pc::dos::close(m_, check);
    // A DOS device is never a document program.
    if (device) {
      pc::dos::close(m_, h);
      complain(exe_name_, "a device, not a file");
      drop_temporary();
      screen_.beep();
      print("Error creating EXE file.\r\n");
      return kExitCreateFailed;
    }
  } else if (err == pc::doserr::kFileNotFound) {
    err = 0;
  }
  if (err == 0) err = create_temporary(exe_name_, exe_temp_, exe);
  if (err != 0) {
    // The reason first: closing the stub would clear the host's error.
    exe_temp_.clear();
    const int code = fail_create(exe_name_, err);
    pc::dos::close(m_, h);
    return code;
  }
  uint16_t read_err = 0;
  for (uint32_t done = 0; done < stub_size;) {
    const uint16_t want = uint16_t(std::min<uint32_t>(stub_size - done, kIoBufferBytes));
    uint16_t got = 0, put = 0;
    read_err = pc::dos::read(m_, h, io_, want, got);
    if (read_err == 0 && got == 0) read_err = pc::doserr::kReadFault;
    if (read_err != 0) break;
    err = pc::dos::write(m_, exe, io_, got, put);
    if (err == 0 && put != got) err = kDiskFullNumber;
    if (err != 0) break;
    done += got;
  }
  if (read_err != 0 || err != 0) {
    // A document program without its whole stub would not start. The reason
    // is taken before the closes clear the host's error.
    int code = kExitNoStub;
    if (err != 0) {
      code = fail_create(exe_name_, err);
    } else {
      complain(kStubFile, reason(read_err));
      drop_temporary();
      print(std::string("Can't read ") + kStubFile + "\r\n");
    }
    pc::dos::close(m_, h);
    pc::dos::close(m_, exe);
    return code;
  }
  pc::dos::close(m_, h);
  stub_size_ = stub_size;
  return kExitOk;
}

// A text that is valid UTF-8 with a multi-byte character is converted; the
// lines with characters code page 437 lacks are named first. Only a file
// that can be read again from its start is looked at.
void Run::read_as_utf8_if_it_is(uint16_t input, const std::string& name) {
  // Devices and pipes cannot be read twice; they give no size either.
  uint32_t size = 0, pos = 0;
  if (cp437_ || is_device(input) || pc::dos::seek(m_, input, pc::dos::kFromEnd, 0, size) != 0 || size == 0 ||
      pc::dos::seek(m_, input, pc::dos::kFromStart, 0, pos) != 0)
    return;
  Utf8Scan scan;
  int64_t total = 0;
  // The buffer lies whole in simulated memory: looked through where it is.
  static_assert(kIoBufferOffset + kIoBufferBytes <= 0x10000);
  while (!scan.settled() && total < std::min<int64_t>(size, kMaxInputBytes)) {
    uint16_t got = 0;
    if (pc::dos::read(m_, input, io_, kIoBufferBytes, got) != 0 || got == 0) break;
    if (io_.linear() + got <= pc::Memory::kSize) {
      scan.feed(m_.mem.raw() + io_.linear(), got);
    } else {
      std::vector<uint8_t> chunk(got);
      m_.mem.read_block(io_, chunk.data(), got);
      scan.feed(chunk.data(), got);
    }
    total += got;
  }
  if (pc::dos::seek(m_, input, pc::dos::kFromStart, 0, pos) != 0) return;
  if (scan.is_utf8() && !scan.unmapped().empty() && scan.uncounted_bytes() > 0) {
    // The scan left the lines before the first listed character uncounted.
    int64_t ends = 0;
    bool after_cr = false;
    for (int64_t left = scan.uncounted_bytes(); left > 0;) {
      uint16_t got = 0;
      const uint16_t want = uint16_t(std::min<int64_t>(left, kIoBufferBytes));
      if (pc::dos::read(m_, input, io_, want, got) != 0 || got == 0) break;
      std::vector<uint8_t> chunk(got);
      m_.mem.read_block(io_, chunk.data(), got);
      ends += count_line_ends(chunk.data(), got, after_cr);
      left -= got;
    }
    scan.add_lines(ends);
    if (pc::dos::seek(m_, input, pc::dos::kFromStart, 0, pos) != 0) return;
  }
  utf8_ = scan.is_utf8();
  if (!utf8_) return;
  for (const Utf8Scan::Unmapped& u : scan.unmapped())
    complain(name + ":" + std::to_string(u.line),
             "not in code page 437, shown as \"" + std::string(1, char(kSubstitute)) + "\": " + u.chars);
  if (scan.unlisted_lines() > 0)
    complain(name, std::to_string(scan.unlisted_lines()) + " more lines with characters not in code page 437");
}

int Run::main() {
  settings_.set_defaults();
  forms_.edit.bottom_line = screen_.detect_adapter() >= 3 ? 7 : 12;
  forms_.edit.insert_mode = false;
  forms::toggle_insert_mode(forms_);
  print(std::string(kBanner) + "\r\n");
  const int banner_row = screen_.cursor_row();

  CommandLine cl = parse_command_line(pc::dos::command_tail(m_));
  cp437_ = cl.cp437;
  std::string settings_file = cl.settings_file;
  FileLook look = look_at(settings_file);
  bool loaded = false;
  if (cl.named && look.program) {
    // A document program named by mistake would be read as a text and then
    // replaced by what was made of it.
    complain(settings_file, "a program, neither a text nor a settings file");
    return kExitNoSettings;
  }
  if (cl.named && look.readable && !look.settings) {
    // A text: settings from QUILLM.CNF when there is one.
    settings_file = kDefaultSettingsFile;
    if (FileLook cnf = look_at(settings_file); cnf.readable && cnf.settings) {
      load_settings(settings_file);
    } else if (cnf.readable) {
      complain(settings_file, "not a settings file; not read");
    }
    take_text(cl.settings_file);
    loaded = true;
  } else if (look.readable && look.settings) {
    loaded = load_settings(settings_file);
  } else if (look.readable) {
    complain(settings_file, "not a settings file; not read");
  } else if (look.exists) {
    complain(settings_file, look.host_errno != 0 ? std::strerror(look.host_errno) : reason(look.error));
  }
  if (cl.batch && !loaded) {
    if (!look.exists) {
      complain(settings_file, std::string(std::strerror(ENOENT)) +
                                  "; make settings with qmcnf, or build a text directly: qmbuild story.txt /B");
    }
    return kExitNoSettings;
  }
  settings_.empty_bookmarks();

  if (!cl.batch) {
    // With nothing to bring keys (no terminal, no script) the form would
    // wait for ever.
    if (m_.driver() == nullptr) {
      print("The form needs a terminal; run QMBUILD /B for a batch run.\r\n");
      return kExitNoForm;
    }
    const forms::FormChoice choice = forms::main_form(forms_, settings_);
    screen_.set_cursor(screen::CursorArgs{.row = banner_row, .column = 1, .visible = 1});
    if (choice == forms::FormChoice::quit) return kExitOk;
    save_settings(settings_file);
  } else if (!check_batch_settings(settings_file)) {
    return kExitNoSettings;
  }

  std::string input_name(without_trailing_blanks(settings_.input_file_name()));
  if (!text_path_.empty() && input_name == without_trailing_blanks(text_field_)) input_name = text_path_;

  ExeNames names = derive_exe_names(settings_.exe_file_name());
  settings_.set_exe_file_name(names.exe_file_name);
  settings_.set_exe_base_name(names.exe_base_name);
  exe_name_ = std::string(without_trailing_blanks(names.exe_file_name));

  // The document program is renamed over its target at the end: were that
  // the text itself (NOTES.EXE built from notes.exe), the text would be lost.
  std::string text_full, exe_full;
  if (pc::dos::true_name(m_, input_name, text_full) == 0 && pc::dos::true_name(m_, exe_name_, exe_full) == 0 &&
      text_full.size() < 127 && text_full == exe_full) {
    complain(exe_name_, "is the text being read; name another document program");
    screen_.beep();
    print("Error creating EXE file.\r\n");
    return kExitCreateFailed;
  }

  uint16_t exe = 0;
  int rc = copy_stub(exe);
  if (rc != kExitOk) return rc;

  uint16_t input = 0;
  const uint16_t open_err = pc::dos::open(m_, input_name, pc::dos::kRead, input);
  if (open_err == 0) {
    read_as_utf8_if_it_is(input, input_name);
  } else {
    complain(input_name, reason(open_err));
  }

  print("\r\nProcessing Page:");
  progress_row_ = screen_.cursor_row();
  progress_column_ = screen_.cursor_column();

  if (open_err != 0) {
    pc::dos::close(m_, exe);
    return fail_file(error_number(open_err));
  }
  return generate(input, exe);
}

int Run::generate(uint16_t input, uint16_t exe) {
  DosSource source(m_, input, io_);
  Utf8TextSource converted(source);
  DosSink sink(m_, exe, out_);
  GenerateResult result = generate_document(settings_, stub_size_, utf8_ ? static_cast<ByteSource&>(converted) : source,
                                            sink, [&](int page) {
                                              screen_.set_cursor(progress_row_, progress_column_);
                                              print(number_text(page));
                                            });
  pc::dos::close(m_, input);
  // Only a complete document program, on the disk, replaces the old one.
  uint16_t done = result.status == GenerateStatus::ok ? pc::dos::commit(m_, exe) : 0;
  const int commit_errno = pc::dos::last_host_error(m_);
  uint16_t close_out = pc::dos::close(m_, exe);
  if (done == 0) done = close_out;

  switch (result.status) {
    case GenerateStatus::ok:
      if (done != 0) {
        complain(exe_name_, commit_errno != 0 ? std::strerror(commit_errno) : reason(done));
        return fail_file(error_number(done));
      }
      break;
    case GenerateStatus::read_failed:
      complain(std::string(without_trailing_blanks(settings_.input_file_name())), reason(uint16_t(result.error)));
      return fail_file(error_number(uint16_t(result.error)));
    case GenerateStatus::write_failed:
      complain(exe_name_, reason(uint16_t(result.error)));
      return fail_file(error_number(uint16_t(result.error)));
    case GenerateStatus::short_write:
      complain(exe_name_, std::strerror(ENOSPC));
      return fail_file(kDiskFullNumber);
    case GenerateStatus::too_many_pages:
      drop_temporary();
      screen_.beep();
      print("\r\n");
      print("ERROR: the text needs more than " + std::to_string(kMaxTextPages) +
            " pages; no document program was made.\r\n");
      return kExitFileError;
    case GenerateStatus::text_too_long:
      drop_temporary();
      screen_.beep();
      print("\r\n");
      print("ERROR: the text goes on past " + std::to_string(kMaxInputBytes >> 20) +
            " MB; no document program was made.\r\n");
      complain(std::string(without_trailing_blanks(settings_.input_file_name())),
               "longer than " + std::to_string(kMaxInputBytes >> 20) + " MB (a device that never ends?)");
      return kExitFileError;
  }

  if (uint16_t err = pc::dos::rename(m_, here(exe_temp_), here(exe_name_)); err != 0) {
    return fail_create(exe_name_, err);
  }
  exe_temp_.clear();

  screen_.set_cursor(progress_row_, progress_column_ - 5);
  print("Completed.\r\n");
  // The console shows code page 437; a name typed in UTF-8 is shown as typed.
  print(builder::field_to_cp437(exe_name_) + " sucessfully created.\r\n");
  print("\r\n");
  return kExitOk;
}

}  // namespace

namespace {
// Blanks out the first switch in the tail that ends it or is followed by a
// blank or another switch. Paths such as ./BUILD/X.CNF are full of "/B".
bool take_switch(std::string& upper, std::string& typed, std::string_view sw) {
  for (size_t at = upper.find(sw); at != std::string::npos; at = upper.find(sw, at + 1)) {
    const size_t next = at + sw.size();
    if (next == upper.size() || upper[next] == ' ' || upper[next] == '\t' || upper[next] == '/') {
      upper.replace(at, sw.size(), sw.size(), ' ');
      typed.replace(at, sw.size(), sw.size(), ' ');
      return true;
    }
  }
  return false;
}
}  // namespace

CommandLine parse_command_line(std::string tail) {
  std::string upper = tail;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  CommandLine cl;
  cl.batch = take_switch(upper, tail, "/B");
  cl.cp437 = take_switch(upper, tail, "/CP437");
  cl.settings_file = upper_base(trim(tail));
  cl.named = !cl.settings_file.empty();
  if (!cl.named) cl.settings_file = kDefaultSettingsFile;
  return cl;
}

ExeNames derive_exe_names(const std::string& typed) {
  std::string name(without_trailing_blanks(typed));
  const size_t sep = name.find_last_of("\\/:");
  const size_t start = sep == std::string::npos ? 0 : sep + 1;
  if (size_t dot = name.find('.', start); dot != std::string::npos) name.resize(dot);
  name = upper_base(std::string(without_trailing_blanks(name))) + ".EXE";
  if (name.size() > layout::kNameWidth) name.resize(layout::kNameWidth);
  const size_t cut = name.find_last_of("\\/");
  std::string base = cut == std::string::npos ? name : name.substr(cut + 1);
  if (base.size() > layout::kExeBaseNameWidth) base.resize(layout::kExeBaseNameWidth);
  return ExeNames{name, base};
}

int error_number(uint16_t dos_error) {
  switch (dos_error) {
    case 1: return 54;
    case 2: return 53;
    case 3: return 76;
    case 4: return 67;
    case 5: return 75;
    case 6: return 52;
    case 15: return 68;
    default: return dos_error;
  }
}

uint32_t BuildProgram::image_bytes() const { return kImageBytes; }

int BuildProgram::main(pc::Machine& m, const pc::Process& p) {
  Run run(m, p);
  return run.main();
}

}  // namespace qmbuild
