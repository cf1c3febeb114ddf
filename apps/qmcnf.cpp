// qmcnf: writes a settings file (as the builder's form would save it) from a
// readable "Field = value" text, so that settings can be kept in version
// control as text.  Usage: qmcnf SOURCE.txt OUTPUT.CNF
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

#include "apps/gnu_options.h"
#include "builder/settings.h"
#include "builder/settings_text.h"
#include "host/regular_file.h"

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
    "with \\\" \\\\ and \\xHH) to keep leading blanks or odd bytes.\n"
    "\n"
    "--dump prints a settings file as such text; qmcnf reads it back to the same\n"
    "bytes (the fields the form does not show are printed where they hold\n"
    "anything but their defaults).\n"
    "\n"
    "The text the builder reads is a DOS text: lines end with CR LF. Convert a\n"
    "Linux text with unix2dos or sed 's/$/\\r/'.\n"
    "\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "Exit status: 0 written; 1 the source could not be read or used, or the\n"
    "output not written; 2 wrong arguments.\n";

// Prints a settings file as readable text. A file shorter than 388 bytes
// reads as the builder reads it: the rest keeps the defaults.
int dump(const char* path) {
  std::string error;
  const int fd = host::open_regular_file(path, error);
  if (fd < 0) {
    std::fprintf(stderr, "qmcnf: cannot read %s: %s\n", path, error.c_str());
    return 1;
  }
  uint8_t buf[builder::layout::kFileSize];
  size_t got = 0;
  while (got < sizeof buf) {
    const ssize_t n = ::read(fd, buf + got, sizeof buf - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      std::fprintf(stderr, "qmcnf: cannot read %s: %s\n", path, std::strerror(errno));
      ::close(fd);
      return 1;
    }
    if (n == 0) break;
    got += size_t(n);
  }
  ::close(fd);
  builder::Settings s;
  s.set_defaults();
  s.load(buf, got);
  std::fputs(builder::write_settings_text(s).c_str(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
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
  if (!builder::read_settings_text(in, s, error) || in.bad()) {
    if (error.empty()) error = "cannot be read";
    std::fprintf(stderr, "qmcnf: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  std::FILE* out = std::fopen(argv[2], "wb");
  if (out == nullptr || std::fwrite(s.bytes, 1, sizeof s.bytes, out) != sizeof s.bytes ||
      std::fclose(out) != 0) {
    std::fprintf(stderr, "qmcnf: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
