// qmvue: the viewer stub. Run as a document program it shows the pages that
// follow it in its own file; run as `qmvue FILE` it shows that file's.
//   on a terminal: the full-screen viewer (/NOMENU, /PAGE:n as DOS passes them)
//   output not a terminal: every text page as plain text
//   /CHECK: checks the document and says what is wrong, if anything
// The whole document is checked first: a damaged one shows nothing.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "apps/document_file.h"
#include "apps/gnu_options.h"
#include "apps/viewer_app.h"
#include "host/cp437.h"
#include "viewer/document.h"

namespace {

std::string to_utf8(const std::string& line) {
  std::string out;
  for (char c : line) {
    uint8_t b = uint8_t(c);
    if (b == '\t' || (b >= 0x20 && b < 0x7F)) out.push_back(c);
    else out += host::cp437_to_utf8(b);
  }
  return out;
}

// A full disk or a closed pipe is a failure like any other.
int flushed() {
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
  std::fprintf(stderr, "qmvue: cannot write the standard output: %s\n", std::strerror(errno));
  return 2;
}

int show(int fd, const char* shown) {
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    std::fprintf(stderr, "qmvue: %s: not a regular file\n", shown);
    return 2;
  }
  apps::FileSource src(fd, uint64_t(st.st_size));
  viewer::Document doc;
  std::string error;
  if (!viewer::open_document(src, doc, error)) {
    std::fprintf(stderr, "qmvue: %s: %s\n", shown, error.c_str());
    return 1;
  }
  std::string out;
  if (!doc.document_name.empty()) out += to_utf8(doc.document_name) + "\n";
  if (!doc.company_name.empty()) out += to_utf8(doc.company_name) + "\n";
  std::vector<std::string> lines;
  for (int page = 1; page <= doc.page_count; ++page) {
    // Checked when opened; only a file changed since then fails here.
    if (!viewer::page_lines(doc, src, page, lines, error)) {
      std::fputs(out.c_str(), stdout);
      std::fprintf(stderr, "qmvue: %s: %s\n", shown, error.c_str());
      return 1;
    }
    std::string rule(60, '-');
    out += rule + " page " + std::to_string(page) + " of " + std::to_string(doc.page_count) + "\n";
    for (const std::string& l : lines) out += to_utf8(viewer::without_colour_codes(l)) + "\n";
    if (out.size() > (1u << 16)) {
      std::fputs(out.c_str(), stdout);
      out.clear();
    }
  }
  std::fputs(out.c_str(), stdout);
  return flushed();
}

// The switches a document program takes, in any case; anything else is
// the file to show (a Linux path may start with a slash too).
bool is_switch(const std::string& arg, const char* name, bool prefix) {
  const size_t n = std::strlen(name);
  if (arg.size() < n || (!prefix && arg.size() != n)) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::toupper(uint8_t(arg[i])) != name[i]) return false;
  return true;
}

int check(const char* path, const char* shown) {
  apps::DocumentFile file;
  std::string error;
  if (!file.open(path, shown, error)) {
    std::fprintf(stderr, "qmvue: %s\n", error.c_str());
    return file.unreadable() ? 2 : 1;
  }
  const int n = file.document().page_count;
  std::printf("%s: a document of %d page%s; no faults found.\n", shown, n, n == 1 ? "" : "s");
  return flushed();
}

int interactive(const char* path, const char* shown, const std::string& tail) {
  apps::DocumentFile file;
  std::string error;
  if (!file.open(path, shown, error)) {
    std::fprintf(stderr, "qmvue: %s\n", error.c_str());
    return file.unreadable() ? 2 : 1;
  }
  return apps::run_viewer(file, tail);
}

const char kHelp[] =
    "Usage: qmvue [FILE] [/NOMENU] [/PAGE:n] [/CHECK]\n"
    "Shows a Quillmere document program's pages. Every document program starts\n"
    "with this viewer and, run itself, shows its own pages (MANUAL.EXE /PAGE:5).\n"
    "\n"
    "On a terminal (80 x 25 at least) the document is shown full-screen: F1 lists\n"
    "the keys, Esc leaves. When the output is not a terminal, every text page is\n"
    "printed as plain text.\n"
    "\n"
    "  /NOMENU    start without the document's menu\n"
    "  /PAGE:n    open page n (an empty or bad n opens page 1)\n"
    "  /CHECK     check the document and say what is wrong, if anything\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "Exit status: 0 shown (or sound); 1 the document is damaged, truncated or not\n"
    "a document program; 2 the file could not be read, the output could not be\n"
    "written, or wrong arguments.\n";

int run(int argc, char** argv) {
  if (int rc = apps::gnu_options(argc, argv, "qmvue", kHelp); rc >= 0) return rc;
  const char* path = "/proc/self/exe";
  const char* shown = argv[0];
  std::string tail;
  bool checking = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (is_switch(arg, "/CHECK", false)) {
      checking = true;
    } else if (is_switch(arg, "/NOMENU", false) || is_switch(arg, "/PAGE:", true)) {
      tail += " " + arg;
    } else if (std::strcmp(path, "/proc/self/exe") == 0) {
      path = shown = argv[i];
    } else {
      std::fprintf(stderr, "usage: qmvue [FILE] [/NOMENU] [/PAGE:n] [/CHECK]\n");
      return 2;
    }
  }
  if (checking) return check(path, shown);
  if (::isatty(STDOUT_FILENO) && ::isatty(STDIN_FILENO)) return interactive(path, shown, tail);
  // Not blocking on a FIFO: show() refuses anything but a regular file.
  int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    std::fprintf(stderr, "qmvue: %s: %s\n", shown, std::strerror(errno));
    return 2;
  }
  int rc = show(fd, shown);
  ::close(fd);
  return rc;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qmvue: %s\n", e.what());
    return 2;
  }
}
