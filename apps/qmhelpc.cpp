// qmhelpc: the help compiler.
//   qmhelpc SOURCE OUTPUT                 compile help source into a help file
//   qmhelpc SOURCE OUTPUT --behind FILE   the help data after FILE's bytes,
//                                         with the trailer that points at it
//   qmhelpc --dump FILE                   print a help file as help source
// The output is written to a temporary file beside it and renamed, so a
// failed run never leaves a partial file.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "apps/gnu_options.h"
#include "helpc/binary.h"
#include "helpc/format.h"
#include "helpc/source.h"
#include "helpc/writer.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: qmhelpc SOURCE OUTPUT [--behind FILE]\n"
               "       qmhelpc --dump FILE\n");
  return 2;
}

bool read_whole(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), {});
  return !in.bad();
}

bool write_atomically(const std::string& path, const std::string& bytes, std::string& error) {
  std::filesystem::path target(path);
  std::filesystem::path dir = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  std::string tmpl = (dir / ("." + target.filename().string() + ".XXXXXX")).string();
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  int fd = ::mkstemp(name.data());
  if (fd < 0) {
    error = "cannot create a temporary file in " + dir.string() + ": " + std::strerror(errno);
    return false;
  }
  // mkstemp makes the file private; the help file is for everyone.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = std::string("cannot write ") + name.data() + ": " + std::strerror(errno);
      ::close(fd);
      ::unlink(name.data());
      return false;
    }
    done += size_t(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0 || ::rename(name.data(), path.c_str()) != 0) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    ::unlink(name.data());
    return false;
  }
  return true;
}

int dump(const std::string& path) {
  std::string bytes;
  if (!read_whole(path, bytes)) {
    std::fprintf(stderr, "qmhelpc: cannot read %s\n", path.c_str());
    return 1;
  }
  helpc::HelpSource src;
  uint32_t start = 0;
  std::string error;
  if (!helpc::read_help_bytes(bytes, src, start, error)) {
    std::fprintf(stderr, "qmhelpc: %s: %s\n", path.c_str(), error.c_str());
    return 1;
  }
  std::string text = helpc::format_source(src);
  if (start > 0)
    text = "# The help data follows " + std::to_string(start) +
           " bytes of other content: compile with --behind a file of those bytes.\n" + text;
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}

int compile(const std::string& source_path, const std::string& output, const std::string& behind) {
  std::string text;
  if (!read_whole(source_path, text)) {
    std::fprintf(stderr, "qmhelpc: cannot read %s\n", source_path.c_str());
    return 1;
  }
  helpc::HelpSource src;
  std::string error;
  std::vector<std::string> warnings;
  if (!helpc::parse_source(text, source_path, src, error, &warnings)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  for (const std::string& w : warnings) std::fprintf(stderr, "%s (warning)\n", w.c_str());
  std::string before;
  if (!behind.empty() && !read_whole(behind, before)) {
    std::fprintf(stderr, "qmhelpc: cannot read %s\n", behind.c_str());
    return 1;
  }
  if (before.size() > 0x7FFF0000u) {
    std::fprintf(stderr, "qmhelpc: %s is too large to carry help data\n", behind.c_str());
    return 1;
  }
  const std::string bytes = before + helpc::write_help(src, uint32_t(before.size()), !behind.empty());
  if (!write_atomically(output, bytes, error)) {
    std::fprintf(stderr, "qmhelpc: %s\n", error.c_str());
    return 1;
  }
  return 0;
}


const char kHelp[] =
    "Usage: qmhelpc SOURCE OUTPUT [--behind FILE]\n"
    "       qmhelpc --dump FILE\n"
    "Compiles readable help source into the builder's help file (QUILLM.HLP).\n"
    "\n"
    "  --behind FILE  write FILE's bytes first and the help data after them,\n"
    "                 with the trailer that lets the builder find it\n"
    "  --dump FILE    print a help file as help source; compiling that source\n"
    "                 gives the same bytes again\n"
    "  --help         show this help and exit\n"
    "  --version      show the version and exit\n"
    "\n"
    "The output is written beside its final name and renamed at the end, so a\n"
    "failed run never leaves a partial file. Errors in the source name the file,\n"
    "the line and the reason. See content/quillm.hlp.txt for the source format.\n"
    "\n"
    "Exit status: 0 done; 1 the source is wrong or a file could not be read or\n"
    "written; 2 wrong arguments.\n";
}  // namespace

int main(int argc, char** argv) {
  if (int rc = apps::gnu_options(argc, argv, "qmhelpc", kHelp); rc >= 0) return rc;
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 2 && args[0] == "--dump") return dump(args[1]);
  if (args.size() == 2) return compile(args[0], args[1], "");
  if (args.size() == 4 && args[2] == "--behind") return compile(args[0], args[1], args[3]);
  return usage();
}
