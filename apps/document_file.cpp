/*
 * Opens the file the viewer shows and serves its pages, its settings record and an identity hash.
 * A document program is read in place through FileSource. Any other file is tried as a text,
 * converted and paginated in memory by the builder, and then read through a MemorySource over
 * text_document_. In both cases the record is the last sizeof record_ bytes of the document. open
 * must succeed before pages, page_lines or identity are used.
 */
#include "apps/document_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "builder/generator.h"
#include "builder/memory_io.h"
#include "builder/settings.h"
#include "viewer/text_file.h"

namespace apps {

namespace {
namespace lay = builder::layout;
// A text is read whole: 4,096 pages of 64 lines of 136 characters, and room.
constexpr uint64_t kMaxTextBytes = 64ull << 20;

// A read that returns 0 before n bytes arrive (end of file) fails.
bool read_exact(int fd, uint64_t offset, uint8_t* out, size_t n) {
  size_t done = 0;
  while (done < n) {
    ssize_t r = ::pread(fd, out + done, n - done, off_t(offset + done));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    done += size_t(r);
  }
  return true;
}

}  // namespace

bool FileSource::read_at(uint64_t offset, uint8_t* out, size_t n) {
  // Written to avoid computing offset + n: with size 100, offset 90 and n 20, the check 20 > 10
  // rejects the read.
  if (offset > size_ || n > size_ - offset) return false;
  return read_exact(fd_, offset, out, n);
}

DocumentFile::~DocumentFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool DocumentFile::open(const std::string& path, const std::string& shown, std::string& error) {
  // Not blocking on a FIFO: anything but a regular file is refused below.
  fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat st;
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) {
    error = shown + ": " + std::strerror(errno);
    // unreadable_ is set only for these two failures; every later failure means the file was read
    // and found unsound.
    unreadable_ = true;
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    error = shown + ": not a regular file";
    unreadable_ = true;
    return false;
  }
  size_ = uint64_t(st.st_size);
  src_ = std::make_unique<FileSource>(fd_, size_);
  // When the file is not a document program, open_text either keeps open_document's message or
  // replaces it with its own.
  if (!viewer::open_document(*src_, doc_, error)) {
    if (!open_text(shown, error)) {
      error = shown + ": " + error;
      return false;
    }
    return true;
  }
  // When the file is shorter than the record, the subtraction wraps past size_, so read_at rejects
  // it rather than reading out of range.
  if (!src_->read_at(size_ - sizeof record_, record_, sizeof record_)) {
    error = shown + ": the settings record cannot be read";
    return false;
  }
  return true;
}

bool DocumentFile::open_text(const std::string& shown, std::string& error) {
  // A program that is not a sound document (a damaged or truncated one)
  // keeps the reason found: it is no text either.
  uint8_t magic[4] = {};
  const bool magic_read = src_->read_at(0, magic, size_ < 4 ? size_t(size_) : 4);
  // An ELF or MZ executable header means a damaged document program, so the error left by
  // open_document stands.
  if (magic_read && ((size_ >= 4 && std::memcmp(magic, "\x7f" "ELF", 4) == 0) ||
                     (size_ >= 2 && magic[0] == 'M' && magic[1] == 'Z')))
    return false;
  if (size_ > kMaxTextBytes) {
    error = "not a document program, and too large for a text";
    return false;
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(size_));
  if (!src_->read_at(0, bytes.data(), bytes.size())) {
    error = "cannot be read";
    return false;
  }
  if (!viewer::text_to_cp437(bytes)) {
    error = "not a document program or a text";
    return false;
  }
  viewer::to_dos_line_ends(bytes);
  builder::Settings settings;
  settings.set_defaults();
  settings.empty_bookmarks();
  const size_t slash = shown.find_last_of('/');
  // The document name is the last component of shown: "docs/story.txt" gives "story.txt".
  settings.set_document_name(slash == std::string::npos ? shown : shown.substr(slash + 1));
  settings.set_skip_menu(true);
  settings.set_tsr_enabled(false);
  builder::MemorySource in(bytes.data(), bytes.size());
  builder::MemorySink out;
  const builder::GenerateResult r = builder::generate_document(settings, 0, in, out);
  if (r.status == builder::GenerateStatus::too_many_pages) {
    error = "the text runs past " + std::to_string(builder::kMaxTextPages) + " pages of " +
            std::to_string(settings.max_lines()) + " lines";
    return false;
  }
  if (r.status != builder::GenerateStatus::ok) {
    error = "the text cannot be made into pages";
    return false;
  }
  // src_ points into text_document_, which must not be resized while src_ is in use.
  text_document_ = std::move(out.bytes);
  size_ = text_document_.size();
  // Replacing src_ destroys the FileSource; fd_ itself stays open.
  src_ = std::make_unique<viewer::MemorySource>(text_document_.data(), text_document_.size());
  if (!viewer::open_document(*src_, doc_, error) ||
      !src_->read_at(size_ - sizeof record_, record_, sizeof record_)) {
    // Clearing makes is_text false again after a failed conversion.
    text_document_.clear();
    return false;
  }
  return true;
}

std::vector<int> DocumentFile::line_counts() const {
  std::vector<int> counts;
  for (const viewer::PageRef& p : doc_.pages) counts.push_back(p.lines);
  return counts;
}

bool DocumentFile::page_lines(int page, std::vector<std::string>& lines, std::string& error) {
  return viewer::page_lines(doc_, *src_, page, lines, error);
}

std::string DocumentFile::identity() {
  // Only a successful result is cached, so after a read failure the next call hashes again.
  if (!identity_.empty()) return identity_;
  // FNV-1a, 64 bits: stable, and enough to tell one reader's documents apart.
  uint64_t h = 0xcbf29ce484222325ull;
  auto mix = [&h](const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
  };
  // The page count is mixed as two low-order-first bytes, so only its low 16 bits count; page line
  // counts are mixed the same way.
  const uint8_t count[2] = {uint8_t(doc_.page_count), uint8_t(doc_.page_count >> 8)};
  mix(count, sizeof count);
  std::vector<uint8_t> block;
  for (const viewer::PageRef& p : doc_.pages) {
    const uint8_t lines[2] = {uint8_t(p.lines), uint8_t(p.lines >> 8)};
    mix(lines, sizeof lines);
    block.resize(p.bytes);
    if (!src_->read_at(p.offset, block.data(), block.size())) return std::string();
    mix(block.data(), block.size());
  }
  uint8_t rec[viewer::kRecordBytes];
  std::memcpy(rec, record_, sizeof rec);
  // Zeroing the bookmark slots and the 4-byte index position keeps the identity unchanged when
  // only these change.
  std::memset(rec + lay::kBookmarks, 0, viewer::kBookmarkAreaBytes);
  std::memset(rec + lay::kIndexPosition, 0, 4);
  mix(rec, sizeof rec);
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
  identity_ = hex;
  return identity_;
}

viewer::PageStore DocumentFile::pages(const viewer::Options& options) {
  // The lambda captures this, so the DocumentFile must outlive the returned PageStore.
  return viewer::PageStore(
      line_counts(),
      [this](int page, std::vector<std::string>& lines, std::string& error) { return page_lines(page, lines, error); },
      options.page_breaks);
}

}  // namespace apps
