#pragma once
// The document program file the viewer shows: opened once, checked, and
// written only to keep bookmarks. A running document program is its own
// file, which Linux will not open for writing ("Text file busy"): then the
// file is replaced whole by a finished copy, renamed over it in one step.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "viewer/document.h"
#include "viewer/record.h"

namespace apps {

// A file read where it is needed, never whole: it may be huge or sparse.
class FileSource : public viewer::Source {
 public:
  FileSource(int fd, uint64_t size) : fd_(fd), size_(size) {}
  uint64_t size() const override { return size_; }
  bool read_at(uint64_t offset, uint8_t* out, size_t n) override;

 private:
  int fd_;
  uint64_t size_;
};

class DocumentFile {
 public:
  DocumentFile() = default;
  ~DocumentFile();
  DocumentFile(const DocumentFile&) = delete;
  DocumentFile& operator=(const DocumentFile&) = delete;

  // path: the file to show; shown: its name in messages. On failure the
  // message says what is wrong; false.
  bool open(const std::string& path, const std::string& shown, std::string& error);
  // After a failed open: whether the file itself could not be read (as
  // against read and found unsound).
  bool unreadable() const { return unreadable_; }

  const viewer::Document& document() const { return doc_; }
  const uint8_t* record() const { return record_; }
  // Every page's line count, help page first.
  std::vector<int> line_counts() const;
  bool page_lines(int page, std::vector<std::string>& lines, std::string& error);

  // Puts the five bookmark slots (150 bytes) into the file's record, after
  // making sure the file is still the document that was opened.
  bool save_bookmarks(const uint8_t* area, std::string& error);

 private:
  bool still_same(int fd, uint64_t& size, std::string& error) const;
  bool replace_whole(const uint8_t* area, std::string& error);

  std::string path_;  // resolved: the real file, not /proc/self/exe
  bool unreadable_ = false;
  int fd_ = -1;
  uint64_t size_ = 0;
  std::unique_ptr<FileSource> src_;
  viewer::Document doc_;
  uint8_t record_[viewer::kRecordBytes] = {};
};

}  // namespace apps
