/*
 * Runs a scenario script against a simulated PC, each line a command that writes files, runs DOS
 * programs, types keys, advances time or prints the screen. Programs run on a second thread, the
 * shell, and the Baton passes the turn between that thread and the script reader so that only one
 * of them touches the machine at a time; a program waiting for a key hands the turn back through
 * ScriptDriver::idle. SignalWatch keeps the ending signals away from both threads and turns them
 * into a stop request or, after a grace period, an exit. run_script reads the whole script, enters
 * a working directory and removes a temporary one afterwards.
 */
#include "script/script.h"

#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "script/script_words.h"
#include "wiring/system.h"
#include "builder/settings.h"
#include "builder/settings_text.h"
#include "pc/cp437.h"
#include "host/terminal/host_exec.h"
#include "host/terminal/key_decoder.h"
#include "host/terminal/line_console.h"
#include "host/files/posix_files.h"
#include "host/files/regular_file.h"
#include "host/terminal/terminal_display.h"
#include "pc/bios.h"
#include "pc/dos.h"
#include "pc/machine.h"
#include "resident/kernel.h"

namespace script {

namespace {

// Scenario scripts are a few kilobytes.
constexpr uint64_t kMaxScriptBytes = uint64_t(16) << 20;

// Thrown into the program's thread when the script ends while it waits, so
// that its stack unwinds.
struct ScriptEnded {};

// The signal that asks the script to end (SIGTERM, SIGINT, SIGHUP), 0 while
// none has come.
std::atomic<int> g_stop_signal{0};

// strsignal gives the system's text for the signal, used both for the stderr line and as fault_
// text.
std::string stopped_by(int sig) { return std::string("stopped: ") + ::strsignal(sig); }

// Takes the ending signals from every thread of the script and asks the
// script to end; the script then ends its machine (the resident copies'
// swap files go) and removes its temporary directory. A program that never
// waits cannot be asked: after a grace period the watcher removes the
// temporary directory itself and ends the process.
class SignalWatch {
 public:
  // Clears g_stop_signal and passes 0 to signal_host_program before anything is blocked.
  SignalWatch() {
    g_stop_signal = 0;
    host::signal_host_program(0);
    sigemptyset(&set_);
    for (int s : {SIGTERM, SIGINT, SIGHUP, SIGUSR2}) sigaddset(&set_, s);
    ::pthread_sigmask(SIG_BLOCK, &set_, &old_);
    thread_ = std::thread([this] { watch(); });
  }
  ~SignalWatch() {
    {
      std::lock_guard lock(mu_);
      finished_ = true;
    }
    cv_.notify_all();
    // A watcher that caught a signal has already left sigwait, so the wake-up is sent only while
    // none has come.
    if (g_stop_signal == 0) ::pthread_kill(thread_.native_handle(), SIGUSR2);
    thread_.join();
    // A wake-up signal left pending must not reach the process unblocked.
    sigset_t pending;
    ::sigpending(&pending);
    if (sigismember(&pending, SIGUSR2)) {
      sigset_t just;
      sigemptyset(&just);
      sigaddset(&just, SIGUSR2);
      // sigwait on SIGUSR2 alone consumes the leftover wake-up while it is still blocked, before
      // the old mask comes back.
      int sig = 0;
      ::sigwait(&just, &sig);
    }
    ::pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  void temporary_directory(const std::string& dir) {
    std::lock_guard lock(mu_);
    temporary_ = dir;
  }

 private:
  void watch() {
    int sig = 0;
    // Returns without acting when woken by SIGUSR2 or when sigwait fails.
    if (::sigwait(&set_, &sig) != 0 || sig == SIGUSR2) return;
    g_stop_signal = sig;
    host::signal_host_program(sig);
    std::unique_lock lock(mu_);
    // Up to five seconds for the destructor to set finished_; if it does, the normal shutdown
    // removes the directory.
    if (cv_.wait_for(lock, std::chrono::seconds(5), [&] { return finished_; })) return;
    std::fprintf(stderr, "qmdos: %s\n", stopped_by(sig).c_str());
    std::error_code ec;
    // _exit runs no destructors or exit handlers, so the directory is removed here; the status 128
    // plus the signal is the same one run_script returns otherwise.
    if (!temporary_.empty()) std::filesystem::remove_all(temporary_, ec);
    ::_exit(128 + sig);
  }

  sigset_t set_, old_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool finished_ = false;
  std::string temporary_;
  std::thread thread_;
};

// Hands the machine back and forth between the script and the thread the
// programs run on; exactly one of them runs at any moment.
class Baton {
 public:
  // Gives the turn away and blocks until the other side sets it back; to_script also gives the
  // turn but returns at once, for the shell thread's final hand-back.
  void to_program_and_wait() {
    std::unique_lock lock(mu_);
    turn_ = Turn::program;
    cv_.notify_all();
    cv_.wait(lock, [&] { return turn_ == Turn::script; });
  }
  void to_script_and_wait() {
    std::unique_lock lock(mu_);
    turn_ = Turn::script;
    cv_.notify_all();
    cv_.wait(lock, [&] { return turn_ == Turn::program; });
  }
  // Called by the shell thread at its start, so it does nothing until the script first calls
  // resume.
  void wait_for_program_turn() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return turn_ == Turn::program; });
  }
  void to_script() {
    std::lock_guard lock(mu_);
    turn_ = Turn::script;
    cv_.notify_all();
  }

