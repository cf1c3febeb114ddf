#pragma once
// A driver that, while the PC waits, also watches a file descriptor of the
// host (a pseudo-terminal's output) and hands it over as soon as it is ready.
#include <functional>

#include "pc/machine.h"

namespace host {

struct FdWatch {
  std::function<int()> fd;            // -1: nothing to watch now
  std::function<bool()> wants_write;  // also wake when it can be written
  std::function<void()> ready;        // reads (and writes) what it can
  // Milliseconds until the watcher wants the wait to end anyway (-1 never,
  // 0 now).
  std::function<int()> wake_in_ms;
};

class WatchingDriver : public pc::Driver {
 public:
  // From now on a wait also ends when the descriptor is ready, after
  // ready() has run; an empty watch ends watching.
  virtual void set_watch(FdWatch w) = 0;
};

}  // namespace host
