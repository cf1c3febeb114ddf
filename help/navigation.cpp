/*
 * Moves the help viewer's link selection, scroll position and topic in response to keys, and keeps
 * a bounded history of topics left. handle_key and follow only change topic, selection and
 * first_line, or set topic_on_display to -1 through request_back; change_topic then compares topic
 * with topic_on_display. It either pops a history entry (on -1) or records the topic just left, by
 * the topic's history_mode. Link positions are compared as line * 256 + column, with links
 * numbered 1..K.
 */
#include "help/navigation.h"

#include <cstdint>
#include <cstdlib>

namespace help {

namespace {

// Yields 0 for an index with no link, so stepping off either end of the list counts as far away.
int32_t place_of(const ViewerState& s, int x) {
  if (!s.has_link(x)) return 0;
  const LinkEntry& l = s.link[size_t(x)];
  return int32_t(l.line) * 256 + l.column;
}

// Only a mark: change_topic sees -1 and pops the top history entry.
void request_back(ViewerState& s) { s.topic_on_display = -1; }

// The first link after the selected one, wrapping from K to 1, whose
// selection character is the key; the selected link itself is tried last.
void select_by_character(ViewerState& s, int key) {
  // Example with K = 5 and link 3 selected: steps try 4, 5, 1, 2, then 3 itself; with none
  // selected (from = 0) they try 1 to 5.
  const int k = s.t.links;
  const int from = (s.selected >= 1 && s.selected <= k) ? s.selected : 0;
  for (int step = 1; step <= k; ++step) {
    const int x = (from + step - 1) % k + 1;
    if (s.link[size_t(x)].key == key) {
      s.selected = x;
      break;
    }
  }
  // Scrolls just enough to bring the selected link's line into the window.
  if (!s.has_link(s.selected)) return;
  const int line = s.link[size_t(s.selected)].line;
  if (line < s.first_line) s.first_line = line;
  if (line > s.first_line + s.t.height - 1) s.first_line = line - s.t.height + 1;
}

}  // namespace

// Picks the link whose position is nearest to the selected link moved d lines. With no link
// selected the target is line d, column 0. The scan stops at the first link farther than the best
// so far, so links are taken as sorted by position; ties keep scanning.
void find_link_towards(ViewerState& s, int d) {
  const int k = s.t.links;
  if (k == 0) {
    s.last_shown_link = s.selected;
    return;
  }
  const int x = s.selected;
  const int32_t target =
      s.has_link(x) ? (int32_t(s.link[size_t(x)].line) + d) * 256 + s.link[size_t(x)].column : d * 256;
  const int end = d > 0 ? k : 1;
  // Upward with nothing selected lands on link 1, which equals end and returns at once.
  if (d < 0 && s.selected == 0) s.selected = 1;
  // A selection outside 1..K (none, or one no longer valid) scans from the
  // start of the list in the direction asked.
  if (s.selected < 0 || s.selected > k) s.selected = d > 0 ? 0 : k + 1;
  if (s.selected == end) return;
  // Larger than any distance between two positions, so the first step always becomes the best.
  int32_t best = 0xFFFFFF;
  int best_link = s.selected;
  for (;;) {
    s.selected += d;
    const int32_t distance = std::abs(place_of(s, s.selected) - target);
    if (distance < best) {
      best = distance;
      best_link = s.selected;
    }
    if (distance > best) {
      s.selected = best_link;
      break;
    }
    if (s.selected == end) break;
  }
}

// Returns true only for Enter on an existing link, leaving the jump to the caller. Every other key
// returns false.
bool handle_key(ViewerState& s) {
  s.topic_on_display = s.topic;
  const int k = s.t.links;
  const int h = s.t.height;
  const int l = s.t.lines;
  const int key = s.key;
  switch (key) {
    case keys::kTab:
    case keys::kSpace:
    case keys::kRight:
      if (s.selected < k) ++s.selected;
      return false;
    case keys::kShiftTab:
    case keys::kLeft:
      if (s.selected > 1) --s.selected;
      return false;
    case keys::kDown: {
      const int old = s.selected;
      find_link_towards(s, +1);
      // Scrolls one line when no nearer link was found or it is off screen, as long as the last
      // line is not yet shown.
      if ((s.selected == old || !s.link_visible(s.selected)) && s.first_line + h < l + 1) ++s.first_line;
      return false;
    }
    case keys::kUp: {
      const int old = s.selected;
      find_link_towards(s, -1);
      if ((s.selected == old || !s.link_visible(s.selected)) && s.first_line > 1) --s.first_line;
      return false;
    }
    case keys::kPgDn:
      if (s.first_line + h < l + 1) {
        s.first_line += h;
        while (s.selected < k && !s.link_visible(s.selected)) ++s.selected;
      } else if (s.t.continued != 0) {
        ++s.topic;
      }
      return false;
    case keys::kPgUp:
      if (s.first_line > 1) {
        s.first_line -= h;
        if (k > 0) {
          if (s.selected == 0) s.selected = k;
          while (s.selected > 1 && !s.link_visible(s.selected)) --s.selected;
        }
      } else if (s.history_depth > 0) {
        request_back(s);
      }
      return false;
    case keys::kHome:
      // Back to the oldest recorded place; with nothing ever recorded there
      // is no such place and Home does nothing.
      if (s.history_written) {
        s.history_depth = 1;
        request_back(s);
      }
      return false;
    case keys::kEnter:
      return k > 0 && s.has_link(s.selected);
    default:
      if (key >= 0x30 && key <= 0x5A && k > 0) select_by_character(s, key);
      return false;
  }
}

void follow(ViewerState& s, int target) {
  if (target > 0) {
    s.topic = target;
  } else if (target == layout::kJumpNext) {
    ++s.topic;
  } else if (target == layout::kJumpBack) {
    if (s.history_depth > 0) request_back(s);
  }
}

// history is 1-based; when full, entry 1 (the oldest) is dropped by shifting the rest down and the
// new entry goes on top.
void push_history(ViewerState& s, const HistoryEntry& e) {
  if (s.history_depth >= kHistorySize) {
    for (int i = 1; i < kHistorySize; ++i) s.history[size_t(i)] = s.history[size_t(i + 1)];
    s.history[kHistorySize] = e;
  } else {
    ++s.history_depth;
    s.history[size_t(s.history_depth)] = e;
  }
  if (s.history_depth >= 1) s.history_written = true;
}

void change_topic(ViewerState& s) {
  if (s.topic == s.topic_on_display) return;
  if (s.topic_on_display == -1) {
    const HistoryEntry& e = s.history[size_t(s.history_depth)];
    --s.history_depth;
    s.topic = e.topic;
    s.selected = e.link;
    s.first_line = e.first_line;
    s.afresh = false;
    s.topic_on_display = 0;
    return;
  }
  const int left = s.topic_on_display;
  switch (s.t.history_mode) {
    case 1: push_history(s, {left, s.selected, s.first_line}); break;
    // Mode 2 records the topic before the one left, and modes other than 1 and 2 record nothing.
    case 2: push_history(s, {left - 1, s.selected, s.first_line}); break;
    default: break;
  }
  s.afresh = true;
  // Resets to 0, so the next handle_key's copy of topic governs the comparison again.
  s.topic_on_display = 0;
}

}  // namespace help
