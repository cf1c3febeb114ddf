#pragma once
// Opening and reading a file a user names, which may be anything: a FIFO
// must not block the open, a device or a directory is refused before a byte
// is read, and a file larger than the caller can use is refused by its size
// instead of being read whole. Header-only: the viewer stub and the small
// commands use it without a library.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

namespace host {

// An open descriptor on a regular file, or -1 with error set ("not a regular
// file", or the system's reason). The descriptor is left blocking.
inline int open_regular_file(const std::string& path, std::string& error, uint64_t* size = nullptr) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    error = std::strerror(errno);
    return -1;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    error = std::strerror(errno);
    ::close(fd);
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    error = S_ISDIR(st.st_mode) ? "a directory, not a file" : "not a regular file";
    ::close(fd);
    return -1;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  if (size) *size = uint64_t(st.st_size);
  return fd;
}

// The whole of a regular file of at most limit bytes. A file that grows past
// the limit while it is read is refused too.
inline bool read_regular_file(const std::string& path, uint64_t limit, std::string& out, std::string& error) {
  uint64_t size = 0;
  const int fd = open_regular_file(path, error, &size);
  if (fd < 0) return false;
  const std::string too_large = "larger than " + std::to_string(limit) + " bytes";
  if (size > limit) {
    ::close(fd);
    error = too_large;
    return false;
  }
  out.clear();
  out.reserve(size_t(size));
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = std::strerror(errno);
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    if (out.size() + size_t(n) > limit) {
      ::close(fd);
      error = too_large;
      return false;
    }
    out.append(buf, size_t(n));
  }
  ::close(fd);
  return true;
}

// Writes all of s to fd, through interrupted and partial writes; false on
// a failure (errno tells why).
inline bool write_all(int fd, const std::string& s) {
  size_t done = 0;
  while (done < s.size()) {
    const ssize_t n = ::write(fd, s.data() + done, s.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

}  // namespace host
