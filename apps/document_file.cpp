#include "apps/document_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "builder/settings.h"

namespace apps {

namespace {
namespace lay = builder::layout;

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

bool read_exact(int fd, uint64_t offset, uint8_t* out, size_t n) {
  size_t done = 0;
  while (done < n) {
    ssize_t r = ::pread(fd, out + done, n - done, off_t(offset + done));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    done += size_t(r);
  }
  return true;
}

bool write_exact(int fd, uint64_t offset, const uint8_t* data, size_t n) {
  size_t done = 0;
  while (done < n) {
    ssize_t r = ::pwrite(fd, data + done, n - done, off_t(offset + done));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    done += size_t(r);
  }
  return true;
}
}  // namespace

bool FileSource::read_at(uint64_t offset, uint8_t* out, size_t n) {
  if (offset > size_ || n > size_ - offset) return false;
  return read_exact(fd_, offset, out, n);
}

DocumentFile::~DocumentFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool DocumentFile::open(const std::string& path, const std::string& shown, std::string& error) {
  char real[PATH_MAX];
  path_ = ::realpath(path.c_str(), real) != nullptr ? std::string(real) : path;
  // Not blocking on a FIFO: anything but a regular file is refused below.
  fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat st;
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) {
    error = shown + ": " + std::strerror(errno);
    unreadable_ = true;
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    error = shown + ": not a regular file";
    unreadable_ = true;
    return false;
  }
  size_ = uint64_t(st.st_size);
  src_ = std::make_unique<FileSource>(fd_, size_);
  if (!viewer::open_document(*src_, doc_, error)) {
    error = shown + ": " + error;
    return false;
  }
  if (!src_->read_at(size_ - sizeof record_, record_, sizeof record_)) {
    error = shown + ": the settings record cannot be read";
    return false;
  }
  return true;
}

std::vector<int> DocumentFile::line_counts() const {
  std::vector<int> counts;
  for (const viewer::PageRef& p : doc_.pages) counts.push_back(p.lines);
  return counts;
}

bool DocumentFile::page_lines(int page, std::vector<std::string>& lines, std::string& error) {
  return viewer::page_lines(doc_, *src_, page, lines, error);
}

bool DocumentFile::still_same(int fd, uint64_t& size, std::string& error) const {
  struct stat st;
  uint8_t now[viewer::kRecordBytes];
  if (::fstat(fd, &st) != 0 || uint64_t(st.st_size) != size_ ||
      !read_exact(fd, size_ - sizeof now, now, sizeof now) ||
      std::memcmp(now, record_, lay::kBookmarks) != 0 ||
      std::memcmp(now + lay::kReserved242, record_ + lay::kReserved242,
                  sizeof now - lay::kReserved242) != 0) {
    error = "the document program has changed since it was opened";
    return false;
  }
  size = uint64_t(st.st_size);
  return true;
}

bool DocumentFile::save_bookmarks(const uint8_t* area, std::string& error) {
  Fd f;
  f.fd = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
  if (f.fd < 0 && errno == ETXTBSY) return replace_whole(area, error);
  if (f.fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  uint64_t size = 0;
  if (!still_same(f.fd, size, error)) return false;
  // One write of the slots alone: whatever a crash leaves of it, the
  // pages, the index and the rest of the record are untouched.
  const uint64_t at = size - viewer::kRecordBytes + lay::kBookmarks;
  if (!write_exact(f.fd, at, area, viewer::kBookmarkAreaBytes) || ::fsync(f.fd) != 0) {
    error = std::strerror(errno);
    return false;
  }
  std::memcpy(record_ + lay::kBookmarks, area, viewer::kBookmarkAreaBytes);
  return true;
}

bool DocumentFile::replace_whole(const uint8_t* area, std::string& error) {
  Fd in;
  in.fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  uint64_t size = 0;
  struct stat st;
  if (in.fd < 0 || ::fstat(in.fd, &st) != 0) {
    error = std::strerror(errno);
    return false;
  }
  if (!still_same(in.fd, size, error)) return false;
  const size_t slash = path_.find_last_of('/');
  const std::string dir = slash == std::string::npos ? "." : path_.substr(0, slash == 0 ? 1 : slash);
  std::string temp = (slash == std::string::npos ? std::string() : path_.substr(0, slash + 1)) + ".qmvue-XXXXXX";
  Fd out;
  out.fd = ::mkstemp(temp.data());
  if (out.fd < 0) {
    error = "no new copy can be made in " + dir + ": " + std::strerror(errno);
    return false;
  }
  // The copy is finished and on disk before it takes the document's name,
  // so a crash leaves either the old file or the new one, whole.
  std::vector<uint8_t> buf(1 << 16);
  const uint64_t slots = size - viewer::kRecordBytes + lay::kBookmarks;
  bool ok = true;
  for (uint64_t off = 0; ok && off < size;) {
    const size_t n = size_t(std::min<uint64_t>(buf.size(), size - off));
    ok = read_exact(in.fd, off, buf.data(), n);
    for (size_t i = 0; ok && i < n; ++i)
      if (off + i >= slots && off + i < slots + viewer::kBookmarkAreaBytes) buf[i] = area[off + i - slots];
    ok = ok && write_exact(out.fd, off, buf.data(), n);
    off += n;
  }
  ok = ok && ::fchmod(out.fd, st.st_mode & 07777) == 0 && ::fsync(out.fd) == 0;
  if (ok) ok = ::rename(temp.c_str(), path_.c_str()) == 0;
  if (!ok) {
    error = std::strerror(errno);
    ::unlink(temp.c_str());
    return false;
  }
  Fd d;
  d.fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (d.fd >= 0) ::fsync(d.fd);
  std::memcpy(record_ + lay::kBookmarks, area, viewer::kBookmarkAreaBytes);
  return true;
}

}  // namespace apps
