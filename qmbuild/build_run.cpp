#include "qmbuild/build_run.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>

#include "builder/generator.h"
#include "builder/settings.h"
#include "forms/context.h"
#include "forms/field_editor.h"
#include "forms/main_form.h"
#include "pc/dos_api.h"
#include "pc/file_backend.h"
#include "pc/machine.h"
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
  int generate(uint16_t input, uint16_t exe);
  int fail_file(int number);
  bool load_settings(const std::string& file);
  bool check_batch_settings(const std::string& file);
  int copy_stub(uint16_t& exe);
  void save_settings(const std::string& file);

  pc::Machine& m_;
  screen::Screen screen_;
  pc::FarPtr io_;
  pc::FarPtr out_;
  // The form's context; its scratch area is the I/O buffer, unused while
  // the form is up.
  forms::Context forms_;
  Settings settings_;
  bool linux_text_ = false;
  int progress_row_ = 1;
  int progress_column_ = 1;
  uint32_t stub_size_ = 0;
};

int Run::fail_file(int number) {
  screen_.beep();
  print("\r\n");
  print("ERROR:" + number_text(number) + " writing EXE file\r\n");
  return kExitFileError;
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

// Values a settings file can hold but the form could never write would make
// nonsense pages (or none); a batch run refuses them and says which.
bool Run::check_batch_settings(const std::string& file) {
  bool ok = true;
  for (const RangeProblem& p : check_ranges(settings_)) {
    print(file + ": " + p.message + "\r\n");
    ok = false;
  }
  if (without_trailing_blanks(settings_.input_file_name()).empty()) {
    print(file + ": InputFileName is blank; no text file to read.\r\n");
    ok = false;
  }
  if (without_trailing_blanks(settings_.exe_file_name()).empty()) {
    print(file + ": ExeFileName is blank; no document program to write.\r\n");
    ok = false;
  }
  return ok;
}

// Written over the file from its first byte; a longer file keeps the rest.
void Run::save_settings(const std::string& file) {
  uint16_t h = 0;
  uint16_t err = pc::dos::open(m_, file, pc::dos::kReadWrite, h);
  if (err == pc::doserr::kFileNotFound) err = pc::dos::create(m_, file, h);
  uint16_t put = 0;
  if (err == 0) {
    m_.mem.write_block(io_, settings_.bytes, layout::kFileSize);
    err = pc::dos::write(m_, h, io_, layout::kFileSize, put);
    uint16_t closed = pc::dos::close(m_, h);
    if (err == 0 && put != layout::kFileSize) err = kDiskFullNumber;
    if (err == 0) err = closed;
  }
  // The document program is still made; only next run's defaults are lost.
  if (err != 0) print("Cannot save the settings in " + file + " (error " + std::to_string(err) + ").\r\n");
}

// Copies QMVUE.OVL to the start of the document program, through the I/O
// buffer piece by piece, so that the stub may be larger than DOS memory.
// Only a stub no DOS disk could hold (2 GB or more) is refused. Returns an
// exit code, kExitOk with the document program open in exe.
int Run::copy_stub(uint16_t& exe) {
  constexpr uint32_t kLargestStub = 0x7FFFFFFF;
  // The stub is looked for like any data file (DOS's APPEND path included).
  pc::FarPtr dta = pc::dos::get_dta(m_);
  if (pc::dos::find_first(m_, kStubFile, 0) != 0) {
    print(std::string("Can't find ") + kStubFile + "\r\n");
    return kExitNoStub;
  }
  const uint32_t stub_size = m_.mem.read32(dta + 0x1A);
  if (stub_size > kLargestStub) {
    print(std::string(kStubFile) + " is too large to load.\r\n");
    return kExitNoStub;
  }
  uint16_t h = 0;
  if (pc::dos::open(m_, kStubFile, pc::dos::kRead, h) != 0) {
    print(std::string("Can't find ") + kStubFile + "\r\n");
    return kExitNoStub;
  }

  std::string exe_name(without_trailing_blanks(settings_.exe_file_name()));
  // Deleting looks only in the current directory, where the new file goes.
  uint16_t del = pc::dos::remove(m_, exe_name);
  if ((del != 0 && del != pc::doserr::kFileNotFound) || pc::dos::create(m_, exe_name, exe) != 0) {
    pc::dos::close(m_, h);
    screen_.beep();
    print("Error creating EXE file.\r\n");
    return kExitCreateFailed;
  }
  bool read_ok = true, write_ok = true;
  for (uint32_t done = 0; done < stub_size;) {
    const uint16_t want = uint16_t(std::min<uint32_t>(stub_size - done, kIoBufferBytes));
    uint16_t got = 0, put = 0;
    if (pc::dos::read(m_, h, io_, want, got) != 0 || got == 0) {
      read_ok = false;
      break;
    }
    if (pc::dos::write(m_, exe, io_, got, put) != 0 || put != got) {
      write_ok = false;
      break;
    }
    done += got;
  }
  pc::dos::close(m_, h);
  if (!read_ok || !write_ok) {
    // A document program without its whole stub would not start.
    pc::dos::close(m_, exe);
    pc::dos::remove(m_, exe_name);
    if (!read_ok) {
      print(std::string("Can't read ") + kStubFile + "\r\n");
      return kExitNoStub;
    }
    screen_.beep();
    print("Error creating EXE file.\r\n");
    return kExitCreateFailed;
  }
  stub_size_ = stub_size;
  return kExitOk;
}

int Run::main() {
  settings_.set_defaults();
  forms_.edit.bottom_line = screen_.detect_adapter() >= 3 ? 7 : 12;
  forms_.edit.insert_mode = false;
  forms::toggle_insert_mode(forms_);
  print(std::string(kBanner) + "\r\n");
  const int banner_row = screen_.cursor_row();

  CommandLine cl = parse_command_line(pc::dos::command_tail(m_));
  bool loaded = load_settings(cl.settings_file);
  if (cl.batch && !loaded) return kExitNoSettings;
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
    save_settings(cl.settings_file);
  } else if (!check_batch_settings(cl.settings_file)) {
    return kExitNoSettings;
  }

  ExeNames names = derive_exe_names(settings_.exe_file_name());
  settings_.set_exe_file_name(names.exe_file_name);
  settings_.set_exe_base_name(names.exe_base_name);

  uint16_t exe = 0;
  int rc = copy_stub(exe);
  if (rc != kExitOk) return rc;

  print("\r\nProcessing Page:");
  progress_row_ = screen_.cursor_row();
  progress_column_ = screen_.cursor_column();

  uint16_t input = 0;
  std::string input_name(without_trailing_blanks(settings_.input_file_name()));
  if (uint16_t err = pc::dos::open(m_, input_name, pc::dos::kRead, input); err != 0) {
    pc::dos::close(m_, exe);
    return fail_file(error_number(err));
  }

  rc = generate(input, exe);
  if (linux_text_) {
    // Each LF stays an ordinary character, as DOS reads the text; say why
    // the document then looks like one long line.
    pc::dos::print(m_, "Warning: " + input_name +
                           " has Linux line ends (LF without CR), so its lines run together.\r\n"
                           "Convert it to DOS line ends first, e.g. with unix2dos or sed 's/$/\\r/'.\r\n",
                   pc::dos::kStderr);
  }
  return rc;
}

