#pragma once
// QMVUE: the document viewer as a program of the simulated PC. It shows the
// pages of a document that the host has opened and checked, reads the keys
// of the help page every document carries, and asks the host to keep
// bookmarks and to print.
//
// Command tail: /NOMENU skips the start-up menu; /PAGE:n opens page n (an
// empty or bad n opens page 1).
#include <cstdint>
#include <string>

#include "pc/program.h"
#include "viewer/page_store.h"
#include "viewer/record.h"
#include "viewer/viewer_host.h"

namespace viewer {

struct StartOptions {
  bool no_menu = false;
  int page = 1;
};
StartOptions parse_tail(const std::string& tail, int page_count);

class ViewerProgram : public pc::Program {
 public:
  // record: the document's 318-byte settings record, as read when opened.
  ViewerProgram(PageStore& store, const uint8_t* record, ViewerHost& host);
  const char* name() const override { return "QMVUE"; }
  uint32_t image_bytes() const override { return 4096; }
  int main(pc::Machine& m, const pc::Process& p) override;

 private:
  PageStore& store_;
  uint8_t record_[kRecordBytes];
  ViewerHost& host_;
};

}  // namespace viewer
