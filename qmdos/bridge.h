#pragma once
// The foreground program of a qmdos PC: a Linux program in a pseudo-
// terminal, its screen mirrored into video memory and its keys read from
// the PC's keyboard through the BIOS, so that resident programs hooking the
// keyboard and the timer see and type keys as they would on DOS.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/pty/control_socket.h"
#include "host/terminal/fd_watch.h"
#include "host/pty/vterm_model.h"
#include "pc/dos.h"
#include "pc/machine.h"
#include "pc/program.h"

namespace qmdos {

struct BridgeOptions {
  std::vector<std::string> argv;  // the Linux program and its arguments
  std::vector<std::string> env;   // "NAME=value" added to its environment
  // Programs of the PC run (in order, with their tails) before the Linux
  // program starts, e.g. a utility that stays resident.
  std::vector<std::pair<std::string, std::string>> first;
  // Where qmcaptur and qmtints run by the Linux program ask for the
  // utilities (none: they cannot).
  host::ControlSocket* control = nullptr;
  // Serves a document program's request to stay resident or to remove the
  // resident document (none: such requests are refused).
  std::function<host::UtilityReply(pc::Machine&, const std::string& tail)> document;
  // Further programs for the PC, made known before anything runs.
  std::function<void(pc::Dos&)> install;
};

// Runs a program of the PC from the bridge, as a user at the DOS prompt
// would: its console output and exit code.
host::UtilityReply run_pc_program(pc::Machine& m, const std::string& program, const std::string& tail);

// A terminal (and the child's view of it) the PC's screen size.
inline constexpr int kBridgeRows = 25;
inline constexpr int kBridgeCols = 80;
// Redraws of the child's screen are at least this far apart.
inline constexpr std::chrono::milliseconds kFrame{10};

class BridgeProgram : public pc::Program {
 public:
  BridgeProgram(BridgeOptions options, host::WatchingDriver* driver)
      : options_(std::move(options)), driver_(driver) {}
  const char* name() const override { return "QMDOS"; }
  uint32_t image_bytes() const override { return 4096; }
  // Runs the Linux program to its end; its exit status is the result.
  int main(pc::Machine& m, const pc::Process& p) override;

 private:
  BridgeOptions options_;
  host::WatchingDriver* driver_;
};

}  // namespace qmdos

namespace qmdos {

// What run_bridge returns when standard input is not a terminal.
inline constexpr int kNoTerminalStatus = 1;

// qmdos COMMAND: takes the terminal over, starts a simulated PC and runs
// options.argv (default: $SHELL) as its foreground program; returns the
// program's exit status (255 when the PC stopped; the fault is named on
// standard error after the terminal is given back; 127 or 126 when the
// program cannot be found or run, and kNoTerminalStatus without a terminal,
// both said before the terminal is taken).
int run_bridge(BridgeOptions options, const pc::MachineConfig& config);

}  // namespace qmdos
