// qmcnf: writes a settings file (as the builder's form would save it) from a
// readable "Field = value" text, so that settings can be kept in version
// control as text.  Usage: qmcnf SOURCE.txt OUTPUT.CNF
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "apps/gnu_options.h"
#include "builder/settings.h"
#include "builder/settings_text.h"
#include "host/files/regular_file.h"

namespace {
const char kHelp[] =
    "Usage: qmcnf SOURCE.txt OUTPUT.CNF\n"
    "       qmcnf --dump FILE.CNF\n"
    "Writes the 388-byte settings file that qmbuild reads (QUILLM.CNF) from a\n"
    "readable text of \"Field = value\" lines, as the builder's form would save it.\n"
    "\n"
    "Fields: DocumentName, CompanyName, InputFileName, ExeFileName (text);\n"
    "MaxLines, LeftMargin, MonoTextColor, ColorTextColor, MenuBackgroundColor\n"
    "(numbers); FormFeedBreaks, SkipMenu, PrintingEnabled, TsrEnabled,\n"
    "ShowPageBreaks (on or off). Blank lines and lines starting with # are skipped;\n"
    "fields not given keep the builder's defaults. A text may be quoted (\"...\",\n"
    "with \\\" \\\\ and \\xHH) to keep leading blanks or odd bytes. Numbers are\n"
    "decimal, 0x1E or 1Eh. DocumentName and CompanyName may be typed in UTF-8:\n"
    "they are stored in code page 437, a character it lacks as \"?\" (with a\n"
    "warning). A text longer than its field (35 characters for the names, 39 for\n"
    "DocumentName) is refused, as are MaxLines outside 14..80 and LeftMargin\n"
    "outside 0..255, which qmbuild /B would refuse.\n"
    "\n"
    "OUTPUT.CNF is replaced whole (a new file beside it, renamed over it); bytes\n"
    "past its first 388 are kept, and a file that is not a settings file is\n"
    "never written.\n"
    "\n"
    "--dump prints a settings file as such text; qmcnf reads it back to the same\n"
    "bytes (the fields the form does not show are printed where they hold\n"
    "anything but their defaults). A file that is not a settings file is refused.\n"
    "\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "Exit status: 0 written; 1 the source could not be read or used, or the\n"
    "output not written; 2 wrong arguments.\n";

// The first bytes of a file and its size; false with errno set when it
// cannot be read. A FIFO or device is refused before it is read.
bool read_head(const char* path, uint8_t* head, size_t cap, size_t& got, uint64_t& size) {
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int e = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    errno = e;
    return false;
  }
  size = uint64_t(st.st_size);
  got = 0;
  while (got < cap) {
    const ssize_t r = ::read(fd, head + got, cap - got);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += size_t(r);
  }
  ::close(fd);
  return true;
}

std::string reason(int e) { return e == EINVAL ? "not a regular file" : std::strerror(e); }

// Prints a settings file as readable text. A file shorter than 388 bytes
// reads as the builder reads it: the rest keeps the defaults.
int dump(const char* path) {
  uint8_t buf[builder::layout::kFileSize];
  size_t got = 0;
  uint64_t size = 0;
  if (!read_head(path, buf, sizeof buf, got, size)) {
    std::fprintf(stderr, "qmcnf: %s: %s\n", path, reason(errno).c_str());
    return 1;
  }
  if (!builder::is_settings_file(buf, got, size)) {
    std::fprintf(stderr, "qmcnf: %s: not a settings file\n", path);
    return 1;
  }
  builder::Settings s;
  s.set_defaults();
  s.load(buf, got);
  std::fputs(builder::write_settings_text(s).c_str(), stdout);
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}

