#pragma once
// What the viewer asks of the system it runs on, beyond the simulated PC:
// keeping the reader's bookmarks, printing, how many rows the terminal can
// show, and whether the document can stay resident.
#include <cstdint>
#include <string>

#include "viewer/record.h"

namespace viewer {

class ViewerHost {
 public:
  enum class PrintResult { done, exists, failed };

  virtual ~ViewerHost() = default;
  // The reader's own bookmarks for this document; false when there are
  // none yet (the record's are offered then) or they cannot be read.
  virtual bool load_bookmarks(Bookmarks& marks) = 0;
  // Keeps one slot. What is kept may have changed since it was loaded
  // (another reader of the same document): the slot goes into that, and
  // kept comes back whole. shown is what the viewer showed, taken as the
  // start when nothing is kept yet.
  virtual bool save_bookmark(int slot, const Bookmark& mark, const Bookmarks& shown, Bookmarks& kept,
                             std::string& error) = 0;
  // Sends text to the printer (empty destination) or into the named file;
  // an existing file is replaced only when asked to.
  virtual PrintResult print(const std::string& destination, const std::string& text,
                            bool replace, std::string& error) = 0;
  // The most text rows the display can show (25, 43 or 50 are used).
  virtual int max_rows() const { return 25; }
  // The display's size when it is not a PC's screen (a terminal): then the
  // viewer uses all of it. false: a PC screen of 80 columns.
  virtual bool display_size(int& columns, int& rows) const {
    (void)columns;
    (void)rows;
    return false;
  }
  // The hot key of a resident document ("Ctrl+Alt+R"), where there is a PC
  // for it to stay resident in; empty: staying resident is not offered.
  virtual std::string resident_hot_key() const { return {}; }
  // T at the menu: the document is to stay resident once the viewer ends.
  virtual void stay_resident() {}
};

}  // namespace viewer
