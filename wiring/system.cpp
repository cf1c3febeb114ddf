#include "wiring/system.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "help/qmhelp.h"
#include "progs/qmkeys.h"
#include "qmbuild/build_run.h"
#include "capture/capture.h"
#include "host/terminal/event_loop.h"
#include "host/terminal/host_exec.h"
#include "host/terminal/line_console.h"
#include "host/files/posix_files.h"
#include "pc/dos.h"
#include "progs/progs.h"
#include "resident/kernel.h"
#include "tints/tints.h"

namespace wiring {

void install_host(pc::Dos& dos, host::PosixFiles& files, std::function<void()> before,
                  std::function<void()> after) {
  // DOS programs EXEC the system's own command processor; the installation
  // directory ends PATH so that it finds the manual and the tools there.
  std::string path = "PATH=C:/usr/local/bin;C:/usr/bin;C:/bin";
  std::vector<std::string> data;
  for (const std::string& d : data_dirs()) {
    path += ";C:" + d;
    data.push_back("C:" + d);
  }
  dos.set_environment({"COMSPEC=C:\\COMMAND.COM", path, "PROMPT=$P$G"});
  dos.set_data_directories(std::move(data));
  dos.set_host_exec([&files, before, after](const std::string& path, const std::string& tail) {
    // As APPEND /X does for EXEC: a program that find-first found through
    // the data-file search path runs from there.
    pc::FileError e;
    std::string host_path = files.resolve_with_append(path, e);
    if (!e.ok()) return -1;
    std::vector<std::string> argv{host_path};
    size_t i = 0;
    while (i < tail.size()) {
      size_t b = tail.find_first_not_of(" \t", i);
      if (b == std::string::npos) break;
      size_t end = tail.find_first_of(" \t", b);
      argv.push_back(tail.substr(b, end == std::string::npos ? std::string::npos : end - b));
      i = end == std::string::npos ? tail.size() : end;
    }
    if (before) before();
    int rc = host::run_host_program(host_path, argv);
    if (after) after();
    return rc;
  });
}

void install_programs(pc::Dos& dos) {
  dos.add_program("QMBUILD", [] { return std::make_unique<qmbuild::BuildProgram>(); });
  dos.add_program("QMKEYS", [] { return std::make_unique<progs::KeysProgram>(); });
  dos.add_program("QMHELP", [] { return std::make_unique<help::HelpProgram>(); });
  progs::install(dos);
  capture::install(dos);
  tints::install(dos);
}

std::string install_dir() {
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  std::string path(buf, size_t(n));
  size_t cut = path.find_last_of('/');
  return cut == std::string::npos ? "." : path.substr(0, cut == 0 ? 1 : cut);
}

std::vector<std::string> data_dirs() {
  std::string dir = install_dir();
  // Programs of the installation (the stub, the manual) sit under lib/, the
  // rest under share/, as the package installs them.
  auto beside = [&dir](const char* rel) { return std::filesystem::path(dir + rel).lexically_normal().string(); };
  return {dir, beside("/../lib/quillmere"), beside("/../share/quillmere")};
}

std::vector<std::string> append_dirs() {
  if (const char* v = std::getenv("QMDOS_APPEND")) return host::PosixFiles::split_path_list(v);
  return data_dirs();
}

std::string command_tail(int argc, char** argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  return tail;
}

bool tail_fits(const std::string& program, const std::string& tail) {
  if (tail.size() <= kMaxTail) return true;
  std::fprintf(stderr, "%s: the command line is too long: %zu characters, DOS takes at most %zu\n",
               program.c_str(), tail.size(), kMaxTail);
  return false;
}

int run_line_mode(const std::string& program, const std::string& tail) {
  if (!tail_fits(program, tail)) return 255;
  // Output piped into something that stops reading (| head) must not kill
  // a run halfway through writing its files.
  std::signal(SIGPIPE, SIG_IGN);
  auto machine = std::make_unique<pc::Machine>();
  host::PosixFiles files(append_dirs());
  host::LineConsole console(STDOUT_FILENO);
  machine->dos().set_files(&files);
  machine->set_console(&console);
  machine->dos().set_error_output([](const uint8_t* bytes, size_t n) {
    std::string text;
    for (size_t i = 0; i < n; ++i)
      if (bytes[i] != '\r') text.push_back(char(bytes[i]));
    if (::write(STDERR_FILENO, text.data(), text.size()) < 0) {
      // nowhere left to report it
    }
  });
  install_programs(machine->dos());
  install_host(machine->dos(), files, nullptr, nullptr);
  int rc = 0;
  try {
    uint16_t err = 0;
    rc = machine->dos().run(program, tail, &err);
    if (rc < 0) {
      console.finish();
      std::fprintf(stderr, "%s: cannot start (DOS error %u)\n", program.c_str(), err);
      return 255;
    }
  } catch (const pc::MachineFault& f) {
    console.finish();
    std::fprintf(stderr, "%s\n", f.what());
    return 255;
  } catch (const std::exception& e) {
    console.finish();
    std::fprintf(stderr, "%s: stopped: %s\n", program.c_str(), e.what());
    return 255;
  }
  console.finish();
  return rc;
}

int run_full_screen(const std::string& program, const std::string& tail) {
  if (!tail_fits(program, tail)) return 255;
  auto machine = std::make_unique<pc::Machine>();
  host::PosixFiles files(append_dirs());
  machine->dos().set_files(&files);
  install_programs(machine->dos());
  // What the program writes to its console is kept as a DOS user would
  // find it afterwards, and shown when the terminal is given back.
  std::FILE* transcript = std::tmpfile();
  // Standard error is kept too, with where the console's lines stood when
  // it came, and goes to the real one, in its place among them, once the
  // terminal is given back.
  std::vector<std::pair<long, std::string>> errors;
  size_t error_bytes = 0;
  machine->dos().set_error_output([&](const uint8_t* bytes, size_t n) {
    const long at = transcript != nullptr ? long(::lseek(::fileno(transcript), 0, SEEK_CUR)) : 0;
    if (errors.empty() || errors.back().first != at) errors.emplace_back(at, std::string());
    for (size_t i = 0; i < n && error_bytes < (size_t(1) << 20); ++i, ++error_bytes)
      if (bytes[i] != '\r') errors.back().second.push_back(char(bytes[i]));
  });
  std::unique_ptr<host::LineConsole> console;
  if (transcript != nullptr) {
    console = std::make_unique<host::LineConsole>(::fileno(transcript));
    machine->set_console(console.get());
  }
  int rc = 0;
  std::string failure;
  {
    host::EventLoop loop(STDIN_FILENO, STDOUT_FILENO);
    // A Linux program run from here gets the terminal as the user left it.
    install_host(machine->dos(), files, [&] { loop.suspend(); }, [&] { loop.resume(); });
    machine->set_driver(&loop);
    try {
      uint16_t err = 0;
      rc = machine->dos().run(program, tail, &err);
      if (rc < 0) failure = program + ": cannot start (DOS error " + std::to_string(err) + ")";
    } catch (const pc::MachineFault& f) {
      failure = f.what();
    } catch (const host::Interrupted& i) {
      // Whoever sent a signal knows why; a lost terminal is worth a word.
      if (i.signal == 0) failure = program + ": stopped";
      rc = i.status;
    } catch (const std::exception& e) {
      failure = program + ": stopped: " + e.what();
    }
    machine->set_driver(nullptr);
  }
  resident::end_resident_copies(*machine);
  if (console) {
    console->finish();
    std::fflush(transcript);
    std::rewind(transcript);
    char buf[4096];
    long done = 0;
    for (size_t e = 0; e <= errors.size(); ++e) {
      const long upto = e < errors.size() ? errors[e].first : -1;
      size_t n;
      while ((upto < 0 || done < upto) &&
             (n = std::fread(buf, 1, upto < 0 ? sizeof buf : std::min<size_t>(sizeof buf, size_t(upto - done)),
                             transcript)) > 0) {
        std::fwrite(buf, 1, n, stdout);
        done += long(n);
      }
      std::fflush(stdout);
      if (e < errors.size()) {
        std::fputs(errors[e].second.c_str(), stderr);
        std::fflush(stderr);
      }
    }
    std::fclose(transcript);
  } else {
    for (const auto& e : errors) std::fputs(e.second.c_str(), stderr);
  }
  if (!failure.empty()) {
    std::fprintf(stderr, "%s\n", failure.c_str());
    return rc == 130 || rc == host::kTerminalGoneStatus ? rc : 255;
  }
  return rc;
}

}  // namespace wiring
