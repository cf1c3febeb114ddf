// DOS file services: handles, the system file table and the back end.
#include <algorithm>
#include <cctype>

#include "pc/dos.h"
#include "pc/layout.h"
#include "pc/machine.h"

namespace pc {

namespace psp = layout::psp;

namespace {
// A limit on system file table slots, open files shared by all programs; the table grows on demand
// up to it.
constexpr size_t kMaxSft = 40;
// Marks a free entry in a PSP's handle table.
constexpr uint8_t kUnused = 0xFF;
// The DTA of find first/next: 21 reserved bytes (ours: search slot and a
// check word), then attribute, time, date, size and name.
constexpr uint16_t kDtaSearch = 0x00;
constexpr uint16_t kDtaCheck = 0x02;
constexpr uint16_t kDtaAttr = 0x15;
constexpr uint16_t kDtaTime = 0x16;
constexpr uint16_t kDtaDate = 0x18;
constexpr uint16_t kDtaSize = 0x1A;
constexpr uint16_t kDtaName = 0x1E;
// Written beside the search slot in the DTA so find_next can reject a DTA that find_first did not
// fill.
constexpr uint16_t kSearchCheck = 0x5153;
constexpr size_t kMaxSearches = 16;
}  // namespace

// A handle is an index into the current PSP's table, whose byte is the system file table slot. The
// result is -1 with no current PSP, a handle out of range, a free byte, or a slot no longer in
// use.
int Dos::handle_to_sft(uint16_t handle) const {
  if (psp_ == 0 || handle >= psp::kHandleCount) return -1;
  uint8_t idx = m_.mem.read8(FarPtr(psp_, uint16_t(psp::kHandles + handle)));
  if (idx == kUnused || idx >= sft_.size() || !sft_[idx].used) return -1;
  return idx;
}

uint16_t Dos::new_handle(int sft, uint16_t& handle) {
  // The lowest free handle is taken. Each handle adds a reference, so a duplicated handle keeps
  // the file open until its last close.
  for (uint16_t h = 0; h < psp::kHandleCount; ++h) {
    FarPtr slot(psp_, uint16_t(psp::kHandles + h));
    if (m_.mem.read8(slot) == kUnused) {
      m_.mem.write8(slot, uint8_t(sft));
      ++sft_[size_t(sft)].refs;
      handle = h;
      return 0;
    }
  }
  return doserr::kTooManyOpen;
}

uint16_t Dos::open(std::string_view name, uint8_t access, uint16_t& handle) {
  // Device names (CON among them) are the file back end's.
  if (files_ == nullptr) return doserr::kFileNotFound;
  FileBackend::Access a;
  // Only the low three bits choose the mode; the other bits are not looked at, and values 3 to 7
  // are refused.
  switch (access & 0x07) {
    case 0: a = FileBackend::Access::read; break;
    case 1: a = FileBackend::Access::write; break;
    case 2: a = FileBackend::Access::read_write; break;
    default: return doserr::kInvalidAccess;
  }
  return open_with(name, false, [&](int& id) { return files_->open(name, a, id); }, handle);
}

uint16_t Dos::open_with(std::string_view name, bool writing,
                        const std::function<FileError(int&)>& open_file, uint16_t& handle) {
  // The free slot is found before the back end is called, so a full table fails without opening
  // anything.
  size_t slot = 0;
  while (slot < sft_.size() && sft_[slot].used) ++slot;
  if (slot >= kMaxSft) return doserr::kTooManyOpen;
  int id = -1;
  // Ignore is not allowed here, since an open that did nothing would leave no file id.
  uint16_t err = device_call(writing, false, [&] { return open_file(id); });
  if (err != 0) return err;
  if (slot == sft_.size()) sft_.emplace_back();
  // The entry starts with no references; new_handle makes it 1.
  sft_[slot] = SftEntry{true, false, id, 0, std::string(name)};
  err = new_handle(int(slot), handle);
  // With no free handle the file is closed again and the slot freed, so the back end keeps nothing
  // open for it.
  if (err != 0) {
    files_->close(id);
    sft_[slot].used = false;
  }
  return err;
}

uint16_t Dos::create(std::string_view name, uint16_t& handle) {
  if (files_ == nullptr) return doserr::kPathNotFound;
  return open_with(name, true, [&](int& id) { return files_->create(name, id); }, handle);
}

uint16_t Dos::close(uint16_t handle) {
  int s = handle_to_sft(handle);
  if (s < 0) return doserr::kInvalidHandle;
  m_.mem.write8(FarPtr(psp_, uint16_t(psp::kHandles + handle)), kUnused);
  SftEntry& e = sft_[size_t(s)];
  if (e.refs > 0) --e.refs;
  // Device entries are never freed. A file is closed in the back end only when its last handle
  // goes, and the slot is marked free before that close is tried.
  if (e.refs == 0 && !e.device) {
    e.used = false;
    return device_call(false, true, [&] { return files_->close(e.id); });
  }
  return 0;
}

uint16_t Dos::read(uint16_t handle, FarPtr buf, uint16_t count, uint16_t& got) {
  got = 0;
  int s = handle_to_sft(handle);
  if (s < 0) return doserr::kInvalidHandle;
  SftEntry& e = sft_[size_t(s)];
  if (e.device) {
    // Console input: one line, ended by Enter.
    while (got < count) {
      uint8_t c = console_wait(true, true);
      m_.mem.write8(buf + got, c);
      ++got;
      if (c == '\r') {
        if (got < count) m_.mem.write8(buf + got++, '\n');
        console_write('\n');
        break;
      }
    }
    return 0;
  }
  uint32_t n = 0;
  uint16_t err;
  // span gives a pointer only when the range is one run of memory; otherwise the data goes through
  // a temporary copy.
  if (uint8_t* direct = m_.mem.span(buf.linear(), count)) {
    // The usual case: the buffer does not wrap, read straight into it.
    err = device_call(false, true, [&] { return files_->read(e.id, direct, count, n); });
  } else {
    std::vector<uint8_t> tmp(count);
    err = device_call(false, true, [&] { return files_->read(e.id, tmp.data(), count, n); });
    if (err == 0) m_.mem.write_block(buf, tmp.data(), n);
  }
  if (err != 0) return err;
  got = uint16_t(n);
  return 0;
}

uint16_t Dos::write(uint16_t handle, FarPtr buf, uint16_t count, uint16_t& put) {
  put = 0;
  int s = handle_to_sft(handle);
  if (s < 0) return doserr::kInvalidHandle;
  SftEntry& e = sft_[size_t(s)];
  if (e.device) {
    // Only handle 2 on the device entry in slot 0 goes to the host's error output, and only when
    // one is set; everything else goes to the console.
    if (handle == 2 && s == 0 && error_output_) {
      std::vector<uint8_t> bytes(count);
      m_.mem.read_block(buf, bytes.data(), count);
      error_output_(bytes.data(), bytes.size());
    } else {
      for (uint16_t i = 0; i < count; ++i) console_write(m_.mem.read8(buf + i));
    }
    // A device write always reports the whole count as written.
    put = count;
    return 0;
  }
  uint32_t n = 0;
  uint16_t err;
  if (const uint8_t* direct = m_.mem.span(buf.linear(), count)) {
    err = device_call(true, true, [&] { return files_->write(e.id, direct, count, n); });
  } else {
    std::vector<uint8_t> tmp(count);
    m_.mem.read_block(buf, tmp.data(), count);
    err = device_call(true, true, [&] { return files_->write(e.id, tmp.data(), count, n); });
  }
  if (err != 0) return err;
  put = uint16_t(n);
  return 0;
}

uint16_t Dos::seek(uint16_t handle, uint8_t whence, int32_t offset, uint32_t& pos) {
  pos = 0;
  int s = handle_to_sft(handle);
  if (s < 0) return doserr::kInvalidHandle;
  if (whence > 2) return doserr::kInvalidFunction;
  SftEntry& e = sft_[size_t(s)];
  // Seeking a device succeeds without moving, leaving pos at 0.
  if (e.device) return 0;
  return device_call(false, true, [&] { return files_->seek(e.id, offset, whence, pos); });
}

uint16_t Dos::remove(std::string_view name) {
  if (files_ == nullptr) return doserr::kFileNotFound;
  return device_call(true, true, [&] { return files_->remove(name); });
}

uint16_t Dos::create_new(std::string_view name, uint16_t& handle) {
  if (files_ == nullptr) return doserr::kPathNotFound;
  return open_with(name, true, [&](int& id) { return files_->create_new(name, id); }, handle);
}

uint16_t Dos::create_unique(std::string_view dir, uint16_t& handle, std::string& name) {
  // Eight hex digits from the clock, then the next numbers while taken.
  uint32_t seed = m_.mem.read32(FarPtr(0x40, 0x6C)) * 2654435761u;
  for (int attempt = 0; attempt < 64; ++attempt, ++seed) {
    char made[9];
    // Each digit comes from the next lower nibble, so seed 1234ABCDh gives the name "1234ABCD".
    for (int i = 0; i < 8; ++i) made[i] = "0123456789ABCDEF"[(seed >> (28 - 4 * i)) & 0x0F];
    made[8] = '\0';
    // No separator is added, which is why dir must be empty or end in "\" or ":".
    name = std::string(dir) + made;
    const uint16_t err = create_new(name, handle);
    if (err != doserr::kFileExists) return err;
  }
  return doserr::kAccessDenied;
}

uint16_t Dos::rename(std::string_view from, std::string_view to) {
  if (files_ == nullptr) return doserr::kFileNotFound;
  return device_call(true, true, [&] { return files_->rename(from, to); });
}

uint16_t Dos::true_name(std::string_view name, std::string& out) {
  if (files_ == nullptr) return doserr::kFileNotFound;
  return device_call(false, true, [&] { return files_->true_name(name, out); });
}

uint16_t Dos::commit(uint16_t handle) {
  int s = handle_to_sft(handle);
  if (s < 0) return doserr::kInvalidHandle;
  SftEntry& e = sft_[size_t(s)];
  // Committing a device succeeds doing nothing.
  if (e.device) return 0;
  return device_call(true, true, [&] { return files_->commit(e.id); });
}

uint16_t Dos::duplicate(uint16_t handle, uint16_t& copy) {
  int s = handle_to_sft(handle);
  if (s < 0) return doserr::kInvalidHandle;
  // The copy points at the same slot, sharing its file position and adding a reference.
  return new_handle(s, copy);
}

void Dos::fill_dta(const FindEntry& e) {
  Memory& mem = m_.mem;
  mem.write8(dta_ + kDtaAttr, e.attr);
  mem.write16(dta_ + kDtaTime, e.time);
  mem.write16(dta_ + kDtaDate, e.date);
  mem.write32(dta_ + kDtaSize, e.size);
  // The name is cut to 12 characters, an 8.3 name with its dot, so with its zero it fits the DTA's
  // name field.
  std::string name = e.name.substr(0, 12);
  mem.write_asciiz(dta_ + kDtaName, name);
}

uint16_t Dos::find_first(std::string_view pattern, uint16_t attr) {
  if (files_ == nullptr) return doserr::kNoMoreFiles;
  std::vector<FindEntry> found;
  // Ignore is not allowed, since a search that did nothing has no entries to report.
  uint16_t err = device_call(false, false, [&] { return files_->find(pattern, uint8_t(attr), found); });
  if (err != 0) return err;
  if (found.empty()) return doserr::kNoMoreFiles;
  // Searches live in a small ring, as DOS keeps them in the DTA.
  static_assert(kMaxSearches < 0x100);
  // Until 16 searches exist each new one is appended. After that the oldest is erased and the new
  // one appended, so it always takes slot 15.
  size_t slot = searches_.size() < kMaxSearches ? searches_.size() : 0;
  if (searches_.size() < kMaxSearches) searches_.emplace_back();
  else {
    // Reuse the oldest by rotating.
    searches_.erase(searches_.begin());
    searches_.emplace_back();
    slot = searches_.size() - 1;
  }
  searches_[slot].entries = std::move(found);
  // Entry 0 goes into the DTA now, so the next find_next starts from entry 1.
  searches_[slot].next = 1;
  m_.mem.write16(dta_ + kDtaSearch, uint16_t(slot));
  m_.mem.write16(dta_ + kDtaCheck, kSearchCheck);
  fill_dta(searches_[slot].entries[0]);
  return 0;
}

uint16_t Dos::find_next() {
  // The slot is read from the DTA itself, so each DTA carries on its own search; a wrong check
  // word or an out-of-range slot reports no more files.
  uint16_t slot = m_.mem.read16(dta_ + kDtaSearch);
  if (m_.mem.read16(dta_ + kDtaCheck) != kSearchCheck || slot >= searches_.size())
    return doserr::kNoMoreFiles;
  Search& s = searches_[slot];
  if (s.next >= s.entries.size()) return doserr::kNoMoreFiles;
  fill_dta(s.entries[s.next++]);
  return 0;
}

void Dos::int21_files(Regs& r) {
  uint16_t err = 0;
  // Reads the ASCIIZ name at DS:DX, at most 127 characters.
  auto name = [&]() { return m_.mem.read_asciiz(FarPtr(r.ds, r.dx), 127); };
  switch (r.ah()) {
    case 0x3C: {  // create or truncate
      uint16_t h = 0;
      err = create(name(), h);
      if (!err) r.ax = h;
      break;
    }
    case 0x3D: {  // open
      uint16_t h = 0;
      err = open(name(), r.al(), h);
      if (!err) r.ax = h;
      break;
    }
    case 0x3E:  // close
      err = close(r.bx);
      break;
    case 0x3F: {  // read
      uint16_t got = 0;
      err = read(r.bx, FarPtr(r.ds, r.dx), r.cx, got);
      if (!err) r.ax = got;
      break;
    }
    case 0x40: {  // write
      uint16_t put = 0;
      err = write(r.bx, FarPtr(r.ds, r.dx), r.cx, put);
      if (!err) r.ax = put;
      break;
    }
    case 0x41:  // delete
      err = remove(name());
      break;
    case 0x42: {  // seek; CX:DX offset, result DX:AX
      uint32_t pos = 0;
      // CX:DX form one signed offset: CX = FFFFh, DX = FFFEh is -2.
      err = seek(r.bx, r.al(), int32_t((uint32_t(r.cx) << 16) | r.dx), pos);
      if (!err) {
        r.ax = uint16_t(pos);
        r.dx = uint16_t(pos >> 16);
      }
      break;
    }
    case 0x44:  // IOCTL get device information
      if (r.al() == 0x00) {
        int s = handle_to_sft(r.bx);
        if (s < 0) err = doserr::kInvalidHandle;
        else r.dx = sft_[size_t(s)].device ? 0x80D3 : 0x0002;
      } else {
        err = doserr::kInvalidFunction;
      }
      break;
    case 0x45: {  // duplicate handle
      uint16_t copy = 0;
      err = duplicate(r.bx, copy);
      if (!err) r.ax = copy;
      break;
    }
    case 0x56:  // rename; DS:DX the old name, ES:DI the new
      err = rename(name(), m_.mem.read_asciiz(FarPtr(r.es, r.di), 127));
      break;
    case 0x5A: {  // create a file of a unique name in the directory at DS:DX
      uint16_t h = 0;
      std::string made;
      const std::string dir = name();
      err = create_unique(dir, h, made);
      if (!err) {
        // The made name is written over the caller's buffer only if it fits 128 bytes with its
        // zero.
        if (made.size() < 128) m_.mem.write_asciiz(FarPtr(r.ds, r.dx), made);
        r.ax = h;
      }
      break;
    }
    case 0x5B: {  // create a file that must not exist
      uint16_t h = 0;
      err = create_new(name(), h);
      if (!err) r.ax = h;
      break;
    }
    case 0x60: {  // true name of DS:SI into the 128 bytes at ES:DI
      std::string full;
      err = true_name(m_.mem.read_asciiz(FarPtr(r.ds, r.si), 127), full);
      // A full name of more than 127 characters is refused so that the write to ES:DI stays within
      // 128 bytes.
      if (!err && full.size() > 127) err = doserr::kPathNotFound;
      if (!err) m_.mem.write_asciiz(FarPtr(r.es, r.di), full);
      break;
    }
    case 0x68:  // commit
      err = commit(r.bx);
      break;
    case 0x4E:  // find first
      err = find_first(name(), r.cx);
      break;
    case 0x4F:  // find next
      err = find_next();
      break;
    default:
      err = doserr::kInvalidFunction;
      break;
  }
  // On failure carry is set and AX is the error. On success AX keeps whatever the case above put
  // there, or its value on entry.
  r.set_carry(err != 0);
  if (err) r.ax = err;
}

}  // namespace pc
