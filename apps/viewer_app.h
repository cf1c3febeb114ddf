#pragma once
// The interactive viewer on this terminal: a simulated PC running QMVUE on
// the document, drawn and driven by the terminal host.
#include <optional>
#include <string>

#include "apps/bookmark_store.h"
#include "apps/document_file.h"
#include "viewer/viewer_host.h"

namespace apps {

// The hot key of a document kept resident in qmdos's PC (its word for the
// resident kernel: shift mask, scan code). Not one of the utilities' keys
// (Ctrl+Alt+C, Alt+Left Shift+C), and one a shell or an editor seldom
// wants.
inline constexpr const char* kResidentHotKeyName = "Ctrl+Alt+R";
inline constexpr uint16_t kResidentHotKey = 0x0C13;

// What the reader asks of Linux: bookmarks under XDG_STATE_HOME, the
// printer (lpr) and files. On a terminal (terminal) it takes the
// terminal's size; popped up in qmdos's PC it keeps the PC's 80 x 25.
class ReaderHost : public viewer::ViewerHost {
 public:
  ReaderHost(DocumentFile& file, bool terminal) : file_(file), terminal_(terminal) {}

  bool load_bookmarks(viewer::Bookmarks& marks) override;
  bool save_bookmark(int slot, const viewer::Bookmark& mark, const viewer::Bookmarks& shown,
                     viewer::Bookmarks& kept, std::string& error) override;
  PrintResult print(const std::string& destination, const std::string& text, bool replace,
                    std::string& error) override;
  int max_rows() const override;
  bool display_size(int& columns, int& rows) const override;
  std::string resident_hot_key() const override { return hot_key_; }
  void stay_resident() override { staying_ = true; }

  // Nonempty: staying resident is offered, with this hot key.
  void set_resident_hot_key(std::string name) { hot_key_ = std::move(name); }
  bool staying() const { return staying_; }

 private:
  PrintResult to_printer(const std::string& text, std::string& error);
  bool store();

  DocumentFile& file_;
  bool terminal_;
  std::optional<BookmarkStore> store_;
  std::string hot_key_;
  bool staying_ = false;
};

// tail: the DOS command tail (/NOMENU, /PAGE:n). With stay_resident given,
// the menu offers to stay resident, and whether the user chose it comes
// back there. Returns the exit code.
int run_viewer(DocumentFile& file, const std::string& tail, bool* stay_resident = nullptr);

}  // namespace apps
