#pragma once
// What the viewer asks of the system it runs on, beyond the simulated PC:
// keeping bookmarks in the document program's own file, printing, and how
// many rows the terminal can show.
#include <cstdint>
#include <string>

namespace viewer {

class ViewerHost {
 public:
  enum class PrintResult { done, exists, failed };

  virtual ~ViewerHost() = default;
  // Writes the 150 bytes of the five bookmark slots into the record of the
  // document program, so that a crash at any moment leaves either the old
  // or the new slots and never a damaged document.
  virtual bool save_bookmarks(const uint8_t* area, std::string& error) = 0;
  // Sends text to the printer (empty destination) or into the named file;
  // an existing file is replaced only when asked to.
  virtual PrintResult print(const std::string& destination, const std::string& text,
                            bool replace, std::string& error) = 0;
  // The most text rows the display can show (25, 43 or 50 are used).
  virtual int max_rows() const { return 25; }
};

}  // namespace viewer
