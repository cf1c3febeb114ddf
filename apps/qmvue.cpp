// qmvue: the viewer stub. Run as a document program it shows the pages that
// follow it in its own file; run as `qmvue FILE` it shows that file's, or a
// text's made into pages.
//   on a terminal: the full-screen viewer (/NOMENU, /PAGE:n as DOS passes them)
//   output not a terminal, or --text: every page as plain UTF-8 text
//   --ansi, --html: every page with its colours, for a terminal or the web
//   /CHECK: checks the document and says what is wrong, if anything
//   /R: removes the document kept resident in qmdos (T at the menu there)
// The whole document is checked first: a damaged one shows nothing.
#include <fcntl.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <elf.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "apps/document_file.h"
#include "apps/gnu_options.h"
#include "apps/viewer_app.h"
#include "host/pty/control_socket.h"
#include "viewer/document.h"
#include "viewer/export.h"
#include "viewer/page_store.h"
#include "viewer/record.h"

namespace {

bool write_stdout(const std::string& s) {
  return s.empty() || std::fwrite(s.data(), 1, s.size(), stdout) == s.size();
}

// Every page to standard output in the given form.
int export_pages(apps::DocumentFile& file, viewer::ExportFormat format, const char* shown) {
  const viewer::Options options = viewer::read_options(file.record());
  viewer::PageStore store = file.pages(options);
  std::string error;
  const bool ok = viewer::export_document(store, options, format, write_stdout, error);
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "qmvue: standard output: %s\n", std::strerror(errno));
    return 2;
  }
  if (!ok) {
    // Checked when opened; only a file changed since then fails here.
    std::fprintf(stderr, "qmvue: %s: %s\n", shown, error.c_str());
    return 1;
  }
  return 0;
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

int check(apps::DocumentFile& file, const char* shown) {
  const int n = file.document().page_count;
  std::printf("%s: a %s of %d page%s; no faults found.\n", shown, file.is_text() ? "text" : "document", n,
              n == 1 ? "" : "s");
  // A full disk or a closed pipe is a failure like any other.
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
  std::fprintf(stderr, "qmvue: standard output: %s\n", std::strerror(errno));
  return 2;
}

const char kUsage[] =
    "usage: qmvue [FILE] [/NOMENU] [/PAGE:n] [/CHECK] [/R]\n"
    "             [--html | --ansi | --text]\n";

const char kHelp[] =
    "Usage: qmvue [FILE] [/NOMENU] [/PAGE:n] [/CHECK] [/R]\n"
    "             [--html | --ansi | --text]\n"
    "Shows a Quillmere document program's pages. Every document program starts\n"
    "with this viewer and, run itself, shows its own pages (MANUAL.EXE /PAGE:5).\n"
    "FILE may also be a text with colour codes (a source text, a capture saved\n"
    "with codes): its pages end at form feeds and after 64 lines.\n"
    "\n"
    "On a terminal the document is shown full-screen: F1 or h lists the keys,\n"
    "Esc or q leaves. When the output is not a terminal, every page is written\n"
    "as plain text.\n"
    "\n"
    "  /NOMENU    start without the document's menu\n"
    "  /PAGE:n    open page n (an empty or bad n opens page 1)\n"
    "  /CHECK     check the document and say what is wrong, if anything\n"
    "  /R         remove the document kept resident in qmdos\n"
    "  --html     write every page as one HTML page to standard output\n"
    "  --ansi     write every page with colours for a terminal (less -R)\n"
    "  --text     write every page as plain UTF-8 text\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "Bookmarks are the reader's own, kept in $XDG_STATE_HOME/quillmere/bookmarks\n"
    "(~/.local/state/quillmere/bookmarks); the document is never written.\n"
    "\n"
    "Inside qmdos, a document that allows it offers <T> at its menu: it stays\n"
    "resident in qmdos's PC, and Ctrl+Alt+R shows it over any program there\n"
    "(Esc gives the program back). /R removes it.\n"
    "\n"
    "Exit status: 0 shown (or sound); 1 the document is damaged, truncated or\n"
    "neither a document program nor a text; 2 the file could not be read, the\n"
    "output could not be written, or wrong arguments. T in qmdos and /R: 0 done;\n"
    "1 a document is already resident, or none is to remove; 255 qmdos cannot\n"
    "be reached.\n";

// This program's own file: /proc/self/exe where /proc is mounted, else the
// path it was started by (a chroot or a container often has no /proc).
const char* own_file() {
  const char* self = "/proc/self/exe";
  if (::access(self, R_OK) == 0) return self;
  const char* started = reinterpret_cast<const char*>(::getauxval(AT_EXECFN));
  return started != nullptr && *started != '\0' ? started : self;
}