 private:
  enum class Turn { script, program };
  std::mutex mu_;
  std::condition_variable cv_;
  Turn turn_ = Turn::script;
};

// The machine's side: a program waiting for a key with none left suspends
// until the script gives more; a program waiting for time gets it at once.
class ScriptDriver : public pc::Driver {
 public:
  explicit ScriptDriver(Baton& baton) : baton_(baton) {}
  void idle(pc::Machine& m, pc::Wait reason) override {
    // Ending or a stop signal turns any wait into ScriptEnded, which unwinds the program's stack
    // back to shell's catch.
    if (ending || g_stop_signal != 0) throw ScriptEnded{};
    // Time waits get one tick added and return at once, so tick-pause loops run with no real
    // delay; key waits hand the turn to the script and block.
    if (reason == pc::Wait::time) {
      m.add_ticks(1);
      return;
    }
    baton_.to_script_and_wait();
    // stop_machine may have set ending while this thread waited for its turn.
    if (ending) throw ScriptEnded{};
  }
  bool ending = false;

 private:
  Baton& baton_;
};

class Script {
 public:
  Script(std::istream& in, const ScriptOptions& options) : in_(in), options_(options) {}
  int run();

 private:
  void start_machine(const pc::MachineConfig& config);
  void stop_machine();
  void shell();
  void resume();
  void command(const std::vector<std::string>& words, const std::string& line);
  void write_file(const std::string& name);
  void print_screen(bool attributes);
  void out(const std::string& s) {
    std::fwrite(s.data(), 1, s.size(), stdout);
  }

  std::istream& in_;
  ScriptOptions options_;
  int line_no_ = 0;
  std::unique_ptr<pc::Machine> m_;
  std::unique_ptr<host::PosixFiles> files_;
  std::unique_ptr<host::LineConsole> console_;
  Baton baton_;
  std::unique_ptr<ScriptDriver> driver_;
  std::thread thread_;
  // Shared with the program thread, always under the baton.
  std::optional<std::pair<std::string, std::string>> pending_;
  // True while dos().run is on the shell thread's stack; run refuses a new program then.
  bool running_program_ = false;
  // Set when the shell thread stopped with an error; resume turns it into a ScriptError, and
  // stop_machine then gives no further turn.
  std::string fault_;
};

// Files, console and driver are kept in members because the machine is handed only raw pointers to
// them; the shell thread starts waiting, and resume gives it its first turn.
void Script::start_machine(const pc::MachineConfig& config) {
  m_ = std::make_unique<pc::Machine>(config);
  files_ = std::make_unique<host::PosixFiles>(wiring::append_dirs());
  console_ = std::make_unique<host::LineConsole>(STDOUT_FILENO);
  driver_ = std::make_unique<ScriptDriver>(baton_);
  m_->dos().set_files(files_.get());
  m_->set_console(console_.get());
  m_->set_driver(driver_.get());
  wiring::install_programs(m_->dos());
  wiring::install_host(m_->dos(), *files_, [] { std::fflush(stdout); }, nullptr);
  thread_ = std::thread([this] { shell(); });
  resume();  // let the prompt settle into its idle loop
}