int Run::generate(uint16_t input, uint16_t exe) {
  DosSource source(m_, input, io_);
  DosSink sink(m_, exe, out_);
  GenerateResult result = generate_document(settings_, stub_size_, source, sink, [&](int page) {
    screen_.set_cursor(progress_row_, progress_column_);
    print(number_text(page));
  });
  // Only the document program's close can lose data.
  pc::dos::close(m_, input);
  uint16_t close_out = pc::dos::close(m_, exe);
  linux_text_ = result.linux_line_ends;

  switch (result.status) {
    case GenerateStatus::ok:
      if (close_out != 0) return fail_file(error_number(close_out));
      break;
    case GenerateStatus::read_failed:
    case GenerateStatus::write_failed:
      return fail_file(error_number(uint16_t(result.error)));
    case GenerateStatus::short_write:
      return fail_file(kDiskFullNumber);
    case GenerateStatus::too_many_pages:
      screen_.beep();
      print("\r\n");
      print("ERROR: the text needs more than " + std::to_string(kMaxTextPages) +
            " pages; the document program is incomplete.\r\n");
      return kExitFileError;
  }

  screen_.set_cursor(progress_row_, progress_column_ - 5);
  print("Completed.\r\n");
  print(std::string(without_trailing_blanks(settings_.exe_file_name())) + " sucessfully created.\r\n");
  print("\r\n");
  return kExitOk;
}

}  // namespace

CommandLine parse_command_line(std::string tail) {
  size_t start = tail.find_first_not_of(" \t");
  tail = start == std::string::npos ? std::string() : tail.substr(start);
  for (char& c : tail)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  CommandLine cl;
  // Paths such as ./BUILD/X.CNF are full of "/B": the switch is a "/B" that
  // ends the tail or is followed by a blank or another switch.
  for (size_t at = tail.find("/B"); at != std::string::npos; at = tail.find("/B", at + 1)) {
    const size_t next = at + 2;
    if (next == tail.size() || tail[next] == ' ' || tail[next] == '\t' || tail[next] == '/') {
      cl.batch = true;
      tail.replace(at, 2, "  ");
      break;
    }
  }
  cl.settings_file = trim(tail);
  if (cl.settings_file.empty()) cl.settings_file = kDefaultSettingsFile;
  return cl;
}

ExeNames derive_exe_names(const std::string& typed) {
  std::string name = typed;
  size_t dot = name.find('.');
  if (dot != std::string::npos) name.resize(dot);
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  name = std::string(without_trailing_blanks(name)) + ".EXE";
  if (name.size() > layout::kNameWidth) name.resize(layout::kNameWidth);
  size_t sep = name.find_last_of("\\/");
  std::string base = sep == std::string::npos ? name : name.substr(sep + 1);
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
