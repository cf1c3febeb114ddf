#pragma once
// What the viewer's keys do to its state: link selection, scrolling, jumps
// and the history. Nothing here draws; the viewer redraws from the state.
#include "help/state.h"

namespace help {

// Key codes the viewer acts on.
namespace keys {
inline constexpr int kTab = 9;
inline constexpr int kEnter = 13;
inline constexpr int kEsc = 27;
inline constexpr int kSpace = 32;
inline constexpr int kShiftTab = -15;
inline constexpr int kHome = -71;
inline constexpr int kUp = -72;
inline constexpr int kPgUp = -73;
inline constexpr int kLeft = -75;
inline constexpr int kRight = -77;
inline constexpr int kDown = -80;
inline constexpr int kPgDn = -81;
}  // namespace keys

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
