/*
 * Keeps one reader's bookmarks for one document in a small file under dir_, named by key_. load
 * reads and parses that file; it fails quietly when there is no directory or the file is missing
 * or unusable. save creates the directory chain and takes an exclusive flock on a ".lock" file
 * there. While holding it, save rereads the current file, falls back to the caller's shown
 * bookmarks when that file is absent or unusable, and overwrites one slot. It then writes the
 * whole file to a temporary name and renames it over the old one.
 */
#include "apps/bookmark_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "viewer/bookmark_file.h"
#include "host/files/regular_file.h"

namespace apps {

namespace {
// A bookmark file is a few hundred bytes; anything far larger is not one.
constexpr size_t kMaxFileBytes = 1 << 16;

// Owns a descriptor and closes it when the scope ends, so every early return in the functions
// below releases what it opened.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

bool make_directories(const std::string& dir) {
  // Creates each prefix that ends just before a '/', then the whole path: "/a/b" makes "/a", then
  // "/a/b". Starting at 1 skips the empty prefix of an absolute path.
  for (size_t at = 1; at <= dir.size(); ++at) {
    if (at < dir.size() && dir[at] != '/') continue;
    const std::string part = dir.substr(0, at);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  struct stat st;
  // EEXIST is also returned when a plain file holds the name, so the final stat is what confirms a
  // directory is there.
  return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// 0: read; ENOENT: no file; another errno: failed.
int read_small(const std::string& path, std::string& out) {
  out.clear();
  Fd f;
  // With O_NOFOLLOW a symbolic link at the path fails to open, and its errno is returned like any
  // other failure.
  f.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (f.fd < 0) return errno;
  struct stat st;
  if (::fstat(f.fd, &st) != 0) return errno;
  if (!S_ISREG(st.st_mode) || uint64_t(st.st_size) > kMaxFileBytes) return EINVAL;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(f.fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return 0;
    out.append(buf, size_t(n));
    // Checked again while reading because the fstat size only bounds a file that does not grow in
    // the meantime.
    if (out.size() > kMaxFileBytes) return EINVAL;
  }
}

}  // namespace

std::string bookmark_directory() {
  const char* state = std::getenv("XDG_STATE_HOME");
  // A relative value is to be ignored, as the base directory rules say.
  if (state != nullptr && state[0] == '/') return std::string(state) + "/quillmere/bookmarks";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.local/state/quillmere/bookmarks";
  return std::string();
}

bool BookmarkStore::load(viewer::Bookmarks& marks) const {
  if (dir_.empty()) return false;
  std::string text;
  // Any nonzero result counts as no bookmarks, ENOENT included.
  if (read_small(path(), text) != 0) return false;
  return viewer::parse_bookmark_file(text, marks);
}

bool BookmarkStore::save(int slot, const viewer::Bookmark& mark, const viewer::Bookmarks& shown,
                         viewer::Bookmarks& kept, std::string& error) {
  if (dir_.empty()) {
    error = "neither XDG_STATE_HOME nor HOME says where to keep it";
    return false;
  }
  if (!make_directories(dir_)) {
    error = dir_ + ": " + std::strerror(errno);
    return false;
  }
  Fd lock;
  lock.fd = ::open((dir_ + "/.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock.fd < 0) {
    error = dir_ + "/.lock: " + std::strerror(errno);
    return false;
  }
  // Retries only when a signal interrupts the wait; the lock is held until lock closes on return,
  // which is after the rename.
  while (::flock(lock.fd, LOCK_EX) != 0) {
    if (errno != EINTR) {
      error = dir_ + "/.lock: " + std::strerror(errno);
      return false;
    }
  }
  // Under the lock: what another reader kept meanwhile is the start.
  std::string text;
  const int rc = read_small(path(), text);
  // A missing file (ENOENT) and one too large or not regular (EINVAL) are not errors here: the
  // save goes on from what the caller shows.
  if (rc != 0 && rc != ENOENT && rc != EINVAL) {
    error = path() + ": " + std::strerror(rc);
    return false;
  }
  if (rc != 0 || !viewer::parse_bookmark_file(text, kept)) kept = shown;
  kept[size_t(slot)] = mark;
  // The temporary file sits in the same directory, so the rename replaces the old file in one
  // step.
  std::string temp = path() + ".XXXXXX";
  Fd out;
  out.fd = ::mkstemp(temp.data());
  if (out.fd < 0) {
    error = dir_ + ": " + std::strerror(errno);
    return false;
  }
  bool ok = host::write_all(out.fd, viewer::format_bookmark_file(kept, title_)) && ::fsync(out.fd) == 0;
  // close is always called and its failure counts; fd is set to -1 so the destructor does not
  // close it again.
  ok = ::close(out.fd) == 0 && ok;
  out.fd = -1;
  if (ok) ok = ::rename(temp.c_str(), path().c_str()) == 0;
  if (!ok) {
    error = path() + ": " + std::strerror(errno);
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace apps
