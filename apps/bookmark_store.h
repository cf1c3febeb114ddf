#pragma once
// The reader's bookmarks, kept per user and never in the document program:
// one small file per document under $XDG_STATE_HOME/quillmere/bookmarks/
// (~/.local/state/quillmere/bookmarks/ without it), named by the document's
// identity (DocumentFile::identity) so that a renamed or copied document
// keeps its bookmarks. Readers of the same document at once share the file:
// a save takes the directory's lock, reads what is there, changes its one
// slot and replaces the file whole, so no reader loses another's slot.
#include <string>

#include "viewer/record.h"

namespace apps {

// The directory for bookmark files; empty when neither XDG_STATE_HOME
// (absolute) nor HOME says where it is.
std::string bookmark_directory();

class BookmarkStore {
 public:
  // dir: see bookmark_directory; key: the file name; title: a comment in
  // the file for a person looking at it.
  BookmarkStore(std::string dir, std::string key, std::string title)
      : dir_(std::move(dir)), key_(std::move(key)), title_(std::move(title)) {}

  // False when this user keeps none for the document (or they cannot be read).
  bool load(viewer::Bookmarks& marks) const;
  bool save(int slot, const viewer::Bookmark& mark, const viewer::Bookmarks& shown, viewer::Bookmarks& kept,
            std::string& error);

  std::string path() const { return dir_ + "/" + key_; }

 private:
  std::string dir_;
  std::string key_;
  std::string title_;
};

}  // namespace apps