// True when the file is an ELF program with nothing after its image: the
// stub itself (qmvue), not a document program. The image ends with its
// section headers or its last segment, whichever is further.
bool holds_no_pages(const char* file) {
  const int fd = ::open(file, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  Elf64_Ehdr eh;
  bool bare = false;
  if (::fstat(fd, &st) == 0 && ::pread(fd, &eh, sizeof eh, 0) == ssize_t(sizeof eh) &&
      std::memcmp(eh.e_ident, ELFMAG, SELFMAG) == 0 && eh.e_ident[EI_CLASS] == ELFCLASS64 &&
      eh.e_phentsize == sizeof(Elf64_Phdr) && eh.e_phnum < 256) {
    uint64_t end = eh.e_shoff + uint64_t(eh.e_shnum) * eh.e_shentsize;
    bool read_all = true;
    for (int i = 0; i < eh.e_phnum && read_all; ++i) {
      Elf64_Phdr ph;
      read_all = ::pread(fd, &ph, sizeof ph, off_t(eh.e_phoff + uint64_t(i) * sizeof ph)) == ssize_t(sizeof ph);
      if (read_all && ph.p_offset + ph.p_filesz > end) end = ph.p_offset + ph.p_filesz;
    }
    bare = read_all && uint64_t(st.st_size) <= end;
  }
  ::close(fd);
  return bare;
}

// qmdos's control socket, when this runs inside qmdos.
const char* qmdos_socket() {
  const char* socket = std::getenv("QMDOS_SOCKET");
  return socket != nullptr && *socket != '\0' ? socket : nullptr;
}

// Asks qmdos to keep a document resident (its absolute path) or to remove
// the resident one; says what qmdos's PC said.
int ask_qmdos(const std::string& tail) {
  const char* socket = qmdos_socket();
  if (socket == nullptr) {
    std::fprintf(stderr, "qmvue: no document is resident: one stays resident only inside qmdos\n");
    return 1;
  }
  std::string error;
  const std::optional<host::UtilityReply> reply = host::ask_utility(socket, {host::Utility::document, tail}, error);
  if (!reply) {
    std::fprintf(stderr, "qmvue: %s\n", error.c_str());
    return 255;
  }
  std::string out;
  for (char c : reply->output)
    if (c != '\r') out.push_back(c);
  // qmdos's PC answers in DOS's words; a failure is said on standard error.
  std::fputs(out.c_str(), reply->exit_code == 0 ? stdout : stderr);
  return reply->exit_code;
}

// T at the menu: the document, by its absolute path, to qmdos.
int stay_resident(const char* path) {
  char* real = ::realpath(path, nullptr);
  if (real == nullptr) {
    std::fprintf(stderr, "qmvue: %s: %s\n", path, std::strerror(errno));
    return 2;
  }
  std::string absolute = real;
  std::free(real);
  // A document at /R itself is not the removal.
  if (absolute == host::kRemoveDocument) absolute = "/" + absolute;
  if (!host::encode_request({host::Utility::document, absolute})) {
    std::fprintf(stderr, "qmvue: %s: the path is too long or holds control characters to stay resident\n",
                 absolute.c_str());
    return 2;
  }
  return ask_qmdos(absolute);
}

int run(int argc, char** argv) {
  if (int rc = apps::gnu_options(argc, argv, "qmvue", kHelp); rc >= 0) return rc;
  const char* const self = own_file();
  const char* path = self;
  const char* shown = argv[0];
  std::string tail;
  bool checking = false;
  bool removing = false;
  int format = -1;  // an ExportFormat when asked for
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const int asked = arg == "--html" ? int(viewer::ExportFormat::html)
                      : arg == "--ansi" ? int(viewer::ExportFormat::ansi)
                      : arg == "--text" ? int(viewer::ExportFormat::text)
                                        : -1;
    if (asked >= 0 && (format < 0 || format == asked)) {
      format = asked;
    } else if (is_switch(arg, "/CHECK", false)) {
      checking = true;
    } else if (is_switch(arg, "/R", false)) {
      removing = true;
    } else if (is_switch(arg, "/NOMENU", false) || is_switch(arg, "/PAGE:", true)) {
      tail += " " + arg;
    } else if (asked < 0 && arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
      // A mistyped option is no file name; ./--name still names a file.
      std::fprintf(stderr, "qmvue: unknown option %s\n", arg.c_str());
      std::fputs(kUsage, stderr);
      return 2;
    } else if (asked < 0 && path == self) {
      path = shown = argv[i];
    } else {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  // One document at most is resident: removing it needs no file.
  if (removing) return ask_qmdos(std::string(host::kRemoveDocument));
  if (path == self && holds_no_pages(self)) {
    std::fputs("qmvue: no file to show\n", stderr);
    std::fputs(kUsage, stderr);
    return 2;
  }
  apps::DocumentFile file;
  std::string error;
  if (!file.open(path, shown, error)) {
    std::fprintf(stderr, "qmvue: %s\n", error.c_str());
    return file.unreadable() ? 2 : 1;
  }
  if (checking) return check(file, shown);
  if (format >= 0) return export_pages(file, viewer::ExportFormat(format), shown);
  if (::isatty(STDOUT_FILENO) && ::isatty(STDIN_FILENO)) {
    bool staying = false;
    const int rc = apps::run_viewer(file, tail, qmdos_socket() != nullptr ? &staying : nullptr);
    return staying ? stay_resident(path) : rc;
  }
  return export_pages(file, viewer::ExportFormat::text, shown);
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
