// DOS names on the host file system: device names, read-only files, and
// programs that must stay runnable.
#include "host/files/posix_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <vector>
#include <string>

#include "redirect.h"
#include "temp_dir.h"

namespace {

using Access = pc::FileBackend::Access;

// Reads to the end in small pieces; a device that never ends fails the test
// instead of hanging it.
std::string read_to_end(host::PosixFiles& files, int id) {
  // Reads come five bytes at a time, so the end is only seen after several reads; a read that
  // returns zero bytes marks it.
  std::string out;
  // The bound of 1000 reads caps the result at 5,000 bytes; reaching it means the device never
  // reported an end.
  for (int i = 0; i < 1000; ++i) {
    uint8_t buf[5];
    uint32_t got = 0;
    EXPECT_TRUE(files.read(id, buf, sizeof buf, got).ok());
    if (got == 0) return out;
    out.append(reinterpret_cast<char*>(buf), got);
  }
  ADD_FAILURE() << "no end after 1000 reads";
  return out;
}

// Each name is opened for reading, created for writing and removed. CON and NUL are devices under
// any extension, directory, letter case or trailing colon; the other DOS device names are refused
// with access denied.
TEST(PosixFiles, DeviceNamesAreDevicesNeverFiles) {
  enum class Kind { con, nul, absent };
  struct Case {
    const char* name;
    Kind kind;
  };
  const Case cases[] = {
      {"CON", Kind::con},     {"con.txt", Kind::con},  {"sub\\Con.Exe", Kind::con},
      {"CON:", Kind::con},    {"NUL", Kind::nul},      {"nul.exe", Kind::nul},
      {"C:/tmp/NUL", Kind::nul}, {"PRN", Kind::absent}, {"aux.dat", Kind::absent},
      {"COM1", Kind::absent}, {"COM4", Kind::absent},  {"LPT1", Kind::absent},
      {"lpt3.txt", Kind::absent},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    host::PosixFiles files;
    int id = -1;
    {
      // Standard input is redirected so that CON reads it and NUL reads nothing; the expected text
      // for CON stops before the Ctrl+Z byte, so that byte ends its input.
      Redirect in(STDIN_FILENO, "typed\r\nlines\x1A after Ctrl+Z");
      pc::FileError e = files.open(c.name, Access::read, id);
      if (c.kind == Kind::absent) {
        EXPECT_EQ(e.code, pc::doserr::kAccessDenied);
      } else {
        ASSERT_TRUE(e.ok());
        EXPECT_EQ(read_to_end(files, id), c.kind == Kind::con ? "typed\r\nlines" : "");
        EXPECT_TRUE(files.close(id).ok());
      }
    }
    {
      // Standard output is captured: bytes written to CON appear there, while NUL takes them and
      // shows nothing.
      Redirect out(STDOUT_FILENO, "");
      pc::FileError e = files.create(c.name, id);
      if (c.kind == Kind::absent) {
        EXPECT_EQ(e.code, pc::doserr::kAccessDenied);
      } else {
        ASSERT_TRUE(e.ok());
        uint32_t put = 0;
        EXPECT_TRUE(files.write(id, reinterpret_cast<const uint8_t*>("abc"), 3, put).ok());
        EXPECT_EQ(put, 3u);
        EXPECT_TRUE(files.close(id).ok());
      }
      EXPECT_EQ(out.written(), c.kind == Kind::con ? "abc" : "");
    }
    // Removing a device name is refused for every kind, absent devices included.
    EXPECT_EQ(files.remove(c.name).code, pc::doserr::kAccessDenied);
    // The directory must still be empty, so no case left a host file named after a device.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "no file was made";
  }
  // Names that only look like devices are files.
  for (const char* name : {"COM5", "LPT4", "CONSOLE", "NULL.TXT", "XCON"}) {
    TempDir dir;
    host::PosixFiles files;
    int id = -1;
    EXPECT_EQ(files.open(name, Access::read, id).code, pc::doserr::kFileNotFound) << name;
  }
}

// With standard input already at its end, CON reads nothing at once, and reading it again still
// ends rather than waiting.
TEST(PosixFiles, ConsoleAtEndOfInputEndsAtOnce) {
  host::PosixFiles files;
  Redirect in(STDIN_FILENO, "");
  int id = -1;
  ASSERT_TRUE(files.open("CON", Access::read, id).ok());
  EXPECT_EQ(read_to_end(files, id), "");
  EXPECT_EQ(read_to_end(files, id), "") << "and stays ended";
}

// A host file with mode 0444 opens for reading only; write access, create and remove are all
// access denied and its bytes stay. The DOS name matches the host name in any letter case.
TEST(PosixFiles, HostFilesWithoutWritePermissionAreReadOnly) {
  TempDir dir;
  dir.write("Locked.Txt", "keep");
  ASSERT_EQ(::chmod((dir.path() + "/Locked.Txt").c_str(), 0444), 0);
  host::PosixFiles files;
  int id = -1;
  ASSERT_TRUE(files.open("LOCKED.TXT", Access::read, id).ok());
  EXPECT_TRUE(files.close(id).ok());
  EXPECT_EQ(files.open("LOCKED.TXT", Access::write, id).code, pc::doserr::kAccessDenied);
  EXPECT_EQ(files.open("locked.txt", Access::read_write, id).code, pc::doserr::kAccessDenied);
  EXPECT_EQ(files.create("LOCKED.TXT", id).code, pc::doserr::kAccessDenied);
  EXPECT_EQ(files.remove("LOCKED.TXT").code, pc::doserr::kAccessDenied);
  EXPECT_EQ(dir.read("Locked.Txt"), "keep");
}

// Creating a .EXE or .COM file, new or over an existing one, leaves the owner's execute bit set;
// other extensions stay without it.
TEST(PosixFiles, ProgramsCreatedOrEmptiedAreRunnable) {
  struct Case {
    const char* existing;  // "" for none
    mode_t mode;
    const char* created;
    bool runnable;
  };
  const Case cases[] = {
      {"Out.Exe", 0644, "OUT.EXE", true}, {"tool.com", 0600, "TOOL.COM", true},
      {"", 0, "new.exe", true},           {"notes.txt", 0644, "NOTES.TXT", false},
      {"", 0, "plain.dat", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.created);
    TempDir dir;
    // The stat below needs the host spelling: an existing file keeps its own name's case,
    // otherwise the created name is used.
    std::string host_name = *c.existing ? c.existing : c.created;
    if (*c.existing) {
      dir.write(c.existing, "old contents");
      ASSERT_EQ(::chmod((dir.path() + "/" + c.existing).c_str(), c.mode), 0);
    }
    host::PosixFiles files;
    int id = -1;
    ASSERT_TRUE(files.create(c.created, id).ok());
    EXPECT_TRUE(files.close(id).ok());
    struct stat st;
    ASSERT_EQ(::stat((dir.path() + "/" + host_name).c_str(), &st), 0);
    // Create empties an existing file, so its old contents are gone.
    EXPECT_EQ(st.st_size, 0);
    EXPECT_EQ((st.st_mode & S_IXUSR) != 0, c.runnable);
  }
}

}  // namespace