// The thread programs run on: the command prompt, which runs what the script
// asks for and otherwise idles the way DOS's prompt does.
void Script::shell() {
  baton_.wait_for_program_turn();
  try {
    for (;;) {
      // pending_ is read and cleared only on the shell's turn, after the script set it and called
      // resume, so the two threads never use it at once.
      if (pending_) {
        auto [program, tail] = *pending_;
        pending_.reset();
        running_program_ = true;
        uint16_t err = 0;
        int rc = m_->dos().run(program, tail, &err);
        running_program_ = false;
        // A negative result means DOS could not start the program; err holds the DOS error, and
        // the loop ends with fault_ set.
        if (rc < 0) {
          std::fflush(stdout);
          fault_ = "cannot run " + program + " (DOS error " + std::to_string(err) + ")";
          break;
        }
        continue;
      }
      // With nothing pending, control goes to prompt_idle, and pending_ is checked again once it
      // returns.
      m_->dos().prompt_idle();
    }
  } catch (const ScriptEnded&) {
    // ScriptEnded from stop_machine is the normal end; only one caused by a signal while ending is
    // unset is recorded as a fault.
    if (g_stop_signal != 0 && !driver_->ending) fault_ = stopped_by(g_stop_signal);
  } catch (const pc::MachineFault& f) {
    fault_ = f.what();
  } catch (const std::exception& e) {
    fault_ = std::string("the program stopped: ") + e.what();
  }
  // The turn goes back without waiting, since this thread is about to finish and be joined.
  baton_.to_script();
}

void Script::resume() {
  std::fflush(stdout);
  // stdout is flushed first so the script's output and the programs' output appear in order; this
  // blocks until the program thread waits again or ends.
  baton_.to_program_and_wait();
  if (!fault_.empty()) throw ScriptError{fault_};
}

void Script::stop_machine() {
  if (!thread_.joinable()) return;
  driver_->ending = true;
  // A thread that failed has already handed back its last turn and is exiting, so it is just
  // joined; otherwise the turn wakes it inside idle, where ending throws ScriptEnded.
  if (fault_.empty()) {
    std::fflush(stdout);
    baton_.to_program_and_wait();
  }
  thread_.join();
  // Resident copies are ended only after the thread has stopped, so no program code runs on the
  // machine meanwhile.
  resident::end_resident_copies(*m_);
  console_->finish();
}

void Script::write_file(const std::string& name) {
  const std::string path = scenario_path("file", name);
  const int opened = line_no_;
  std::string body;
  std::string line;
  for (;;) {
    if (!std::getline(in_, line)) {
      // A missing end is reported at the file line that opened the block, not at the script's last
      // line.
      line_no_ = opened;
      throw ScriptError{"file " + name + ": no \"end\" line closes this block"};
    }
    ++line_no_;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line == "end") break;
    // A trailing CR from the script is dropped and each line ends in CR LF; the lines "a", "b",
    // "end" write "a\r\nb\r\n".
    body += line + "\r\n";
  }
  std::ofstream f(path, std::ios::binary);
  f << body;
  if (!f) throw ScriptError{"file " + name + ": cannot write it"};
}

void Script::print_screen(bool attributes) {
  pc::Bios& b = m_->bios();
  const int page = b.active_page();
  const int cols = b.columns();
  std::string s;
  // Always pc::Bios::kRows rows, whatever the mode; text rows start with '|', and attrs prints two
  // hex digits per cell.
  for (int row = 0; row < pc::Bios::kRows; ++row) {
    if (!attributes) s.push_back('|');
    for (int col = 0; col < cols; ++col) {
      pc::FarPtr cell = b.cell_address(page, row, col);
      if (attributes) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", m_->mem.read8(cell + 1));
        s += hex;
      } else {
        s += pc::cp437_to_utf8(m_->mem.read8(cell));
      }
    }
    s.push_back('\n');
  }
  out(s);
}

