// Measures the batch builder on a generated text against two peers run on
// the same file in the same run: a plain copy (the floor: read and write
// every byte) and `gzip -1` (which also reads, compresses and writes every
// byte). Also compares the builder's peak memory on a text a tenth the size.
//
//   bench_build [MEGABYTES]   (default 30)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "builder/settings.h"

namespace fs = std::filesystem;

namespace {

struct Measure {
  double seconds = 0;
  double user_seconds = 0;  // CPU time in user mode: less disturbed by a busy machine
  long peak_kib = 0;
  int status = 0;
};

// Runs argv in dir with stdout to out_path; wall time and the child's peak
// resident memory.
Measure run(const std::vector<std::string>& argv, const std::string& dir, const std::string& out_path) {
  auto start = std::chrono::steady_clock::now();
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) _exit(127);
    int fd = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(fd, 1);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  struct rusage ru {};
  ::wait4(pid, &status, 0, &ru);
  Measure m;
  m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  m.user_seconds = double(ru.ru_utime.tv_sec) + double(ru.ru_utime.tv_usec) / 1e6;
  m.peak_kib = ru.ru_maxrss;
  m.status = status;
  return m;
}

Measure best_of(int n, const std::vector<std::string>& argv, const std::string& dir, const std::string& out) {
  Measure best;
  double least_user = 0;
  for (int i = 0; i < n; ++i) {
    Measure m = run(argv, dir, out);
    if (m.status != 0) {
      std::fprintf(stderr, "%s failed (status %d)\n", argv[0].c_str(), m.status);
      std::exit(1);
    }
    if (i == 0 || m.user_seconds < least_user) least_user = m.user_seconds;
    if (i == 0 || m.seconds < best.seconds) best = m;
  }
  best.user_seconds = least_user;
  return best;
}

// A text of prose-like lines (0 to 200 characters, some colour codes, some
// indentation and rules), CR LF line ends, no form feeds.
void make_text(const std::string& path, size_t bytes) {
  static const char* words[] = {"the", "document", "viewer", "page", "colour", "builder", "a",
                                "of", "text", "line", "screen", "program", "with", "and", "to"};
  std::mt19937 rng(1234);
  std::string out;
  out.reserve(bytes + 256);
  while (out.size() < bytes) {
    int kind = int(rng() % 10);
    size_t target = rng() % 201;
    std::string line;
    if (kind == 0) target = 0;
    if (kind == 1) line = std::string(rng() % 20, ' ');
    if (kind == 2) line = "~E1";
    while (line.size() < target) {
      if (kind == 3) line.push_back('-');
      else {
        line += words[rng() % 15];
        line.push_back(' ');
      }
    }
    if (kind == 2) line += "~$$";
    out += line;
    out += "\r\n";
  }
  std::ofstream(path, std::ios::binary) << out;
}

void write_settings(const std::string& path) {
  builder::Settings s;
  s.set_defaults();
  s.set_max_lines(80);
  s.set_form_feed_breaks(false);
  s.set_input_file_name("BIG.TXT");
  s.set_exe_file_name("BIG");
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(s.bytes), sizeof s.bytes);
}

}  // namespace

int main(int argc, char** argv) {
  double mb = argc > 1 ? std::atof(argv[1]) : 30.0;
  fs::path bin = fs::canonical("/proc/self/exe").parent_path();
  std::string qmbuild = (bin / "qmbuild").string();
  if (!fs::exists(qmbuild) || !fs::exists(bin / "QMVUE.OVL")) {
    std::fprintf(stderr, "bench_build: qmbuild and QMVUE.OVL must be beside this program\n");
    return 1;
  }
  std::string dir = fs::temp_directory_path() / ("qmbench." + std::to_string(::getpid()));
  std::string small_dir = dir + "/small";
  fs::create_directories(small_dir);
  for (const std::string& d : {dir, small_dir}) {
    fs::copy_file(bin / "QMVUE.OVL", d + "/QMVUE.OVL");
    write_settings(d + "/QUILLM.CNF");
  }
  size_t bytes = size_t(mb * 1e6);
  make_text(dir + "/BIG.TXT", bytes);
  make_text(small_dir + "/BIG.TXT", bytes / 10);

  const int reps = 7;  // best of: this machine's disk times vary from run to run
  Measure build = best_of(reps, {qmbuild, "/B"}, dir, "/dev/null");
  Measure small = best_of(reps, {qmbuild, "/B"}, small_dir, "/dev/null");
  Measure copy = best_of(reps, {"cp", "BIG.TXT", "COPY.TXT"}, dir, "/dev/null");
  // The builder syncs the document before it replaces the old one; a copy
  // that does the same is the floor for that part of its work.
  Measure synced = best_of(reps, {"dd", "if=BIG.TXT", "of=COPY.TXT", "bs=1M", "conv=fsync", "status=none"}, dir,
                           "/dev/null");
  Measure gzip = best_of(reps, {"gzip", "-1", "-c", "BIG.TXT"}, dir, dir + "/BIG.GZ");

  uintmax_t text = fs::file_size(dir + "/BIG.TXT");
  uintmax_t exe = fs::file_size(dir + "/BIG.EXE");
  std::printf("input text          %10.1f MB\n", double(text) / 1e6);
  std::printf("document program    %10.1f MB (%.0f%% of the text)\n", double(exe) / 1e6, 100.0 * double(exe) / double(text));
  std::printf("qmbuild /B          %10.3f s   %7.1f MB/s   peak %ld KiB   user %.3f s\n", build.seconds,
              double(text) / 1e6 / build.seconds, build.peak_kib, build.user_seconds);
  std::printf("qmbuild /B (1/10)   %10.3f s                 peak %ld KiB\n", small.seconds, small.peak_kib);
  std::printf("cp (floor)          %10.3f s   %7.1f MB/s                  user %.3f s\n", copy.seconds,
              double(text) / 1e6 / copy.seconds, copy.user_seconds);
  std::printf("copy, synced        %10.3f s   %7.1f MB/s\n", synced.seconds, double(text) / 1e6 / synced.seconds);
  std::printf("gzip -1             %10.3f s   %7.1f MB/s\n", gzip.seconds, double(text) / 1e6 / gzip.seconds);
  std::printf("builder / copy      %10.2f x   (goal: within 5)\n", build.seconds / copy.seconds);
  std::printf("builder / synced    %10.2f x\n", build.seconds / synced.seconds);
  std::printf("builder / gzip -1   %10.2f x   (goal: below 1)\n", build.seconds / gzip.seconds);
  std::printf("peak memory growth  %10ld KiB for 10x the text (goal: under 1024)\n", build.peak_kib - small.peak_kib);
  fs::remove_all(dir);
  return 0;
}