namespace {

// Replacing a file whole: a new name only, then a rename that keeps what the
// old file was (its mode, a link) and refuses what may not be replaced.
TEST(PosixFiles, NewFilesAndRenamesReplaceOnlyWhatMayBeReplaced) {
  struct Case {
    const char* what;
    std::function<void(TempDir&)> setup;
    const char* target;
    uint16_t code;       // of the rename
    const char* reads;   // the target's bytes afterwards (through a link too)
    // A mode of 0 skips the mode check for that case.
    mode_t mode = 0;     // of the file replaced, when checked
  };
  const std::vector<Case> cases = {
      {"a new name", [](TempDir&) {}, "DOC.EXE", 0, "new", 0755},
      {"an old file keeps its mode, runnable as a program",
       [](TempDir& d) {
         d.write("Doc.Exe", "old");
         ::chmod((d.path() + "/Doc.Exe").c_str(), 0640);
       },
       "Doc.Exe", 0, "new", 0750},
      {"a read-only file stays",
       [](TempDir& d) {
         d.write("DOC.EXE", "old");
         ::chmod((d.path() + "/DOC.EXE").c_str(), 0444);
       },
       "DOC.EXE", pc::doserr::kAccessDenied, "old"},
      {"a directory stays", [](TempDir& d) { std::filesystem::create_directory(d.path() + "/DOC.EXE"); }, "DOC.EXE",
       pc::doserr::kAccessDenied, ""},
      {"a device is never replaced", [](TempDir&) {}, "NUL", pc::doserr::kAccessDenied, ""},
      {"a link's target is replaced, the link stays",
       [](TempDir& d) {
         d.write("real.cnf", "old");
         std::filesystem::create_symlink("real.cnf", d.path() + "/LINK.CNF");
       },
       "LINK.CNF", 0, "new"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    c.setup(dir);
    host::PosixFiles files;
    int id = -1;
    // create_new refuses a name already present even in another letter case, as the second call
    // with .TMP1 shows.
    ASSERT_TRUE(files.create_new(".tmp1", id).ok());
    EXPECT_EQ(files.create_new(".TMP1", id).code, pc::doserr::kFileExists) << "the name is taken";
    uint32_t put = 0;
    ASSERT_TRUE(files.write(id, reinterpret_cast<const uint8_t*>("new"), 3, put).ok());
    EXPECT_TRUE(files.commit(id).ok());
    EXPECT_TRUE(files.close(id).ok());
    // When the rename fails, the target is read only where the case names bytes, since a directory
    // or device has none to compare.
    EXPECT_EQ(files.rename(".tmp1", c.target).code, c.code);
    if (c.code != 0) {
      if (*c.reads) {
        EXPECT_EQ(dir.read(c.target), c.reads);
      }
      continue;
    }
    // On success the temporary name is gone and the target reads the new bytes.
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/.tmp1"));
    EXPECT_EQ(dir.read(c.target), c.reads);
    // The link itself must survive, so the rename wrote through it to real.cnf instead of
    // replacing LINK.CNF.
    if (std::string(c.target) == "LINK.CNF") {
      EXPECT_TRUE(std::filesystem::is_symlink(dir.path() + "/LINK.CNF"));
    }
    if (c.mode != 0) {
      struct stat st;
      ASSERT_EQ(::stat((dir.path() + "/" + c.target).c_str(), &st), 0);
      // The group and other write bits are cleared from the expected mode before comparing, so a
      // case giving 0775 would expect 0755.
      EXPECT_EQ(st.st_mode & 0777, c.mode & ~0022u & 0777) << std::oct << st.st_mode;
    }
  }
}

// A name that is no 8.3 name is found as it stands (find first), never as a
// pattern.
TEST(PosixFiles, LongNamesAreFoundAsTheyStand) {
  TempDir dir;
  dir.write("my-long-story.txt", "x");
  host::PosixFiles files;
  std::vector<pc::FindEntry> found;
  EXPECT_TRUE(files.find("my-long-story.txt", 0, found).ok());
  ASSERT_EQ(found.size(), 1u);
  // The entry's name is the host name upper-cased and cut to 12 characters: my-long-story.txt
  // gives MY-LONG-STOR.
  EXPECT_EQ(found[0].name, "MY-LONG-STOR");
  EXPECT_TRUE(files.find("MY-LONG-STORY.TXT", 0, found).ok());
  EXPECT_EQ(found.size(), 1u);
  // A wildcard in a name that is no 8.3 name is not expanded, so nothing matches even though the
  // file would fit the pattern.
  EXPECT_TRUE(files.find("my-long-*.txt", 0, found).ok());
  EXPECT_TRUE(found.empty());
  EXPECT_TRUE(files.find("no-such-long-name.txt", 0, found).ok());
  EXPECT_TRUE(found.empty());
}

}  // namespace
