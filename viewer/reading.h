#pragma once
// One run of the viewer: the reading screen and the keys of the help page,
// until Esc.
#include <cstdint>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "screen/screen.h"
#include "viewer/page_store.h"
#include "viewer/record.h"
#include "viewer/search.h"
#include "viewer/view.h"
#include "viewer/viewer_host.h"

namespace viewer {

class Reading {
 public:
  Reading(pc::Machine& m, screen::Screen& s, PageStore& store, const uint8_t* record,
          ViewerHost& host, bool mono);
  // Shows the document from the given page on (or, with row given, from
  // that row: where an earlier run was left); returns when the user
  // leaves.
  void run(int first_page, int64_t row = -1);
  // The first row on the screen, for a later run to start from.
  int64_t top_row() const { return view_.top(); }
  void help();
  // Makes the screen the display's size, when the host gives one and the
  // user has not asked for the PC's look (F9); true when it changed.
  bool fit_display();

 private:
  struct Place {
    int64_t top;
    int left;
  };
  // false: leave the viewer.
  bool handle(int key);
  bool handle_auto(int key);
  void auto_step();
  void print();
  // direction +1 forward, -1 backward.
  void search(int direction);
  void search_again(int direction);
  void find(int direction, bool from_match);
  void jump();
  void refresh_bookmarks();
  void set_bookmark();
  void use_bookmark();
  void toggle_rows();
  int screen_rows() const;
  int screen_columns() const;
  void push_place();
  void back();
  void say(const std::string& text, bool beep = false);
  uint32_t ticks() const;

  pc::Machine& m_;
  screen::Screen& s_;
  PageStore& store_;
  ViewerHost& host_;
  Options options_;
  Bookmarks marks_;
  View view_;

  std::vector<Place> jumps_;
  std::string needle_;
  bool match_case_ = false;
  int direction_ = 1;
  bool pc_look_ = false;
  Match match_;
  int auto_direction_ = 0;
  int auto_speed_ = 5;
  uint32_t last_step_ = 0;
};

}  // namespace viewer
