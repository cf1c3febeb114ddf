#pragma once
// A driver that, while the PC waits, also watches a file descriptor of the
// host (a pseudo-terminal's output) and hands it over as soon as it is ready.
#include <functional>
#include <vector>

#include "host/terminal/key_decoder.h"
#include "pc/machine.h"

namespace host {

struct FdWatch {
  std::function<std::vector<int>()> fds;  // -1: nothing there now
  std::function<bool()> wants_write;      // the first can take output
  std::function<void()> ready;            // reads (and writes) what it can
  // Milliseconds until the watcher wants the wait to end anyway (-1 never,
  // 0 now).
  std::function<int()> wake_in_ms;
  // Called with true before the PC stops for job control, with false after
  // it goes on, so that the watched program can stop and go on with it.
  std::function<void(bool)> job_control;
  // What each key was typed as, in order, after it was handed to the PC
  // (set: a paste is handed here only, as bytes).
  std::function<void(TypedKey)> typed;
};

class WatchingDriver : public pc::Driver {
 public:
  // From now on a wait also ends when the descriptor is ready, after
  // ready() has run; an empty watch ends watching.
  virtual void set_watch(FdWatch w) = 0;
};

}  // namespace host
