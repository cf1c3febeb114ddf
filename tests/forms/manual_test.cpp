// "View Manual": the EXEC of the command processor named by COMSPEC.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "forms/context.h"
#include "forms/manual.h"
#include "pc/dos.h"
#include "pc/layout.h"
#include "pc/program.h"
#include "host/files/posix_files.h"
#include "temp_dir.h"

namespace {

// A program whose main body is the given function, so tests can register programs written as
// lambdas.
class Body : public pc::Program {
 public:
  using Fn = std::function<int(pc::Machine&, const pc::Process&)>;
  Body(const char* name, Fn fn) : name_(name), fn_(std::move(fn)) {}
  const char* name() const override { return name_; }
  int main(pc::Machine& m, const pc::Process& p) override { return fn_(m, p); }

 private:
  const char* name_;
  Fn fn_;
};

struct Outcome {
  // -99 stays when run_manual never returned, for instance if FORM did not run.
  int result = -99;
  std::string tail_seen;  // what the command processor was given
  bool ran = false;
  std::vector<uint8_t> scratch;
  uint16_t env = 0;
  std::vector<uint8_t> video_before, video_after;
};

// Registers QMCMD, which records its tail and returns 3, and FORM, which builds a screen and forms
// context inside its own image and runs run_manual. FORM captures the video page before and after,
// and the context's scratch bytes. Then FORM is run.
Outcome view_manual(const std::vector<std::string>& environment, pc::FileBackend* files = nullptr,
                    std::vector<std::string> data_dirs = {}) {
  pc::Machine m;
  m.dos().set_environment(environment);
  m.dos().set_files(files);
  m.dos().set_data_directories(std::move(data_dirs));
  Outcome o;
  m.dos().add_program("QMCMD", [&o] {
    return std::make_unique<Body>("QMCMD", [&o](pc::Machine&, const pc::Process& p) {
      o.ran = true;
      o.tail_seen = p.tail;
      return 3;
    });
  });
  m.dos().add_program("FORM", [&o] {
    return std::make_unique<Body>("FORM", [&o](pc::Machine& m, const pc::Process& p) {
      // The screen state is at the image's offset 0 and the scratch area at 100h, so the parameter
      // block offsets checked below are 100h plus their place in the scratch area.
      screen::Screen s(m, pc::FarPtr(p.image_seg, 0));
      const pc::FarPtr scratch(p.image_seg, 0x100);
      forms::Context c(m, s, scratch);
      // The environment segment comes from FORM's PSP, and the EXEC parameter block must pass it
      // on.
      o.env = m.mem.read16(pc::FarPtr(p.psp, pc::layout::psp::kEnvSeg));
      o.video_before.resize(4000);
      m.mem.read_block(pc::FarPtr(0xB800, 0), o.video_before.data(), 4000);
      o.result = forms::run_manual(c);
      o.video_after.resize(4000);
      m.mem.read_block(pc::FarPtr(0xB800, 0), o.video_after.data(), 4000);
      o.scratch.resize(forms::Context::kScratchBytes);
      m.mem.read_block(scratch, o.scratch.data(), o.scratch.size());
      return 0;
    });
  });
  EXPECT_EQ(m.dos().run("FORM", ""), 0);
  return o;
}

// Reads a little-endian 16-bit word at a byte offset.
uint16_t word(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

TEST(ViewManual, RunsTheCommandThroughComspec) {
  Outcome o = view_manual({"COMSPEC=C:\\DOS\\QMCMD.COM", "PATH=C:\\DOS"});
  EXPECT_TRUE(o.ran);
  // QMCMD returns 3, yet run_manual's result is 0: its result is not the child's exit code.
  EXPECT_EQ(o.result, 0);
  EXPECT_EQ(o.tail_seen, " /C MANUAL /NOMENU /PAGE:");
  // The tail as built: length (command + 4), " /C ", the command, CR.
  const std::string tail(o.scratch.begin() + 128, o.scratch.begin() + 128 + 27);
  // The length byte is 19h: "MANUAL /NOMENU /PAGE:" is 21 characters, plus 4 for " /C ", gives 25.
  // With the length byte and the CR, the tail is 27 bytes.
  EXPECT_EQ(tail, "\x19 /C MANUAL /NOMENU /PAGE:\r");
  // The program to run is kept as a NUL-terminated path at the start of the scratch area.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(o.scratch.data())), "C:\\DOS\\QMCMD.COM");
  // Parameter block: the builder's environment, then far pointers to the
  // tail and the two FCBs, all in the builder's memory.
  EXPECT_EQ(word(o.scratch, 260), o.env);
  EXPECT_EQ(word(o.scratch, 262), 0x100 + 128);
  EXPECT_EQ(word(o.scratch, 266), 0x100 + 280);
  EXPECT_EQ(word(o.scratch, 270), 0x100 + 320);
  // The words at 264 and 268 are the segments of the tail pointer and the first FCB pointer.
  EXPECT_EQ(word(o.scratch, 264), word(o.scratch, 268));
  // "/C" comes first, so both FCBs hold a blank name.
  EXPECT_EQ(o.scratch[280], 0);
  EXPECT_EQ(std::string(o.scratch.begin() + 281, o.scratch.begin() + 292), std::string(11, ' '));
  EXPECT_EQ(std::string(o.scratch.begin() + 321, o.scratch.begin() + 332), std::string(11, ' '));
}

TEST(ViewManual, NoCommandProcessorChangesNothing) {
  for (const auto& env : std::vector<std::vector<std::string>>{
           {}, {"COMSPEC="}, {"COMSPEC=C:\\NOWHERE\\NOSUCH.COM"}, {"COMSPEC=" + std::string(200, 'A')}}) {
    Outcome o = view_manual(env);
    EXPECT_FALSE(o.ran);
    EXPECT_NE(o.result, 0);
    EXPECT_EQ(o.video_after, o.video_before);
  }
}

// The product manual is the installed one, found in the data directories;
// a MANUAL.EXE in the current directory is never run for it.
TEST(ViewManual, RunsTheInstalledManualNeverTheCurrentDirectorys) {
  TempDir dir;
  std::filesystem::create_directories(dir.path() + "/share/x");
  host::PosixFiles files;
  dir.write("MANUAL.EXE", "planted");
  const std::vector<std::string> env = {"COMSPEC=C:\\DOS\\QMCMD.COM", "PATH=C:\\DOS"};
  const std::string share = "C:" + dir.path() + "/share/x";

  // The first data directory does not exist, so the search must go on to the second, which has no
  // MANUAL.EXE yet.
  Outcome o = view_manual(env, &files, {"C:" + dir.path() + "/nowhere", share});
  EXPECT_FALSE(o.ran) << "only the current directory has one";
  EXPECT_NE(o.result, 0);

  dir.write("share/x/MANUAL.EXE", "installed");
  o = view_manual(env, &files, {"C:" + dir.path() + "/nowhere", share});
  EXPECT_TRUE(o.ran);
  std::string path = share + "/MANUAL.EXE";
  // The host path comes back in DOS form, with backslashes.
  std::replace(path.begin(), path.end(), '/', '\\');
  EXPECT_EQ(o.tail_seen, " /C " + path + " /NOMENU /PAGE:");
}

}  // namespace