void Script::command(const std::vector<std::string>& words, const std::string& line) {
  const std::string& verb = words[0];
  // run reads a machine line only as the first real line; any later one ends up here.
  if (verb == "machine") {
    throw ScriptError{"machine must be the first line"};
  } else if (verb == "file") {
    if (words.size() != 2) throw ScriptError{"usage: file NAME"};
    write_file(words[1]);
  } else if (verb == "settings") {
    // A settings file written as the form would, from Field = value lines.
    if (words.size() != 2) throw ScriptError{"usage: settings NAME"};
    const std::string path = scenario_path("settings", words[1]);
    const int opened = line_no_;
    builder::Settings s;
    s.set_defaults();
    s.empty_bookmarks();
    std::string error;
    int used = 0;
    // Reading starts at the next script line and used reports how many lines it took, so line_no_
    // stays in step for later errors.
    bool ok = builder::read_settings_text(in_, s, error, line_no_ + 1, true, &used);
    line_no_ += used;
    if (!ok) {
      // Unterminated: the block's own line is the one to fix.
      if (in_.eof()) line_no_ = opened;
      throw ScriptError{"settings " + words[1] + ": " + error};
    }
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(s.bytes), sizeof s.bytes);
    if (!f) throw ScriptError{"settings " + words[1] + ": cannot write it"};
  } else if (verb == "run") {
    if (words.size() < 2) throw ScriptError{"usage: run PROGRAM [TAIL]"};
    if (running_program_) throw ScriptError{"a program is still running"};
    // The tail is what follows the first occurrence of the program word in the raw line, leading
    // spaces kept: "run EDIT.EXE  a b" gives "  a b".
    size_t at = line.find(words[1]) + words[1].size();
    std::string tail = line.substr(at);
    while (!tail.empty() && (tail.back() == '\r' || tail.back() == ' ')) tail.pop_back();
    if (tail.size() > wiring::kMaxTail)
      throw ScriptError{"run: the command tail is " + std::to_string(tail.size()) +
                        " characters long; DOS takes at most " + std::to_string(wiring::kMaxTail)};
    // The request waits in pending_ and resume gives the shell thread its turn to start it.
    pending_ = std::make_pair(words[1], tail);
    resume();
  } else if (verb == "keys") {
    if (words.size() < 2) throw ScriptError{"usage: keys KEY..."};
    std::vector<pc::KeyPress> keys;
    for (size_t i = 1; i < words.size(); ++i) {
      const std::string& w = words[i];
      // A word starting with a quote types each following character as a plain key, so "ab types
      // a, then b.
      if (w[0] == '"') {
        for (size_t j = 1; j < w.size(); ++j) keys.push_back(host::char_key_press(uint8_t(w[j]), 0));
      } else {
        keys.push_back(parse_key(w));
      }
    }
    // All keys are queued before the turn passes, so the program finds the whole batch waiting.
    for (const pc::KeyPress& k : keys) m_->press_key(k);
    resume();
  } else if (verb == "ticks") {
    char* end = nullptr;
    long n = words.size() == 2 ? std::strtol(words[1].c_str(), &end, 10) : -1;
    // A count with trailing non-digits or outside 0 to 1000000 is refused; ticks 0 still gives the
    // program a turn.
    if (words.size() != 2 || *end != 0 || n < 0 || n > 1000000) throw ScriptError{"usage: ticks N"};
    m_->add_ticks(uint32_t(n));
    resume();
  } else if (verb == "screen" || verb == "attrs") {
    print_screen(verb == "attrs");
  } else if (verb == "cursor") {
    int row, col;
    m_->bios().cursor(m_->bios().active_page(), row, col);
    // Bit 5 of the start-line byte, 0x2000 of the shape word, marks a hidden cursor, the bit
    // Console::hide_cursor sets; the position is printed 1-based.
    bool hidden = (m_->bios().cursor_shape() >> 8) & 0x20;
    out("cursor " + std::to_string(row + 1) + " " + std::to_string(col + 1) + (hidden ? " hidden\n" : " shown\n"));
  } else if (verb == "errorlevel") {
    // Only the low byte of the last exit code is shown.
    out("errorlevel " + std::to_string(m_->dos().last_exit() & 0xFF) + "\n");
  } else if (verb == "exists") {
    // Whether a file is there, without its bytes: swap files, files a
    // failed save must not leave behind.
    if (words.size() != 2) throw ScriptError{"usage: exists NAME"};
    std::error_code ec;
    const bool there = std::filesystem::exists(scenario_path("exists", words[1]), ec);
    out(words[1] + (there ? " exists\n" : " absent\n"));
  } else if (verb == "cat") {
    if (words.size() != 2) throw ScriptError{"usage: cat NAME"};
    const std::string path = scenario_path("cat", words[1]);
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) throw ScriptError{"cat: " + words[1] + " is a directory"};
    // symlink_status checks existence without following a link, so a dangling link reaches
    // read_regular_file instead of being reported missing.
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec)))
      throw ScriptError{"cat: no file " + words[1]};
    std::string bytes, error;
    if (!host::read_regular_file(path, kMaxScriptBytes, bytes, error))
      throw ScriptError{"cat: cannot read " + words[1] + ": " + error};
    out(bytes);
  } else {
    throw ScriptError{"unknown verb " + verb};
  }
}

