/*
 * Maps DOS file calls onto POSIX system calls, handing out small integer ids that stand either for
 * an open host descriptor in fds_ or for a device entry in devices_, both drawn from one counter.
 * Every name goes through device_named first, then through resolve or resolve_with_append, which
 * walk the host tree one component at a time with lookup so that a case-insensitive match is
 * found. Host errno values become DOS errors through dos_error_from_errno, and find turns
 * directory entries into 8.3 matches with DOS-packed times. Bytes written are counted per id in
 * unsent_, and close drops that count with the descriptor.
 */
#include "host/files/posix_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace host {

namespace {

// Bytes written to one id (1 MiB) before write asks the kernel to start writing that file back.
constexpr uint64_t kWritebackStep = 1u << 20;

std::string upper(std::string s) {
  // The cast to uint8_t keeps toupper's argument non-negative for bytes above 127.
  std::transform(s.begin(), s.end(), s.begin(), [](char c) { return char(std::toupper(uint8_t(c))); });
  return s;
}

bool iequal(const std::string& a, const std::string& b) { return upper(a) == upper(b); }

// Empty components are dropped, so "a//b\" gives {"a", "b"}; "." and ".." stay as components and
// lookup passes them through unchanged.
std::vector<std::string> split_components(std::string_view s) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : s) {
    if (c == '\\' || c == '/') {
      if (!cur.empty()) parts.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  if (!cur.empty()) parts.push_back(cur);
  return parts;
}

// The entry of dir whose name equals name, exactly or else ignoring case.
bool lookup(const std::string& dir, const std::string& name, std::string& found) {
  if (name == "." || name == "..") {
    found = name;
    return true;
  }
  // An exact lstat match comes first, so a file spelled as typed, or a dangling link of that name,
  // wins over any entry differing only in case.
  struct stat st;
  if (::lstat((dir + "/" + name).c_str(), &st) == 0) {
    found = name;
    return true;
  }
  DIR* d = ::opendir(dir.empty() ? "/" : dir.c_str());
  if (d == nullptr) return false;
  bool ok = false;
  // With no exact match the first case-insensitive hit in readdir order is taken, so among names
  // differing only in case the one chosen depends on the directory's order.
  while (dirent* e = ::readdir(d)) {
    if (iequal(e->d_name, name)) {
      found = e->d_name;
      ok = true;
      break;
    }
  }
  ::closedir(d);
  return ok;
}

bool is_dir(const std::string& path) {
  struct stat st;
  // stat follows symbolic links, so a link to a directory counts as one.
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Without write permission for us, or for anybody (root may write anyway).
bool read_only(const std::string& path) {
  struct stat st;
  // A missing path or anything but a regular file is never read-only here, so directories and
  // devices are left to their own checks.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return (st.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0;
}

bool has_directory_part(std::string_view name) {
  return name.find_first_of("\\/:") != std::string_view::npos;
}

// 8.3 pattern matching as DOS does it: each half padded, "*" fills the rest
// of its half with "?".
std::string template83(const std::string& name, bool& ok) {
  std::string base = name, ext;
  size_t dot = name.find('.');
  if (dot != std::string::npos) {
    base = name.substr(0, dot);
    ext = name.substr(dot + 1);
  }
  // The name is no 8.3 name when the base exceeds 8, the extension exceeds 3, or a second dot
  // follows; the template is still built, cut to width.
  ok = base.size() <= 8 && ext.size() <= 3 && ext.find('.') == std::string::npos;
  auto half = [](const std::string& s, size_t width) {
    std::string t;
    for (char c : s) {
      if (c == '*') {
        while (t.size() < width) t.push_back('?');
        break;
      }
      t.push_back(char(std::toupper(uint8_t(c))));
    }
    t.resize(width, ' ');
    return t.substr(0, width);
  };
  return half(base, 8) + half(ext, 3);
}

// Both arguments are 11-character templates from template83; '?' in the pattern matches any
// character there, including padding spaces.
bool match83(const std::string& pattern, const std::string& name) {
  for (size_t i = 0; i < 11; ++i)
    if (pattern[i] != '?' && pattern[i] != name[i]) return false;
  return true;
}

}  // namespace

pc::FileError dos_error_from_errno(int err, bool writing) {
  pc::FileError e = [&]() -> pc::FileError {
    switch (err) {
      case 0: return {};
      case ENOENT: return {pc::doserr::kFileNotFound, false};
      case ENOTDIR: return {pc::doserr::kPathNotFound, false};
      case EACCES:
      case EPERM:
      case EISDIR:
      case EEXIST:
      case ETXTBSY: return {pc::doserr::kAccessDenied, false};
      case EMFILE:
      case ENFILE: return {pc::doserr::kTooManyOpen, false};
      case EBADF: return {pc::doserr::kInvalidHandle, false};
      // Only EROFS, EIO and unlisted errors set the second field to true.
      case EROFS: return {pc::doserr::kWriteProtect, true};
      case EIO: return {writing ? pc::doserr::kWriteFault : pc::doserr::kReadFault, true};
      default: return {pc::doserr::kGeneralFailure, true};
    }
  }();
  // The host errno is kept beside the DOS code in every case, including zero.
  e.host_errno = err;
  return e;
}

// Directory, extension and a trailing colon are stripped before comparing, so "C:\TMP\con.txt" and
// "NUL:" are devices, while "COM5" and "LPT4" are ordinary names.
PosixFiles::Device PosixFiles::device_named(std::string_view dos_name) {
  size_t cut = dos_name.find_last_of("\\/");
  std::string base(cut == std::string_view::npos ? dos_name : dos_name.substr(cut + 1));
  base = upper(base.substr(0, base.find('.')));
  if (!base.empty() && base.back() == ':') base.pop_back();
  if (base == "CON") return Device::con;
  if (base == "NUL") return Device::nul;
  if (base == "PRN" || base == "AUX") return Device::absent;
  if (base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT"))) {
    const char n = base[3];
    if (n >= '1' && n <= (base[0] == 'C' ? '4' : '3')) return Device::absent;
  }
  return Device::none;
}

pc::FileError PosixFiles::open_device(Device kind, int& id) {
  // Devices take ids from the same counter as files, so one id never names both a device and a
  // descriptor.
  if (kind == Device::absent) return {pc::doserr::kAccessDenied, false};
  id = next_id_++;
  devices_[id] = DeviceFile{kind, false};
  return {};
}

PosixFiles::PosixFiles(std::vector<std::string> append_dirs) : append_(std::move(append_dirs)) {}

PosixFiles::~PosixFiles() {
  for (auto& [id, fd] : fds_) ::close(fd);
}

std::vector<std::string> PosixFiles::split_path_list(const std::string& list) {
  std::vector<std::string> dirs;
  std::string cur;
  for (char c : list) {
    if (c == ':') {
      if (!cur.empty()) dirs.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  if (!cur.empty()) dirs.push_back(cur);
  return dirs;
}

std::string PosixFiles::resolve(std::string_view dos_name, bool must_exist, pc::FileError& error) const {
  error = {};
  std::string_view rest = dos_name;
  std::string dir;
  // Only drive C exists; any other letter fails before the path is looked at.
  if (rest.size() >= 2 && rest[1] == ':') {
    if (std::toupper(uint8_t(rest[0])) != 'C') {
      error = {pc::doserr::kInvalidDrive, false};
      return {};
    }
    rest.remove_prefix(2);
    dir = "";  // the root; relative paths on C: start there too
    // "C:" followed by a relative path starts in the host's current directory, as DOS resolves a
    // drive's current directory; dir "" stands for the root and is turned into "/" when looked up.
    if (rest.empty() || (rest[0] != '\\' && rest[0] != '/')) {
      char cwd[4096];
      if (::getcwd(cwd, sizeof cwd) != nullptr) dir = cwd;
    }
  } else if (!rest.empty() && (rest[0] == '\\' || rest[0] == '/')) {
    dir = "";
  } else {
    dir = ".";
  }
  std::vector<std::string> parts = split_components(rest);
  // An empty name, "C:", or one made only of separators has no component to return, so it fails as
  // path not found.
  if (parts.empty()) {
    error = {pc::doserr::kPathNotFound, false, ENOENT};
    return {};
  }
  // Every component but the last must already exist as a directory; for example "\DOCS\a.txt" with
  // /docs present becomes "/docs" and then "/docs/a.txt", with the real spelling of each found
  // entry.
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    std::string found;
    if (!lookup(dir.empty() ? "/" : dir, parts[i], found) || !is_dir(dir + "/" + found)) {
      error = {pc::doserr::kPathNotFound, false, ENOENT};
      return {};
    }
    dir += "/" + found;
  }
  std::string found;
  if (lookup(dir.empty() ? "/" : dir, parts.back(), found)) return dir + "/" + found;
  if (must_exist) error = {pc::doserr::kFileNotFound, false, ENOENT};
  // A last part not found keeps the spelling as typed, which is what create and rename need for a
  // new name.
  return dir + "/" + parts.back();
}

std::string PosixFiles::resolve_with_append(std::string_view dos_name, pc::FileError& error) const {
  std::string path = resolve(dos_name, true, error);
  // The append directories are searched only for a bare name that failed as not found; other
  // errors and names with a directory part return as they are.
  if (error.ok() || error.code != pc::doserr::kFileNotFound || has_directory_part(dos_name)) return path;
  for (const std::string& d : append_) {
    std::string found;
    // Directories in an append directory are skipped, so only a file there can satisfy the name.
    if (lookup(d, std::string(dos_name), found) && !is_dir(d + "/" + found)) {
      error = {};
      return d + "/" + found;
    }
  }
  return path;
}

pc::FileError PosixFiles::open(std::string_view dos_name, Access access, int& id) {
  if (Device d = device_named(dos_name); d != Device::none) return open_device(d, id);
  pc::FileError e;
  std::string path = resolve_with_append(dos_name, e);
  if (!e.ok()) return e;
  // Opening a directory maps to access denied through EISDIR.
  if (is_dir(path)) return dos_error_from_errno(EISDIR, false);
  // Checked before open, so write access is refused even where the process, running as root, could
  // still write.
  if (access != Access::read && read_only(path)) return dos_error_from_errno(EACCES, true);
  int flags = access == Access::read ? O_RDONLY : access == Access::write ? O_WRONLY : O_RDWR;
  int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return dos_error_from_errno(errno, access != Access::read);
  id = next_id_++;
  fds_[id] = fd;
  return {};
}

pc::FileError PosixFiles::create(std::string_view dos_name, int& id) {
  if (Device d = device_named(dos_name); d != Device::none) return open_device(d, id);
  pc::FileError e;
  std::string path = resolve(dos_name, false, e);
  if (!e.ok()) return e;
  // Like open, the read-only check comes before O_TRUNC so a protected file is never emptied.
  if (is_dir(path)) return dos_error_from_errno(EISDIR, true);
  if (read_only(path)) return dos_error_from_errno(EACCES, true);
  std::string u = upper(path);
  bool exe = u.size() > 4 && (u.ends_with(".EXE") || u.ends_with(".COM"));
  // For a new file the mode is further reduced by the process umask; an existing file keeps its
  // old mode, handled below.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, exe ? 0777 : 0666);
  if (fd < 0) return dos_error_from_errno(errno, true);
  // An existing file keeps its mode when emptied: whoever may read a
  // program may run it.
  struct stat st;
  if (exe && ::fstat(fd, &st) == 0) {
    // Execute bits are added wherever read bits are set: 0644 becomes 0755 and 0640 becomes 0750.
    const mode_t want = st.st_mode | ((st.st_mode & 0444) >> 2);
    if (want != st.st_mode && ::fchmod(fd, want & 07777) != 0) {
      pc::FileError err = dos_error_from_errno(errno, true);
      ::close(fd);
      return err;
    }
  }
  id = next_id_++;
  fds_[id] = fd;
  return {};
}

pc::FileError PosixFiles::read(int id, uint8_t* buf, uint32_t n, uint32_t& got) {
  got = 0;
  if (auto dev = devices_.find(id); dev != devices_.end()) {
    DeviceFile& d = dev->second;
    // NUL, and CON once ended, read as zero bytes, which DOS programs take as end of file.
    if (d.kind != Device::con || d.ended || n == 0) return {};
    // What one read of standard input gives, as a device hands over a line.
    ssize_t r;
    do r = ::read(STDIN_FILENO, buf, n);
    while (r < 0 && errno == EINTR);
    if (r < 0) return dos_error_from_errno(errno, false);
    if (r == 0) d.ended = true;
    // Bytes after a Ctrl+Z are cut off and later reads return nothing, so CON ends at Ctrl+Z just
    // as at end of input.
    if (const void* z = std::memchr(buf, 0x1A, size_t(r))) {
      r = static_cast<const uint8_t*>(z) - buf;
      d.ended = true;
    }
    got = uint32_t(r);
    return {};
  }
  auto it = fds_.find(id);
  if (it == fds_.end()) return {pc::doserr::kInvalidHandle, false};
  // Regular files are read until n bytes or end of file, so got falls short of n only at the end.
  while (got < n) {
    ssize_t r = ::read(it->second, buf + got, n - got);
    if (r < 0) {
      if (errno == EINTR) continue;
      return dos_error_from_errno(errno, false);
    }
    if (r == 0) break;
    got += uint32_t(r);
  }
  return {};
}

pc::FileError PosixFiles::write(int id, const uint8_t* buf, uint32_t n, uint32_t& put) {
  put = 0;
  if (auto dev = devices_.find(id); dev != devices_.end()) {
    // CON output is written in full; NUL writes nothing, and both report every byte as put.
    if (dev->second.kind == Device::con) {
      while (put < n) {
        ssize_t r = ::write(STDOUT_FILENO, buf + put, n - put);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return dos_error_from_errno(r < 0 ? errno : EIO, true);
        put += uint32_t(r);
      }
    }
    put = n;
    return {};
  }
  auto it = fds_.find(id);
  if (it == fds_.end()) return {pc::doserr::kInvalidHandle, false};
  // A zero-length write truncates or extends the file to the current position, as DOS does.
  if (n == 0) {
    off_t pos = ::lseek(it->second, 0, SEEK_CUR);
    if (pos < 0 || ::ftruncate(it->second, pos) != 0) return dos_error_from_errno(errno, true);
    return {};
  }
  while (put < n) {
    ssize_t r = ::write(it->second, buf + put, n - put);
    if (r < 0) {
      if (errno == EINTR) continue;
      // DOS reports a full disk as a short write, not as an error.
      if (errno == ENOSPC || errno == EFBIG || errno == EDQUOT) return {};
      return dos_error_from_errno(errno, true);
    }
    put += uint32_t(r);
  }
  // A file written in bulk (a document program) is synced before it
  // replaces the old one: the disk starts on it as it grows, so that the
  // sync finds little left to wait for.
  uint64_t& unsent = unsent_[id];
  // The counter accumulates across writes, and after a writeback request it restarts from zero;
  // offset 0 with length 0 covers the whole file.
  unsent += put;
  if (unsent >= kWritebackStep) {
    ::sync_file_range(it->second, 0, 0, SYNC_FILE_RANGE_WRITE);
    unsent = 0;
  }
  return {};
}

pc::FileError PosixFiles::seek(int id, int32_t offset, int whence, uint32_t& pos) {
  if (devices_.count(id) != 0) {
    pos = 0;
    return {};
  }
  auto it = fds_.find(id);
  if (it == fds_.end()) return {pc::doserr::kInvalidHandle, false};
  int w = whence == 0 ? SEEK_SET : whence == 1 ? SEEK_CUR : SEEK_END;
  // With whence 0 the offset is taken as unsigned, so 0xFFFFFFFF seeks to 4294967295 rather than
  // -1; relative seeks keep it signed. The new position is cut to 32 bits.
  off_t r = ::lseek(it->second, whence == 0 ? off_t(uint32_t(offset)) : off_t(offset), w);
  if (r < 0) return dos_error_from_errno(errno, false);
  pos = uint32_t(r);
  return {};
}

pc::FileError PosixFiles::close(int id) {
  if (devices_.erase(id) != 0) return {};
  auto it = fds_.find(id);
  if (it == fds_.end()) return {pc::doserr::kInvalidHandle, false};
  int rc = ::close(it->second);
  // The id is dropped even when close fails, so a failed close cannot be retried on the same id.
  fds_.erase(it);
  unsent_.erase(id);
  if (rc != 0 && errno != EINTR) return dos_error_from_errno(errno, true);
  return {};
}

pc::FileError PosixFiles::remove(std::string_view dos_name) {
  if (device_named(dos_name) != Device::none) return {pc::doserr::kAccessDenied, false};
  pc::FileError e;
  std::string path = resolve(dos_name, true, e);
  if (!e.ok()) return e;
  if (is_dir(path)) return dos_error_from_errno(EISDIR, true);
  // Like open, deletion of a read-only file is refused before unlink.
  if (read_only(path)) return dos_error_from_errno(EACCES, true);
  if (::unlink(path.c_str()) != 0) return dos_error_from_errno(errno, true);
  return {};
}

pc::FileError PosixFiles::create_new(std::string_view dos_name, int& id) {
  if (device_named(dos_name) != Device::none) return {pc::doserr::kFileExists, false};
  pc::FileError e;
  std::string path = resolve(dos_name, true, e);
  // A name that already resolves as existing is refused; any error other than not found is passed
  // on unchanged.
  if (e.ok()) return {pc::doserr::kFileExists, false};
  if (e.code != pc::doserr::kFileNotFound) return e;
  path = resolve(dos_name, false, e);
  if (!e.ok()) return e;
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  // O_EXCL still catches a file that appears between the lookup and the open, reporting it as file
  // exists.
  if (fd < 0) return errno == EEXIST ? pc::FileError{pc::doserr::kFileExists, false} : dos_error_from_errno(errno, true);
  id = next_id_++;
  fds_[id] = fd;
  return {};
}

pc::FileError PosixFiles::rename(std::string_view from, std::string_view to) {
  if (device_named(from) != Device::none || device_named(to) != Device::none)
    return dos_error_from_errno(EACCES, true);
  pc::FileError e;
  const std::string src = resolve(from, true, e);
  if (!e.ok()) return e;
  std::string dst = resolve(to, false, e);
  if (!e.ok()) return e;
  struct stat old_st;
  const bool replacing = ::lstat(dst.c_str(), &old_st) == 0;
  // A dangling link's realpath fails with ENOENT; dst then stays the link's own path, stat below
  // finds nothing, and the rename replaces the link itself.
  if (replacing && S_ISLNK(old_st.st_mode)) {
    // A link stays a link: its target is what gets replaced.
    char real[PATH_MAX];
    if (::realpath(dst.c_str(), real) != nullptr) {
      dst = real;
    } else if (errno != ENOENT) {
      return dos_error_from_errno(errno, true);
    }
  }
  struct stat st;
  const bool exists = ::stat(dst.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return dos_error_from_errno(EISDIR, true);
  if (exists && !S_ISREG(st.st_mode)) return dos_error_from_errno(EACCES, true);
  if (exists && read_only(dst)) return dos_error_from_errno(EACCES, true);
  // The new file takes the old one's permissions; a program is runnable by
  // whoever may read it.
  struct stat new_st;
  if (::stat(src.c_str(), &new_st) != 0) return dos_error_from_errno(errno, true);
  // The mode comes from the file being replaced, else from the source, and a destination named
  // *.EXE or *.COM gains execute bits where read bits are set.
  mode_t mode = exists ? st.st_mode & 07777 : new_st.st_mode & 07777;
  const std::string u = upper(dst);
  if (u.size() > 4 && (u.ends_with(".EXE") || u.ends_with(".COM"))) mode |= (mode & 0444) >> 2;
  // The source is chmodded before the rename, so the new name appears with its final permissions.
  if (mode != (new_st.st_mode & 07777) && ::chmod(src.c_str(), mode) != 0) return dos_error_from_errno(errno, true);
  if (::rename(src.c_str(), dst.c_str()) != 0) return dos_error_from_errno(errno, true);
  return {};
}

pc::FileError PosixFiles::true_name(std::string_view dos_name, std::string& out) {
  if (device_named(dos_name) != Device::none) return {pc::doserr::kAccessDenied, false};
  pc::FileError e;
  std::string path = resolve(dos_name, false, e);
  if (!e.ok()) return e;
  char real[PATH_MAX];
  if (::realpath(path.c_str(), real) != nullptr) {
    path = real;
  } else {
    // A new name, or a dangling link, which is itself the file of that name.
    char dir[PATH_MAX];
    const size_t cut = path.rfind('/');
    // Parent of the resolved path: "/" when the only slash leads, "." when there is none, else
    // everything before the last slash.
    const std::string parent = cut == std::string::npos || cut == 0 ? (cut == 0 ? "/" : ".") : path.substr(0, cut);
    if (::realpath(parent.c_str(), dir) == nullptr) return dos_error_from_errno(errno, false);
    path = std::string(dir) + (std::string(dir) == "/" ? "" : "/") + path.substr(cut == std::string::npos ? 0 : cut + 1);
  }
  out = "C:" + path;
  std::replace(out.begin(), out.end(), '/', '\\');
  return {};
}

pc::FileError PosixFiles::commit(int id) {
  if (devices_.count(id) != 0) return {};
  auto it = fds_.find(id);
  if (it == fds_.end()) return {pc::doserr::kInvalidHandle, false};
  // EINVAL and EROFS mean the descriptor cannot be synced at all, so they count as success.
  if (::fsync(it->second) != 0 && errno != EINVAL && errno != EROFS) return dos_error_from_errno(errno, true);
  return {};
}

pc::FileError PosixFiles::find(std::string_view pattern, uint8_t attr, std::vector<pc::FindEntry>& out) {
  out.clear();
  std::string pat(pattern);
  size_t cut = pat.find_last_of("\\/:");
  // The pattern is split at its last "\", "/" or ":" into a directory part and the name or
  // wildcard after it.
  std::string dir_part = cut == std::string::npos ? "" : pat.substr(0, cut + 1);
  std::string last = cut == std::string::npos ? pat : pat.substr(cut + 1);
  std::vector<std::string> dirs;
  if (dir_part.empty()) {
    dirs.push_back(".");
    for (const auto& d : append_) dirs.push_back(d);
  } else {
    pc::FileError e;
    // Appending "." makes resolve end on the directory itself, so "SUB\*.TXT" searches "./SUB/."
    // and "C:*.*" searches the current directory.
    std::string d = resolve(dir_part + ".", true, e);
    if (!e.ok()) return {pc::doserr::kPathNotFound, false};
    dirs.push_back(d);
  }
  bool ok = false;
  std::string tmpl = template83(last, ok);
  if (!ok) {
    // A Linux name that is no 8.3 name is found as it stands, never as a
    // pattern.
    if (last.find_first_of("*?") != std::string::npos) return {};
    pc::FileError e;
    const std::string path = resolve_with_append(pattern, e);
    struct stat st;
    // A directory is listed only when attr asks for the directory bit 0x10; otherwise the result
    // is empty.
    if (!e.ok() || ::stat(path.c_str(), &st) != 0 || (S_ISDIR(st.st_mode) && !(attr & 0x10))) return {};
    pc::FindEntry fe;
    fe.name = upper(last).substr(0, 12);
    fe.attr = S_ISDIR(st.st_mode) ? 0x10 : 0x20;
    fe.size = st.st_size > 0xFFFFFFFF ? 0xFFFFFFFFu : uint32_t(st.st_size);
    out.push_back(fe);
    return {};
  }
  for (const std::string& d : dirs) {
    DIR* dh = ::opendir(d.c_str());
    if (dh == nullptr) continue;
    while (dirent* ent = ::readdir(dh)) {
      std::string name = ent->d_name;
      if (name == "." || name == "..") continue;
      bool valid = false;
      std::string cand = template83(name, valid);
      // Host names that are no 8.3 names, or contain "*", "?" or a space, never appear in a
      // wildcard search.
      if (!valid || name.find_first_of("*? ") != std::string::npos || !match83(tmpl, cand)) continue;
      struct stat st;
      // A dangling symbolic link is a name that is taken, shown as an empty file.
      if (::stat((d + "/" + name).c_str(), &st) != 0 && ::lstat((d + "/" + name).c_str(), &st) != 0) continue;
      bool dir = S_ISDIR(st.st_mode);
      if (dir && !(attr & 0x10)) continue;
      pc::FindEntry fe;
      fe.name = upper(name);
      // 0x10 marks a directory and 0x20 sets the archive bit on anything else.
      fe.attr = dir ? 0x10 : 0x20;
      fe.size = st.st_size > 0xFFFFFFFF ? 0xFFFFFFFFu : uint32_t(st.st_size);
      std::tm tmv{};
      ::localtime_r(&st.st_mtime, &tmv);
      // DOS packs hours, minutes and two-second units: 14:30:58 gives (14<<11)|(30<<5)|29 = 29661.
      fe.time = uint16_t((tmv.tm_hour << 11) | (tmv.tm_min << 5) | (tmv.tm_sec / 2));
      // Years count from 1980 in the top seven bits; earlier years clamp to zero, and the month
      // stored runs from 1.
      fe.date = uint16_t(((std::max(tmv.tm_year - 80, 0)) << 9) | ((tmv.tm_mon + 1) << 5) | tmv.tm_mday);
      out.push_back(fe);
    }
    ::closedir(dh);
    // A match in the current directory hides the appended ones.
    if (!out.empty()) break;
  }
  return {};
}

pc::FileError PosixFiles::current_directory(std::string& out) {
  // C: is the host root, so the host's directory is the DOS one.
  std::string cwd(4096, '\0');
  if (::getcwd(cwd.data(), cwd.size()) == nullptr) return dos_error_from_errno(errno, false);
  cwd.resize(std::char_traits<char>::length(cwd.c_str()));
  out = cwd.substr(cwd.find_first_not_of('/') == std::string::npos ? cwd.size() : cwd.find_first_not_of('/'));
  std::replace(out.begin(), out.end(), '/', '\\');
  return {};
}

}  // namespace host
