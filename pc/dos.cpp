#include "pc/dos.h"

#include "pc/bios.h"
#include "pc/dos_fcb.h"
#include "pc/layout.h"
#include "pc/machine.h"

namespace pc {

namespace dd = layout::dosdata;

namespace {
// InDOS is raised for the length of every INT 21h call and lowered again
// however the call ends.
class InDosGuard {
 public:
  explicit InDosGuard(Memory& mem) : mem_(mem), at_(layout::kDosDataSeg, dd::kInDos) {
    mem_.write8(at_, uint8_t(mem_.read8(at_) + 1));
  }
  ~InDosGuard() {
    uint8_t v = mem_.read8(at_);
    if (v > 0) mem_.write8(at_, uint8_t(v - 1));
  }

 private:
  Memory& mem_;
  FarPtr at_;
};
}  // namespace

Dos::Dos(Machine& m) : m_(m) {
  Memory& mem = m_.mem;
  // List of lists: the word before it holds the first memory control block.
  mem.write16(FarPtr(layout::kDosDataSeg, dd::kFirstMcbWord), layout::kFirstMcbSeg);
  FarPtr first(layout::kFirstMcbSeg, 0);
  mem.write8(first + layout::mcb::kType, layout::mcb::kLast);
  mem.write16(first + layout::mcb::kOwner, 0);
  mem.write16(first + layout::mcb::kSize, uint16_t(layout::kMemTopSeg - layout::kFirstMcbSeg - 1));

  // The console device, shared by the standard handles.
  sft_.push_back(SftEntry{true, true, -1, 0, "CON"});

  if (m_.config().dos_major < 3 || (m_.config().dos_major == 3 && m_.config().dos_minor < 10)) {
    // DOS 2.x: the idle loop's code around INT 28h, which resident programs
    // scan for to find the critical error flag:
    //   CMP byte SS:[crit],0 ; JNE +2 ; INT 28h
    static const uint8_t code[] = {0x36, 0x80, 0x3E, 0x00, 0x00, 0x00, 0x75, 0x02, 0xCD, 0x28};
    FarPtr at(layout::kDosDataSeg, dd::kInt28Pattern);
    mem.write_block(at, code, sizeof code);
    mem.write16(at + 3, dd::kCritErrFlag2);
  }

  m_.set_vector(0x21, m_.add_system_routine("DOS INT 21h", [this](Machine&, Regs& r) { int21(r); }));
  m_.set_vector(0x20, m_.add_system_routine("DOS INT 20h", [this](Machine&, Regs&) { terminate(0); }));
  // The default critical error handler fails the call.
  m_.set_vector(0x24, m_.add_system_routine("DOS INT 24h", [](Machine&, Regs& r) { r.set_al(3); }));
  // Ctrl+C: the default ends the current program, as the command
  // processor's handler does.
  m_.set_vector(0x23, m_.add_system_routine("DOS INT 23h", [this](Machine&, Regs&) {
    if (psp_ != 0) terminate(0);
  }));
  // The console driver notes Ctrl+Break for the next console call.
  m_.set_vector(0x1B, m_.add_system_routine("DOS INT 1Bh", [this](Machine&, Regs&) { break_pending_ = true; }));
  m_.set_vector(0x22, m_.add_system_routine("DOS INT 22h", [](Machine&, Regs&) {}));
  m_.set_vector(0x29, m_.add_system_routine("DOS INT 29h", [this](Machine&, Regs& r) {
    Regs t;
    t.set_ah(0x0E);
    t.set_al(r.al());
    m_.interrupt(0x10, t);
  }));
}

Dos::~Dos() = default;

void Dos::add_program(const std::string& name, ProgramFactory factory) {
  programs_[name] = std::move(factory);
}

FarPtr Dos::indos_address() const { return FarPtr(layout::kDosDataSeg, dd::kInDos); }
FarPtr Dos::critical_error_address() const {
  // Only from DOS 3.10 on is the flag the byte below InDOS; earlier versions
  // are found by the code that tests it before INT 28h.
  bool below_indos = m_.config().dos_major > 3 || (m_.config().dos_major == 3 && m_.config().dos_minor >= 10);
  return FarPtr(layout::kDosDataSeg, below_indos ? dd::kCritErrFlag : dd::kCritErrFlag2);
}
uint8_t Dos::indos() const { return m_.mem.read8(indos_address()); }

uint8_t Dos::critical_error(uint16_t doserror, bool writing, bool can_ignore) {
  Memory& mem = m_.mem;
  FarPtr flag = critical_error_address();
  mem.write8(flag, 1);
  Regs r;
  // AH: bit 0 writing; bits 3-5: fail, retry and ignore allowed; drive C.
  r.set_ah(uint8_t((writing ? 0x01 : 0x00) | 0x18 | (can_ignore ? 0x20 : 0x00)));
  r.set_al(2);
  uint8_t low = 0x0C;  // general failure
  if (doserror == doserr::kWriteProtect) low = 0x00;
  else if (doserror == doserr::kWriteFault) low = 0x0A;
  else if (doserror == doserr::kReadFault) low = 0x0B;
  r.di = low;
  m_.interrupt(0x24, r);
  mem.write8(flag, 0);
  uint8_t action = r.al();
  if (action > kFail || (action == kIgnore && !can_ignore)) action = kFail;
  return action;
}

uint16_t Dos::device_call(bool writing, bool can_ignore, const std::function<FileError()>& op) {
  // A handler that answers retry for ever would hang the machine where a
  // real disk would at last come back; here the call fails after so many.
  constexpr int kMaxRetries = 64;
  last_host_errno_ = 0;
  for (int tries = 0;; ++tries) {
    FileError e = op();
    if (e.ok()) return 0;
    last_host_errno_ = e.host_errno;
    if (!e.critical) return e.code;
    const uint8_t action = critical_error(e.code, writing, can_ignore);
    if (action == kIgnore) return 0;
    if (action == kRetry && tries < kMaxRetries) continue;
    // Abort, like fail, leaves the decision to the program.
    return doserr::kFailOnInt24;
  }
}

uint16_t Dos::current_directory(std::string& out) {
  out.clear();
  if (files_ == nullptr) return 0;
  return device_call(false, false, [&] { return files_->current_directory(out); });
}

// --- Ctrl+C and Ctrl+Break -----------------------------------------------

void Dos::raise_break() {
  Regs r;
  m_.interrupt(0x23, r);
}

void Dos::check_break() {
  // Looks at the BIOS buffer directly: the check must not be a place where
  // the program waits.
  Bios& b = m_.bios();
  if (!break_pending_ && (b.buffer_empty() || uint8_t(b.buffer_peek()) != 0x03)) return;
  if (!break_pending_) b.buffer_take();
  break_pending_ = false;
  raise_break();
}

// --- console -------------------------------------------------------------

bool Dos::key_ready() {
  if (pending_scan_ != 0) return true;
  Regs r;
  r.set_ah(0x01);
  struct Check {
    Bios& b;
    explicit Check(Bios& bios) : b(bios) { b.set_console_check(true); }
    ~Check() { b.set_console_check(false); }
  } check(m_.bios());
  m_.interrupt(0x16, r);
  return !r.zero();
}

uint8_t Dos::console_read_raw() {
  if (pending_scan_ != 0) {
    uint8_t s = pending_scan_;
    pending_scan_ = 0;
    return s;
  }
  Regs r;
  r.set_ah(0x00);
  m_.interrupt(0x16, r);
  // An extended key comes as 0, then its scan code on the next read.
  if (r.al() == 0 || r.al() == 0xE0) {
    pending_scan_ = r.ah();
    return 0;
  }
  return r.al();
}

uint8_t Dos::console_wait(bool echo, bool check) {
  for (;;) {
    // DOS idles with interrupts enabled and tells resident programs through
    // INT 28h that they may use DOS now.
    while (!key_ready()) {
      if (check && break_pending_) {
        break_pending_ = false;
        raise_break();
      }
      m_.interrupt(0x28);
      m_.sti();
      m_.wait_point();
    }
    uint8_t c = console_read_raw();
    if (check && (c == 0x03 || break_pending_)) {
      // Ctrl+Break leaves a 0000h key in the buffer; it is no input.
      break_pending_ = false;
      console_write('^');
      console_write('C');
      raise_break();
      continue;
    }
    if (echo && c != 0) console_write(c);
    return c;
  }
}

void Dos::console_write(uint8_t ch) {
  Regs r;
  r.set_ah(0x0E);
  r.set_al(ch);
  m_.interrupt(0x10, r);
}

void Dos::prompt_idle() {
  InDosGuard guard(m_.mem);
  m_.interrupt(0x28);
  m_.sti();
  m_.wait_point(Wait::key);
  while (key_ready()) console_read_raw();
}

void Dos::int21_console(Regs& r) {
  switch (r.ah()) {
    case 0x01:  // keyboard input with echo
      r.set_al(console_wait(true, true));
      break;
    case 0x02:  // display output
      check_break();
      console_write(r.dl());
      break;
    case 0x06:  // direct console I/O
      if (r.dl() == 0xFF) {
        if (key_ready()) {
          r.set_al(console_read_raw());
          r.set_zero(false);
        } else {
          r.set_al(0);
          r.set_zero(true);
        }
      } else {
        console_write(r.dl());
      }
      break;
    case 0x07:  // direct input without echo
      r.set_al(console_wait(false));
      break;
    case 0x08:  // input without echo
      r.set_al(console_wait(false, true));
      break;
    case 0x09: {  // display a '$'-terminated string
      check_break();
      FarPtr p(r.ds, r.dx);
      for (int i = 0; i < 0x10000; ++i) {
        uint8_t c = m_.mem.read8(p + uint16_t(i));
        if (c == '$') break;
        console_write(c);
      }
      break;
    }
    case 0x0B:  // input status
      r.set_al(key_ready() ? 0xFF : 0x00);
      break;
    default:
      break;
  }
}

void Dos::int21(Regs& r) {
  InDosGuard guard(m_.mem);
  const uint8_t ah = r.ah();
  switch (ah) {
    case 0x01: case 0x02: case 0x06: case 0x07: case 0x08: case 0x09: case 0x0B:
      int21_console(r);
      return;
    case 0x0E:  // select drive: only C: exists; AL = number of drives
      r.set_al(3);
      return;
    case 0x19:  // current drive: C:
      r.set_al(2);
      return;
    case 0x1A:  // set DTA
      dta_ = FarPtr(r.ds, r.dx);
      return;
    case 0x25:  // set interrupt vector
      m_.set_vector(r.al(), FarPtr(r.ds, r.dx));
      return;
    case 0x29:  // parse a file name into an FCB
      parse_fcb_name(m_.mem, r);
      return;
    case 0x2F:  // get DTA
      r.es = dta_.seg;
      r.bx = dta_.off;
      return;
    case 0x30:  // version: AL major, AH minor
      r.set_al(m_.config().dos_major);
      r.set_ah(m_.config().dos_minor);
      r.bx = 0;
      r.cx = 0;
      return;
    case 0x33:  // Ctrl+Break checking: always off
      if (r.al() == 0) r.set_dl(0);
      return;
    case 0x34:  // address of the InDOS flag
      r.es = layout::kDosDataSeg;
      r.bx = dd::kInDos;
      return;
    case 0x47: {  // current directory of drive DL into DS:SI (64 bytes)
      std::string dir;
      uint16_t err = (r.dl() == 0 || r.dl() == 3) ? current_directory(dir) : doserr::kInvalidDrive;
      if (!err && dir.size() > 63) err = doserr::kPathNotFound;
      if (!err) m_.mem.write_asciiz(FarPtr(r.ds, r.si), dir);
      r.set_carry(err != 0);
      if (err) r.ax = err;
      else r.ax = 0x0100;
      return;
    }
    case 0x35: {  // get interrupt vector
      FarPtr v = m_.vector(r.al());
      r.es = v.seg;
      r.bx = v.off;
      return;
    }
    case 0x50:  // set PSP
      psp_ = r.bx;
      return;
    case 0x51:
    case 0x62:  // get PSP
      r.bx = psp_;
      return;
    case 0x52:  // list of lists
      r.es = layout::kDosDataSeg;
      r.bx = dd::kListOfLists;
      return;
    case 0x00: case 0x31: case 0x48: case 0x49: case 0x4A: case 0x4B: case 0x4C: case 0x4D:
      int21_process(r);
      return;
    default:
      int21_files(r);
      return;
  }
}

}  // namespace pc
