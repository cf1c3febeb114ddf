#pragma once
// The viewer run on a document held in memory, with its keys given in
// advance: for tests, benchmarks and the fuzzer. Not part of the stub.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "viewer/document.h"
#include "viewer/page_store.h"
#include "viewer/viewer_host.h"

namespace viewer {

// Keeps what the viewer asked for instead of touching files or printers.
class MemoryHost : public ViewerHost {
 public:
  bool load_bookmarks(Bookmarks& marks) override;
  bool save_bookmark(int slot, const Bookmark& mark, const Bookmarks& shown, Bookmarks& kept,
                     std::string& error) override;
  PrintResult print(const std::string& destination, const std::string& text, bool replace,
                    std::string& error) override;
  int max_rows() const override { return rows; }
  bool display_size(int& c, int& r) const override {
    if (columns == 0) return false;
    c = columns;
    r = rows;
    return true;
  }
  std::string resident_hot_key() const override { return hot_key; }
  void stay_resident() override { stayed = true; }

  std::optional<Bookmarks> kept;  // the reader's own, once any is saved
  int saves = 0;
  bool refuse_saves = false;
  std::map<std::string, std::string> printed;  // destination ("" the printer) -> text
  int rows = 25;
  int columns = 0;  // nonzero: a display of columns x rows, not a PC's
  std::string hot_key;  // nonempty: the document may stay resident
  bool stayed = false;  // T was taken
};

// A key for the script: a viewer key code (see dialogs.h), or kTick to let
// one timer tick pass with no key.
inline constexpr int kTick = 0;

class KeyScript : public pc::Driver {
 public:
  // The bytes must outlive the script.
  KeyScript(const uint8_t* data, size_t size, pc::MachineConfig config = {});
  ~KeyScript() override;

  // Checks the document; false with the reason.
  bool open(std::string& error);
  const Document& document() const { return doc_; }
  // Runs QMVUE with the tail. Keys go in one at a time, each when the
  // viewer waits; once they are used up the screen is kept (screen_row)
  // and Esc is pressed until the viewer ends. Returns the exit code; a
  // viewer that will not end throws std::runtime_error.
  int run(const std::string& tail, const std::vector<int>& keys);

  // Called whenever the viewer waits, with the count of keys given so far.
  std::function<void(pc::Machine&, size_t)> on_wait;

  // The kept screen: row text (code page 437 bytes) and attributes.
  int screen_columns() const { return cols_; }
  int screen_rows() const { return rows_; }
  std::string screen_row(int row) const;
  uint8_t attribute(int row, int column) const;
  // The whole kept screen, rows joined by newlines.
  std::string screen() const;

  MemoryHost host;

  void idle(pc::Machine& m, pc::Wait reason) override;

 private:
  MemorySource src_;
  pc::MachineConfig config_;
  Document doc_;
  uint8_t record_[318] = {};
  std::unique_ptr<PageStore> store_;
  std::vector<int> keys_;
  size_t next_ = 0;
  int escapes_ = 0;
  std::vector<uint8_t> kept_;
  int rows_ = 25;
  int cols_ = 80;
};

// The BIOS key press for a viewer key code.
pc::KeyPress key_press(int code);

}  // namespace viewer
