// The folders' include rules: what each room may include, so that
// dependencies point one way. A new include across rooms either fits the
// table or is a change of layout, made here on purpose.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Room -> the rooms it may include besides itself. Lower layers first.
const std::map<std::string, std::set<std::string>> kMayInclude = {
    {"pc", {}},
    {"screen", {"pc"}},
    {"builder", {"pc"}},
    {"help", {"builder", "screen", "pc"}},
    {"forms", {"help", "builder", "screen", "pc"}},
    {"qmbuild", {"forms", "help", "builder", "screen", "pc"}},
    {"viewer", {"builder", "screen", "pc"}},
    {"resident", {"screen", "pc"}},
    {"capture", {"resident", "screen", "pc"}},
    {"tints", {"resident", "screen", "pc"}},
    {"progs", {"screen", "pc"}},
    {"helpc", {"builder", "pc"}},
    {"host/terminal", {"pc"}},
    {"host/files", {"pc"}},
    {"host/pty", {"host/terminal", "pc"}},
    {"wiring",
     {"qmbuild", "forms", "help", "builder", "capture", "tints", "resident", "progs", "screen", "host/terminal",
      "host/files", "pc"}},
    {"qmdos", {"wiring", "resident", "host/terminal", "host/files", "host/pty", "screen", "pc"}},
    {"script", {"wiring", "builder", "resident", "host/terminal", "host/files", "host/pty", "screen", "pc"}},
};

// The room an include names: its first folder, or host/ and the next one.
std::string room_of(const std::string& path) {
  const size_t slash = path.find('/');
  if (slash == std::string::npos) return "";
  const std::string first = path.substr(0, slash);
  if (first != "host") return first;
  const size_t next = path.find('/', slash + 1);
  return next == std::string::npos ? first : path.substr(0, next);
}

std::vector<std::string> includes_of(const fs::path& file) {
  std::vector<std::string> out;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("#include \"", 0) != 0) continue;
    const size_t end = line.find('"', 10);
    if (end != std::string::npos) out.push_back(line.substr(10, end - 10));
  }
  return out;
}

TEST(Layout, EveryRoomIncludesOnlyWhatItMay) {
  const fs::path root = QM_SOURCE_DIR;
  for (const auto& [room, allowed] : kMayInclude) {
    ASSERT_TRUE(fs::is_directory(root / room)) << room;
    for (const auto& entry : fs::directory_iterator(root / room)) {
      const std::string ext = entry.path().extension().string();
      if (ext != ".cpp" && ext != ".h") continue;
      for (const std::string& inc : includes_of(entry.path())) {
        const std::string to = room_of(inc);
        EXPECT_TRUE(to == room || allowed.count(to) != 0)
            << entry.path().lexically_relative(root).string() << " includes " << inc;
      }
    }
  }
}

// Only the commands, tests, benchmarks and fuzzers stand on apps/.
TEST(Layout, NothingBelowTheCommandsIncludesApps) {
  const fs::path root = QM_SOURCE_DIR;
  for (const auto& [room, allowed] : kMayInclude)
    for (const auto& entry : fs::directory_iterator(root / room))
      for (const std::string& inc : includes_of(entry.path()))
        EXPECT_NE(room_of(inc), "apps") << entry.path().lexically_relative(root).string();
}

// The table itself has no cycle, so neither has the include graph.
TEST(Layout, TheRulesPointOneWay) {
  std::map<std::string, int> state;  // 0 new, 1 on the path, 2 done
  std::function<bool(const std::string&)> acyclic = [&](const std::string& r) {
    if (state[r] == 1) return false;
    if (state[r] == 2) return true;
    state[r] = 1;
    auto it = kMayInclude.find(r);
    if (it != kMayInclude.end())
      for (const std::string& next : it->second)
        if (!acyclic(next)) return false;
    state[r] = 2;
    return true;
  };
  for (const auto& [room, allowed] : kMayInclude) EXPECT_TRUE(acyclic(room)) << room;
}

}  // namespace
