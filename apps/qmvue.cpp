// qmvue: the viewer stub. Run as a document program it shows the pages that
// follow it in its own file; run as `qmvue FILE` it shows that file's.
// This version prints every text page as plain text.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host/cp437.h"
#include "viewer/document.h"

namespace {

bool read_file(const char* path, std::vector<uint8_t>& out, std::string& error) {
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = "not a regular file";
    ::close(fd);
    return false;
  }
  out.resize(size_t(st.st_size));
  size_t done = 0;
  while (done < out.size()) {
    ssize_t n = ::read(fd, out.data() + done, out.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? std::strerror(errno) : "the file shrank while being read";
      ::close(fd);
      return false;
    }
    done += size_t(n);
  }
  ::close(fd);
  return true;
}

std::string to_utf8(const std::string& line) {
  std::string out;
  for (char c : line) {
    uint8_t b = uint8_t(c);
    if (b == '\t' || (b >= 0x20 && b < 0x7F)) out.push_back(c);
    else out += host::cp437_to_utf8(b);
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const char* path = argc > 1 ? argv[1] : "/proc/self/exe";
  const char* shown = argc > 1 ? argv[1] : argv[0];
  std::vector<uint8_t> data;
  std::string error;
  if (!read_file(path, data, error)) {
    std::fprintf(stderr, "qmvue: %s: %s\n", shown, error.c_str());
    return 2;
  }
  viewer::Document doc;
  if (!viewer::open_document(data.data(), data.size(), doc, error)) {
    std::fprintf(stderr, "qmvue: %s: %s\n", shown, error.c_str());
    return 1;
  }
  std::string out;
  if (!doc.document_name.empty()) out += to_utf8(doc.document_name) + "\n";
  if (!doc.company_name.empty()) out += to_utf8(doc.company_name) + "\n";
  std::vector<std::string> lines;
  for (int page = 1; page <= doc.page_count; ++page) {
    if (!viewer::page_lines(doc, data.data(), data.size(), page, lines, error)) {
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