// Replaces the settings file whole: a new file in the same directory with the
// settings and whatever the old one held past them, synced, then renamed
// over it. A link is followed: its target is replaced.
bool write_whole(const std::string& given, const builder::Settings& s, std::string& why) {
  std::string path = given;
  char real[PATH_MAX];
  struct stat lst;
  if (::lstat(given.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode) && ::realpath(given.c_str(), real) != nullptr)
    path = real;
  std::vector<uint8_t> old;
  struct stat st;
  const bool exists = ::stat(path.c_str(), &st) == 0;
  if (exists) {
    if (!S_ISREG(st.st_mode)) {
      why = S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "not a regular file";
      return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      why = std::strerror(errno);
      return false;
    }
    old.assign(std::istreambuf_iterator<char>(in), {});
    if (!builder::is_settings_file(old.data(), old.size(), old.size())) {
      why = "not a settings file; left as it is";
      return false;
    }
    if (::access(path.c_str(), W_OK) != 0) {
      why = std::strerror(errno);
      return false;
    }
  }
  const size_t cut = path.find_last_of('/');
  const std::string dir = cut == std::string::npos ? "." : path.substr(0, cut == 0 ? 1 : cut);
  const std::string base = cut == std::string::npos ? path : path.substr(cut + 1);
  std::string temp = dir + "/." + base.substr(0, 200) + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    why = std::strerror(errno);
    return false;
  }
  std::vector<uint8_t> bytes(s.bytes, s.bytes + sizeof s.bytes);
  if (old.size() > bytes.size()) bytes.insert(bytes.end(), old.begin() + ptrdiff_t(bytes.size()), old.end());
  bool ok = true;
  for (size_t done = 0; ok && done < bytes.size();) {
    const ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) ok = false;
    else done += size_t(w);
  }
  const mode_t mode = exists ? st.st_mode & 07777 : 0666 & ~[] { mode_t m = ::umask(0); ::umask(m); return m; }();
  if (ok) ok = ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
  if (!ok) why = std::strerror(errno);
  if (::close(fd) != 0 && ok) {
    ok = false;
    why = std::strerror(errno);
  }
  if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
    ok = false;
    why = std::strerror(errno);
  }
  if (!ok) ::unlink(temp.c_str());
  return ok;
}
}  // namespace

int main(int argc, char** argv) {
  if (int rc = apps::gnu_options(argc, argv, "qmcnf", kHelp); rc >= 0) return rc;
  if (argc == 3 && std::string(argv[1]) == "--dump") return dump(argv[2]);
  if (argc != 3) {
    std::fprintf(stderr, "usage: qmcnf SOURCE.txt OUTPUT.CNF | qmcnf --dump FILE.CNF\n");
    return 2;
  }
  // A settings text is a few kilobytes; anything but a file is refused
  // before it can block or run on for ever.
  std::string text, read_error;
  if (!host::read_regular_file(argv[1], uint64_t(1) << 20, text, read_error)) {
    std::fprintf(stderr, "qmcnf: cannot read %s: %s\n", argv[1], read_error.c_str());
    return 1;
  }
  std::istringstream in(text);
  builder::Settings s;
  s.set_defaults();
  s.empty_bookmarks();
  std::string error;
  std::vector<std::string> warnings;
  if (!builder::read_settings_text(in, s, error, 1, false, nullptr, &warnings) || in.bad()) {
    if (error.empty()) error = "cannot be read";
    std::fprintf(stderr, "qmcnf: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  for (const std::string& w : warnings) std::fprintf(stderr, "qmcnf: %s: %s\n", argv[1], w.c_str());
  // The ranges qmbuild /B accepts; what it would refuse is not written.
  bool in_range = true;
  for (const builder::RangeProblem& p : builder::check_ranges(s)) {
    std::fprintf(stderr, "qmcnf: %s: %s\n", argv[1], p.message.c_str());
    in_range = false;
  }
  if (!in_range) return 1;
  std::string why;
  if (!write_whole(argv[2], s, why)) {
    std::fprintf(stderr, "qmcnf: %s: %s\n", argv[2], why.c_str());
    return 1;
  }
  return 0;
}
