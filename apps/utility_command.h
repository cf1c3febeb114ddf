#pragma once
// qmcaptur and qmtints as Linux commands: inside qmdos they ask it to run
// the utility in its PC; outside, installing starts a qmdos with the user's
// shell and the utility resident over it.
#include "host/pty/utility_request.h"

namespace apps {

int run_utility_command(host::Utility utility, int argc, char** argv);

}  // namespace apps
