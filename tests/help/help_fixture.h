#pragma once
// A simulated PC over a temporary directory for the help reader and
// viewer: help files written there, a program to run the code under test
// in, and a driver that gives the viewer its keys and looks at the screen
// whenever the viewer waits for more.
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "helpc/model.h"
#include "host/files/posix_files.h"
#include "pc/faulty_files.h"
#include "pc/machine.h"
#include "pc/program.h"
#include "screen/screen.h"
#include "temp_dir.h"

namespace help_test {

// Topic n of a test file: lines "t<n> line <i>", window at (top 2, left 2),
// 30 wide, 6 high, no shadow, history mode 1.
helpc::Topic topic(int n, int lines, std::vector<helpc::Link> links = {});
helpc::Link link(int line, int column, char key, int target, int extent = 2);

class Driver : public pc::Driver {
 public:
  void idle(pc::Machine& m, pc::Wait reason) override;
  // What to do at the next waits, in order: press keys ("Down Tab x"), or
  // look at the screen.
  void keys(const std::string& names);
  void then(std::function<void()> check);
  bool finished() const { return steps_.empty(); }

 private:
  std::deque<std::function<void(pc::Machine&)>> steps_;
  int escapes_ = 0;
};

class HelpFixture {
 public:
  HelpFixture();
  void write(const std::string& name, const std::string& bytes) { dir.write(name, bytes); }
  void write(const std::string& name, const helpc::HelpSource& src);
  // Runs body as a program of the machine; returns its exit code.
  int run(std::function<int(pc::Machine&, const pc::Process&)> body);
  // The viewer on QUILLM.HLP at topic, driven by driver; the help status.
  int show(int topic);

  // Row r (1-based) of the screen, columns c1..c2, as text.
  std::string text(int row, int c1 = 1, int c2 = 80) const;
  uint8_t attr(int row, int column) const;
  // "row,col" of the cursor, or "hidden".
  std::string cursor() const;
  std::vector<uint8_t> cells() const;  // the whole of page 0

  TempDir dir;
  pc::Machine m;
  host::PosixFiles files;
  pc::FaultyFiles faulty{files};
  Driver driver;
};

}  // namespace help_test
