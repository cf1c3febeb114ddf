#pragma once
// What the viewer's keys do to its state: link selection, scrolling, jumps
// and the history. Nothing here draws; the viewer redraws from the state.
#include "help/state.h"
#include "screen/keys.h"

namespace help {

// Key codes the viewer acts on.
namespace keys = screen::key;

// Moves the selection to the nearest link one line up (d = -1) or down
// (d = +1), by line and column.
void find_link_towards(ViewerState& s, int d);

// Handles s.key (already upper-cased). Returns true when the selected link
// is to be followed: the caller reads its jump entry and calls follow().
bool handle_key(ViewerState& s);

// Acts on a jump target of the selected link.
void follow(ViewerState& s, int target);

// After the key: a requested back pops the history, a jump to another
// topic records the topic left as its history mode says. Either way the
// next round of the loop loads the topic.
void change_topic(ViewerState& s);

void push_history(ViewerState& s, const HistoryEntry& e);

}  // namespace help
