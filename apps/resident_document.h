#pragma once
// A document kept resident in qmdos's PC: QMRESDOC, the PC program that
// stays resident through the resident kernel with one document and pops
// its reader up over the foreground program on the hot key, and qmdos's
// side of a document program's request (stay resident, or /R).
#include <memory>
#include <string>

#include "host/pty/utility_request.h"
#include "pc/dos.h"
#include "pc/machine.h"
#include "qmdos/bridge.h"

namespace apps {

class ResidentDocuments {
 public:
  ResidentDocuments();
  ~ResidentDocuments();

  // Makes QMRESDOC known to the PC's DOS.
  void install(pc::Dos& dos);
  // A document program's request: tail is host::kRemoveDocument or the
  // document's absolute path, opened and checked here as the viewer stub
  // checks it before QMRESDOC takes it. The reply is QMRESDOC's (or the
  // reason the document was refused) and its exit code.
  host::UtilityReply serve(pc::Machine& m, const std::string& tail);

  // Lets the bridge's PC keep documents resident; this must outlive the run.
  void serve_in(qmdos::BridgeOptions& options) {
    options.install = [this](pc::Dos& dos) { install(dos); };
    options.document = [this](pc::Machine& m, const std::string& tail) { return serve(m, tail); };
  }

  struct Held;

 private:
  // The document the next QMRESDOC start takes.
  std::shared_ptr<Held> pending_;
};

}  // namespace apps
