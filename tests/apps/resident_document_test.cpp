// qmdos's side of a document program that stays resident: the document
// checked again, one resident at a time, removal.
#include "apps/resident_document.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builder/settings.h"
#include "lambda_program.h"
#include "pc/dos_api.h"
#include "temp_dir.h"
#include "viewer/viewer_support.h"

namespace {

TEST(ResidentDocument, OneCheckedDocumentAtATimeUntilRemoved) {
  TempDir dir;
  dir.write("DOC.EXE", viewer_test::make_document("hello\r\n", [](builder::Settings& s) { s.set_tsr_enabled(true); }));
  dir.write("STAYS.EXE",
            viewer_test::make_document("hello\r\n", [](builder::Settings& s) { s.set_tsr_enabled(false); }));
  dir.write("JUNK.EXE", std::string("MZ\x01\x02", 4));
  const std::string doc = dir.path() + "/DOC.EXE";
  struct Step {
    std::string tail;
    int exit_code;
    const char* said;
  };
  const std::vector<Step> steps = {
      {"/R", 1, "No document is resident.\r\n"},
      {dir.path() + "/JUNK.EXE", 1, "JUNK.EXE: the file is too short to hold document pages\r\n"},
      {dir.path() + "/NONE.EXE", 2, "No such file or directory"},
      {dir.path() + "/STAYS.EXE", 1, "STAYS.EXE: this document does not stay resident\r\n"},
      {doc, 0, "DOC.EXE stays resident: Ctrl+Alt+R shows it over any program; /R removes it.\r\n"},
      {doc, 1, "A document is already resident: Ctrl+Alt+R shows it, /R removes it.\r\n"},
      {"/R", 0, "The resident document is removed.\r\n"},
      {"/R", 1, "No document is resident.\r\n"},
      // Its memory was given back: it can stay again.
      {doc, 0, "DOC.EXE stays resident"},
  };
  pc::Machine m;
  apps::ResidentDocuments documents;
  documents.install(m.dos());
  // Requests come while a foreground program runs, as in qmdos.
  add_lambda(m, "FORE", [&](pc::Machine& mm, const pc::Process&) {
    for (const Step& s : steps) {
      SCOPED_TRACE(s.tail);
      const host::UtilityReply reply = documents.serve(mm, s.tail);
      EXPECT_EQ(reply.exit_code, s.exit_code);
      EXPECT_NE(reply.output.find(s.said), std::string::npos) << reply.output;
    }
    return 0;
  });
  EXPECT_EQ(m.dos().run("FORE", ""), 0);
}

}  // namespace