int Script::run() {
  int rc = 0;
  try {
    std::string line;
    bool first = true;
    while (std::getline(in_, line)) {
      if (g_stop_signal != 0) throw ScriptError{stopped_by(g_stop_signal)};
      ++line_no_;
      std::vector<std::string> words = split_words(line);
      // Blank lines and lines whose first word starts with # are skipped and do not count as the
      // first line.
      if (words.empty() || words[0][0] == '#') continue;
      if (first) {
        first = false;
        // The machine starts at the first real line, from a machine line's settings, or with the
        // default config before that line runs as a command.
        start_machine(words[0] == "machine" ? parse_machine(words) : pc::MachineConfig{});
        if (words[0] == "machine") continue;
      }
      command(words, line);
    }
    // A script with no commands still starts a machine, so stop_machine and the final display have
    // one.
    if (first) start_machine(pc::MachineConfig{});
    if (in_.bad()) throw ScriptError{"cannot read the script"};
  } catch (const ScriptError& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "script line %d: %s\n", line_no_, e.message.c_str());
    // 3 marks an error caused by a program-thread fault, 2 any other script error.
    rc = fault_.empty() ? 2 : 3;
  } catch (const std::exception& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "script line %d: %s\n", line_no_, e.what());
    rc = 2;
  }
  // Reached on every path, errors included, so the program thread is always joined before the
  // screen is shown and the function returns.
  stop_machine();
  if (options_.show && m_) {
    pc::Bios& b = m_->bios();
    int row, col;
    b.cursor(b.active_page(), row, col);
    host::TerminalDisplay display;
    // The active page is drawn from raw memory at the page's linear address, along with the cursor
    // position.
    std::string screen = display.flush(m_->mem.raw() + b.cell_address(b.active_page(), 0, 0).linear(),
                                       b.columns(), pc::Bios::kRows, row, col, true);
    out(screen + "\x1b[0m\n");
  }
  std::fflush(stdout);
  return rc;
}

}  // namespace

int run_script(const std::string& path, const ScriptOptions& options) {
  // Read whole before the machine starts: a FIFO or a device neither blocks
  // nor runs on for ever.
  std::string text, error;
  std::error_code ec;
  if (!host::read_regular_file(path, kMaxScriptBytes, text, error)) {
    if (std::filesystem::is_directory(path, ec))
      std::fprintf(stderr, "qmdos: %s is a directory, not a script\n", path.c_str());
    else
      std::fprintf(stderr, "qmdos: cannot read %s: %s\n", path.c_str(), error.c_str());
    return 2;
  }
  std::istringstream in(text);
  std::filesystem::path old = std::filesystem::current_path();
  std::string dir = options.dir;
  // An empty dir option means a fresh temporary directory, deleted at the end.
  bool temporary = dir.empty();
  // From before the temporary directory exists until it is gone.
  SignalWatch signals;
  if (temporary) {
    char tmpl[] = "/tmp/qmdos.XXXXXX";
    if (::mkdtemp(tmpl) == nullptr) {
      std::perror("qmdos: mkdtemp");
      return 2;
    }
    dir = tmpl;
    // The watcher learns the directory so that it can remove it if it has to end the process
    // itself.
    signals.temporary_directory(dir);
  }
  // The process's working directory changes for the whole run and is put back below.
  std::filesystem::current_path(dir, ec);
  if (ec) {
    std::fprintf(stderr, "qmdos: cannot use directory %s\n", dir.c_str());
    return 2;
  }
  int rc;
  {
    // Script lives in its own block so its members, the machine and its objects among them, are
    // gone before the directory is removed.
    Script script(in, options);
    rc = script.run();
  }
  std::filesystem::current_path(old, ec);
  if (temporary) std::filesystem::remove_all(dir, ec);
  // A signal that arrived replaces the script's own code with 128 plus the signal number, 130 for
  // SIGINT.
  if (g_stop_signal != 0) rc = 128 + g_stop_signal;
  return rc;
}

}  // namespace script
