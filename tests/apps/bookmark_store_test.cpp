// Where the reader's bookmarks are kept, and two readers of one document
// saving at once.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "apps/bookmark_store.h"
#include "temp_dir.h"

namespace {

// Sets an environment variable for one scope (nullptr: unset).
class EnvVar {
 public:
  // The old value is copied into old_ before setenv or unsetenv runs, because either call may
  // invalidate the pointer getenv returned.
  EnvVar(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    if (value) ::setenv(name, value, 1);
    else ::unsetenv(name);
  }
  // Restores the old value, or unsets the variable if it had none, so later tests see the
  // environment as it was.
  ~EnvVar() {
    if (had_) ::setenv(name_, old_.c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  // Only the caller's pointer is kept, so the name must outlive the EnvVar; the tests pass string
  // literals.
  const char* name_;
  bool had_ = false;
  std::string old_;
};

// Per the cases, XDG_STATE_HOME counts only when it is absolute and non-empty; otherwise
// HOME/.local/state is used. A missing or relative HOME gives "", no directory at all.
TEST(BookmarkStore, DirectoryFollowsTheBaseDirectoryRules) {
  struct Case {
    const char* state;
    const char* home;
    const char* dir;
  };
  const Case cases[] = {
      {"/s", "/h", "/s/quillmere/bookmarks"},
      {nullptr, "/h", "/h/.local/state/quillmere/bookmarks"},
      {"relative", "/h", "/h/.local/state/quillmere/bookmarks"},
      {"", "/h", "/h/.local/state/quillmere/bookmarks"},
      {nullptr, nullptr, ""},
      {nullptr, "h", ""},
  };
  for (const Case& c : cases) {
    // Both variables are set per case and restored at the end of each iteration, so the cases do
    // not leak into each other.
    EnvVar s("XDG_STATE_HOME", c.state), h("HOME", c.home);
    EXPECT_EQ(apps::bookmark_directory(), c.dir) << (c.state ? c.state : "-") << " " << (c.home ? c.home : "-");
  }
}

TEST(BookmarkStore, SavedSlotsAreKeptApartAndMerged) {
  TempDir dir;
  const std::string where = dir.path() + "/state/quillmere/bookmarks";
  apps::BookmarkStore a(where, "0123456789abcdef", "A Story");
  viewer::Bookmarks marks;
  EXPECT_FALSE(a.load(marks)) << "nothing kept yet";

  // The first save starts from what was shown (the record's bookmarks).
  viewer::Bookmarks shown;
  shown[4] = {"From the record", 3, 1};
  viewer::Bookmarks kept;
  std::string error;
  // Saves slot 0 and returns in kept the merged set, which also holds slot 4 taken from shown
  // because nothing was on disk yet.
  ASSERT_TRUE(a.save(0, {"One", 1, 2}, shown, kept, error)) << error;
  EXPECT_EQ(kept[0].text, "One");
  EXPECT_EQ(kept[4].text, "From the record");
  struct stat st {};
  ASSERT_EQ(::stat(where.c_str(), &st), 0);
  // The bookmark directory is created readable only by its owner.
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // A second reader that loaded before the first saved keeps both slots.
  apps::BookmarkStore b(where, "0123456789abcdef", "A Story");
  // b passes empty shown bookmarks, yet kept still has a's slot 0: save merges with the file on
  // disk rather than with what b loaded.
  ASSERT_TRUE(b.save(1, {"Two", 2, 1}, viewer::Bookmarks{}, kept, error)) << error;
  EXPECT_EQ(kept[0].text, "One");
  EXPECT_EQ(kept[1].text, "Two");
  ASSERT_TRUE(a.load(marks));
  EXPECT_EQ(marks[1].text, "Two");

  // Another document's file is another file.
  apps::BookmarkStore other(where, "fedcba9876543210", "Other");
  EXPECT_FALSE(other.load(marks));

  // Only the bookmark files and the lock: no temporary file is left.
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(where)) {
    const std::string name = e.path().filename();
    EXPECT_TRUE(name == "0123456789abcdef" || name == ".lock") << name;
    ++files;
  }
  EXPECT_EQ(files, 2);

  // A damaged file is replaced by the next save, from what was shown.
  dir.write("state/quillmere/bookmarks/0123456789abcdef", "garbage");
  EXPECT_FALSE(a.load(marks));
  ASSERT_TRUE(a.save(2, {"Three", 3, 1}, shown, kept, error)) << error;
  EXPECT_EQ(kept[2].text, "Three");
  EXPECT_EQ(kept[0].page, 0);
}

// Each forked child writes only its own slot, kRounds times, with the page rising each round. A
// save that overwrote another reader's write without merging would leave a slot missing or with a
// page below kRounds.
TEST(BookmarkStore, ReadersSavingAtOnceLoseNothing) {
  TempDir dir;
  const std::string where = dir.path() + "/b";
  constexpr int kRounds = 40;
  pid_t kids[viewer::kBookmarkSlots];
  for (int slot = 0; slot < viewer::kBookmarkSlots; ++slot) {
    kids[slot] = ::fork();
    ASSERT_GE(kids[slot], 0);
    if (kids[slot] == 0) {
      apps::BookmarkStore s(where, "0123456789abcdef", "Shared");
      viewer::Bookmarks kept;
      std::string error;
      for (int round = 1; round <= kRounds; ++round)
        if (!s.save(slot, {"Reader " + std::to_string(slot), round, 1}, viewer::Bookmarks{}, kept, error)) ::_exit(1);
      ::_exit(0);
    }
  }
  for (pid_t k : kids) {
    int status = 0;
    ASSERT_EQ(::waitpid(k, &status, 0), k);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  viewer::Bookmarks marks;
  ASSERT_TRUE(apps::BookmarkStore(where, "0123456789abcdef", "Shared").load(marks));
  for (int slot = 0; slot < viewer::kBookmarkSlots; ++slot) {
    EXPECT_EQ(marks[size_t(slot)].text, "Reader " + std::to_string(slot));
    EXPECT_EQ(marks[size_t(slot)].page, kRounds);
  }
}

// An empty directory, as bookmark_directory gives with no usable base variable, must be reported
// by naming XDG_STATE_HOME. A path under a regular file must pass on the system's "Not a
// directory" message.
TEST(BookmarkStore, SayWhyNothingCanBeKept) {
  TempDir dir;
  dir.write("file", "x");
  viewer::Bookmarks kept;
  std::string error;
  apps::BookmarkStore nowhere("", "k", "t");
  EXPECT_FALSE(nowhere.save(0, {"x", 1, 1}, kept, kept, error));
  EXPECT_NE(error.find("XDG_STATE_HOME"), std::string::npos) << error;
  apps::BookmarkStore blocked(dir.path() + "/file/sub", "k", "t");
  EXPECT_FALSE(blocked.save(0, {"x", 1, 1}, kept, kept, error));
  EXPECT_NE(error.find("Not a directory"), std::string::npos) << error;
}

}  // namespace
