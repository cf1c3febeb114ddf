/*
 * Runs a resident utility, screen capture or colour code, as a Linux command. Inside qmdos it
 * sends the command tail over qmdos's control socket and prints the reply with its exit code.
 * Outside qmdos, /R runs the utility once in line mode; otherwise it starts qmdos's bridge with
 * the utility as the first program, so the utility stays resident over this terminal until the
 * shell exits. That bridge can also keep documents resident through a ResidentDocuments.
 */
#include "apps/utility_command.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "qmdos/bridge.h"
#include "apps/gnu_options.h"
#include "apps/resident_document.h"
#include "wiring/system.h"
#include "host/pty/control_socket.h"

namespace apps {

namespace {

std::string help_text(const std::string& command, const std::string& program, const char* does,
                      const char* hot_key) {
  return "Usage: " + command + " [/R] [/NOS]\n" + "The resident " + does + " (" + program +
         "), popped up with " + hot_key +
         ".\n"
         "\n"
         "Inside qmdos it is made resident in (or, with /R, removed from) the\n"
         "simulated PC that runs your shell; outside qmdos it starts qmdos with your\n"
         "shell and stays resident over this terminal until the shell exits.\n"
         "\n"
         "  /R    remove the resident copy\n"
         "  /NOS  no swapping: the whole utility stays in conventional memory\n"
         "  --help     show this help and exit\n"
         "  --version  show the version and exit\n"
         "\n"
         "Exit status: the utility's exit code (0; 255 when it cannot stay\n"
         "resident or cannot be reached).\n";
}

// DOS text ends its lines with CR LF; only the LF reaches standard output.
void print_dos_text(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != '\r') out.push_back(c);
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
}

}  // namespace

int run_utility_command(host::Utility utility, int argc, char** argv) {
  const std::string program = host::utility_program(utility);
  std::string command = program;
  // The command name is the PC program's name in lower case.
  std::transform(command.begin(), command.end(), command.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  const bool capture = utility == host::Utility::capture;
  const std::string help = help_text(command, program, capture ? "screen capture utility" : "colour-code utility",
                                     capture ? "Ctrl+Alt+C" : "Alt+Left Shift+C");
  if (int rc = gnu_options(argc, argv, command.c_str(), help.c_str()); rc >= 0) return rc;
  const std::string tail = wiring::command_tail(argc, argv);
  // A tail that does not fit ends the command with 255.
  if (!wiring::tail_fits(command, tail)) return 255;

  const char* socket = std::getenv("QMDOS_SOCKET");
  // A set, non-empty QMDOS_SOCKET means this runs inside qmdos.
  if (socket != nullptr && *socket != 0) {
    std::string error;
    std::optional<host::UtilityReply> reply = host::ask_utility(socket, {utility, tail}, error);
    if (!reply) {
      std::fprintf(stderr, "%s: %s\n", command.c_str(), error.c_str());
      return 255;
    }
    print_dos_text(reply->output);
    return reply->exit_code;
  }
  std::string upper = tail;
  // The tail is upper-cased so /r is found as /R.
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return char(std::toupper(c)); });
  // No qmdos here, so no copy to remove: the utility says so itself.
  if (upper.find("/R") != std::string::npos) return wiring::run_line_mode(program, tail);
  // The bridge takes over the terminal, so both standard input and standard output must be
  // terminals.
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) {
    std::fprintf(stderr, "%s: staying resident needs a terminal (or run it inside qmdos)\n", command.c_str());
    return 255;
  }
  // One line on an 80-column terminal.
  std::printf("%s: %s stays resident over this terminal until the shell exits.\n", command.c_str(),
              program.c_str());
  std::fflush(stdout);
  qmdos::BridgeOptions options;
  // The bridge starts the utility first, with the same tail.
  options.first = {{program, tail}};
  // documents outlives run_bridge, which serve_in requires because the bridge's callbacks point
  // into it.
  ResidentDocuments documents;
  documents.serve_in(options);
  return qmdos::run_bridge(options, pc::MachineConfig{});
}

}  // namespace apps
