/*
 * Wraps another file store and injects faults chosen by name fragments. Opening or creating a file
 * whose name contains bad_open_ fails. Reads on the latest opened or created file whose name
 * contains bad_read_ are capped by a byte budget and then fail. When limited_ is set, writes stop
 * at a byte budget. Every other call goes straight to the inner store, and closing the watched
 * handle stops the read faults.
 */
#include "pc/faulty_files.h"

#include <algorithm>
#include <cctype>

namespace pc {

namespace {
// An empty needle matches nothing, so a fragment left unset injects no faults. Letters compare
// without regard to case.
bool contains_nocase(std::string_view hay, const std::string& needle) {
  if (needle.empty()) return false;
  auto it = std::search(hay.begin(), hay.end(), needle.begin(), needle.end(),
                        [](char a, char b) { return std::toupper(uint8_t(a)) == std::toupper(uint8_t(b)); });
  return it != hay.end();
}
}  // namespace

FileError FaultyFiles::open(std::string_view dos_name, Access access, int& id) {
  if (contains_nocase(dos_name, bad_open_)) return {doserr::kReadFault, true};
  FileError e = inner_.open(dos_name, access, id);
  if (e.ok() && contains_nocase(dos_name, bad_read_)) bad_read_id_ = id;
  return e;
}

FileError FaultyFiles::create(std::string_view dos_name, int& id) {
  if (contains_nocase(dos_name, bad_open_)) return {doserr::kWriteFault, true};
  FileError e = inner_.create(dos_name, id);
  // A file created and read back through its handle counts too.
  if (e.ok() && !bad_read_.empty() && contains_nocase(dos_name, bad_read_)) bad_read_id_ = id;
  return e;
}

FileError FaultyFiles::create_new(std::string_view dos_name, int& id) {
  if (contains_nocase(dos_name, bad_open_)) return {doserr::kWriteFault, true};
  return inner_.create_new(dos_name, id);
}

// With a budget of 300 and reads of 256, the first read returns 256 bytes and the second at most
// 44. The next read fails while read_failures_ is nonzero, and a negative count fails every read
// from then on. A budget of zero from the start fails reads at once if failures are set, and
// otherwise passes them through.
FileError FaultyFiles::read(int id, uint8_t* buf, uint32_t n, uint32_t& got) {
  if (id == bad_read_id_) {
    if (read_budget_ == 0 && read_failures_ != 0) {
      if (read_failures_ > 0) --read_failures_;
      got = 0;
      return {doserr::kReadFault, true};
    }
    if (read_budget_ == 0) return inner_.read(id, buf, n, got);
    n = uint32_t(std::min<uint64_t>(n, read_budget_));
    FileError e = inner_.read(id, buf, n, got);
    read_budget_ -= got;
    return e;
  }
  return inner_.read(id, buf, n, got);
}

// Once the budget is spent, writes still report success, with put short of n and down to 0.
FileError FaultyFiles::write(int id, const uint8_t* buf, uint32_t n, uint32_t& put) {
  if (!limited_ || n == 0) return inner_.write(id, buf, n, put);
  uint32_t allowed = uint32_t(std::min<uint64_t>(n, write_budget_));
  put = 0;
  if (allowed > 0) {
    FileError e = inner_.write(id, buf, allowed, put);
    if (!e.ok()) return e;
  }
  write_budget_ -= put;
  return {};
}

FileError FaultyFiles::seek(int id, int32_t offset, int whence, uint32_t& pos) {
  return inner_.seek(id, offset, whence, pos);
}

FileError FaultyFiles::close(int id) {
  if (id == bad_read_id_) bad_read_id_ = -1;
  return inner_.close(id);
}

FileError FaultyFiles::remove(std::string_view dos_name) { return inner_.remove(dos_name); }

FileError FaultyFiles::find(std::string_view pattern, uint8_t attr, std::vector<FindEntry>& out) {
  return inner_.find(pattern, attr, out);
}

}  // namespace pc
