// qmhelpc: the help compiler.
//   qmhelpc SOURCE OUTPUT                 compile help source into a help file
//   qmhelpc SOURCE OUTPUT --behind FILE   the help data after FILE's bytes,
//                                         with the trailer that points at it
//   qmhelpc --dump FILE                   print a help file as help source
// The output is written to a temporary file beside it and renamed, so a
// failed run never leaves a partial file. Only a regular file or a new name
// is replaced; a symbolic link is written through to its target.
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "apps/gnu_options.h"
#include "helpc/binary.h"
#include "helpc/format.h"
#include "helpc/source.h"
#include "helpc/writer.h"
#include "host/files/regular_file.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: qmhelpc SOURCE OUTPUT [--behind FILE]\n"
               "       qmhelpc --dump FILE\n");
  return 2;
}

// Inputs larger than this are refused by their size before they are read;
// a real help source or help file is a few hundred kilobytes.
constexpr uint64_t kMaxInput = uint64_t(256) << 20;

bool read_input(const std::string& path, std::string& out) {
  std::string error;
  if (host::read_regular_file(path, kMaxInput, out, error)) return true;
  std::fprintf(stderr, "qmhelpc: cannot read %s: %s\n", path.c_str(), error.c_str());
  return false;
}

// The file a write to path lands in: symbolic links followed to their
// target, which must be a regular file or not exist yet.
bool output_target(const std::string& path, std::string& target, std::string& error) {
  target = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (::lstat(target.c_str(), &st) != 0) {
      if (errno == ENOENT) return true;
      error = "cannot write " + path + ": " + std::strerror(errno);
      return false;
    }
    if (S_ISREG(st.st_mode)) return true;
    if (!S_ISLNK(st.st_mode)) {
      error = "cannot write " + path + ": not a regular file";
      return false;
    }
    std::vector<char> buf(size_t(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
    const ssize_t n = ::readlink(target.c_str(), buf.data(), buf.size());
    if (n < 0 || size_t(n) >= buf.size()) {
      error = "cannot write " + path + ": " + std::strerror(n < 0 ? errno : ENAMETOOLONG);
      return false;
    }
    const std::string link(buf.data(), size_t(n));
    const std::filesystem::path from(target);
    target = link[0] == '/' || !from.has_parent_path() ? link : (from.parent_path() / link).string();
  }
  error = "cannot write " + path + ": " + std::strerror(ELOOP);
  return false;
}

bool write_atomically(const std::string& path, const std::string& bytes, std::string& error) {
  std::string final_name;
  if (!output_target(path, final_name, error)) return false;
  std::filesystem::path target(final_name);
  std::filesystem::path dir = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  // A short name of its own, so that it fits beside an output name of any length.
  std::string tmpl = (dir / ".qmhelpc.XXXXXX").string();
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
      error = "cannot write " + path + ": " + std::strerror(n < 0 ? errno : ENOSPC);
      ::close(fd);
      ::unlink(name.data());
      return false;
    }
    done += size_t(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0 || ::rename(name.data(), final_name.c_str()) != 0) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    ::unlink(name.data());
    return false;
  }
  return true;
}

int dump(const std::string& path) {
  std::string bytes;
  if (!read_input(path, bytes)) return 1;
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
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "qmhelpc: cannot write the standard output: %s\n", std::strerror(errno));
    return 1;
  }
  return 0;
}

int compile(const std::string& source_path, const std::string& output, const std::string& behind) {
  std::string text;
  if (!read_input(source_path, text)) return 1;
  helpc::HelpSource src;
  std::string error;
  std::vector<std::string> warnings;
  if (!helpc::parse_source(text, source_path, src, error, &warnings)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  for (const std::string& w : warnings) std::fprintf(stderr, "%s (warning)\n", w.c_str());
  std::string before;
  if (!behind.empty() && !read_input(behind, before)) return 1;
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
    "failed run never leaves a partial file; only a regular file or a new name\n"
    "is replaced, and a symbolic link is written through. Inputs are regular\n"
    "files of at most 256 MiB. Errors in the source name the file, the line and\n"
    "the reason. See content/quillm.hlp.txt for the source format.\n"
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
