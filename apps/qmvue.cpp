// qmvue: the viewer stub. Run as a document program it shows the pages that
// follow it in its own file; run as `qmvue FILE` it shows that file's.
// This version prints every text page as plain text, once the whole
// document has been checked: a damaged one prints nothing.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "host/cp437.h"
#include "viewer/document.h"

namespace {

// The file read where it is needed, never whole: it may be huge or sparse.
class FileSource : public viewer::Source {
 public:
  explicit FileSource(int fd, uint64_t size) : fd_(fd), size_(size) {}
  uint64_t size() const override { return size_; }
  bool read_at(uint64_t offset, uint8_t* out, size_t n) override {
    if (offset > size_ || n > size_ - offset) return false;
    size_t done = 0;
    while (done < n) {
      ssize_t r = ::pread(fd_, out + done, n - done, off_t(offset + done));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return false;
      done += size_t(r);
    }
    return true;
  }

 private:
  int fd_;
  uint64_t size_;
};

std::string to_utf8(const std::string& line) {
  std::string out;
  for (char c : line) {
    uint8_t b = uint8_t(c);
    if (b == '\t' || (b >= 0x20 && b < 0x7F)) out.push_back(c);
    else out += host::cp437_to_utf8(b);
  }
  return out;
}

int show(int fd, const char* shown) {
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    std::fprintf(stderr, "qmvue: %s: not a regular file\n", shown);
    return 2;
  }
  FileSource src(fd, uint64_t(st.st_size));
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
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const char* path = argc > 1 ? argv[1] : "/proc/self/exe";
  const char* shown = argc > 1 ? argv[1] : argv[0];
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    std::fprintf(stderr, "qmvue: %s: %s\n", shown, std::strerror(errno));
    return 2;
  }
  int rc = 2;
  try {
    rc = show(fd, shown);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qmvue: %s: %s\n", shown, e.what());
  }
  ::close(fd);
  return rc;
}
