#pragma once
// The document program file the viewer shows: opened once, checked, and
// only ever read. The reader's bookmarks are kept elsewhere
// (apps/bookmark_store.h), under the document's identity.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "viewer/document.h"
#include "viewer/record.h"
#include "viewer/page_store.h"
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

  // path: the file to show; shown: its name in messages. A file that is
  // not a document program but a text (a source text, a capture saved with
  // colour codes) is made into a document in memory, as the builder would
  // with its default settings: pages at form feeds and every 64 lines. On
  // failure the message says what is wrong; false.
  bool open(const std::string& path, const std::string& shown, std::string& error);
  // Whether what is shown was read as a text rather than a document program.
  bool is_text() const { return !text_document_.empty(); }
  // After a failed open: whether the file itself could not be read (as
  // against read and found unsound).
  bool unreadable() const { return unreadable_; }

  const viewer::Document& document() const { return doc_; }
  const uint8_t* record() const { return record_; }
  // Every page's line count, help page first.
  std::vector<int> line_counts() const;
  bool page_lines(int page, std::vector<std::string>& lines, std::string& error);
  // The pages as the viewer reads them, read from this file as needed.
  viewer::PageStore pages(const viewer::Options& options);

  // What makes this document itself, as 16 hex digits: a hash of every
  // page's lines as stored, the page count and the settings record without
  // its bookmark slots and the index position. The stub in front and the
  // file's name and place do not count, so a copy, a renamed file or one
  // rebuilt with another viewer version has the same identity. Empty when
  // the file can no longer be read.
  std::string identity();

 private:
  bool open_text(const std::string& shown, std::string& error);

  bool unreadable_ = false;
  std::string identity_;
  std::vector<uint8_t> text_document_;  // a text made into a document
  int fd_ = -1;
  uint64_t size_ = 0;
  std::unique_ptr<viewer::Source> src_;
  viewer::Document doc_;
  uint8_t record_[viewer::kRecordBytes] = {};
};

}  // namespace apps
