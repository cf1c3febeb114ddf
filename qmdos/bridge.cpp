#include "qmdos/bridge.h"

#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

#include "wiring/system.h"
#include "host/terminal/event_loop.h"
#include "host/pty/key_relay.h"
#include "host/files/posix_files.h"
#include "pc/dos.h"

#include "host/pty/pty_child.h"
#include "pc/bios.h"
#include "pc/dos_api.h"
#include "pc/machine.h"
#include "resident/kernel.h"

namespace qmdos {

namespace {

using Clock = std::chrono::steady_clock;

// Reads the program's output into the model. Bounded, so that a program
// writing without pause cannot keep the PC from its keys and ticks. What is
// there is read first and fed at once: the more lines one feed holds, the
// more of a flood the model's jump scroll can leave out.
void read_output(host::PtyChild& child, host::VtermModel& model, std::vector<uint8_t>& buf) {
  constexpr size_t kMost = 256 * 1024;
  buf.resize(kMost);
  size_t have = 0;
  for (int i = 0; i < 64 && have < kMost; ++i) {
    const ssize_t n = child.read(buf.data() + have, kMost - have);
    if (n <= 0) break;
    have += size_t(n);
  }
  model.feed(buf.data(), have);
  if (!model.pending().empty()) {
    child.write(model.pending());
    model.pending().clear();
  }
  child.flush();
}

// The video state a DOS program sets through INT 10h.
void set_cursor(pc::Machine& m, int row, int col, bool visible, uint16_t& shape_shown) {
  pc::Bios& b = m.bios();
  int r0, c0;
  b.cursor(b.active_page(), r0, c0);
  if (r0 != row || c0 != col) {
    pc::Regs r;
    r.ax = 0x0200;
    r.bx = uint16_t(b.active_page() << 8);
    r.dx = uint16_t(row << 8 | col);
    m.interrupt(0x10, r);
  }
  const uint16_t normal = b.monochrome() ? 0x0B0C : 0x0607;
  const uint16_t shape = visible ? normal : 0x2000;
  if (shape != shape_shown) {
    pc::Regs r;
    r.ax = 0x0100;
    r.cx = shape;
    m.interrupt(0x10, r);
    shape_shown = shape;
  }
}

// What a program run for a utility command writes to the console.
class Transcript : public pc::ConsoleSink {
 public:
  std::string text;
  void teletype(uint8_t ch, int, int) override {
    if (text.size() < host::kMaxReplyOutput) text.push_back(char(ch));
  }
  void cursor_moved(int, int, int, int) override {}
};

}  // namespace

host::UtilityReply run_pc_program(pc::Machine& m, const std::string& program, const std::string& tail) {
  Transcript t;
  pc::ConsoleSink* old = m.console();
  m.set_console(&t);
  host::UtilityReply reply;
  const uint16_t err = pc::dos::exec(m, program, tail);
  m.set_console(old);
  if (err != 0) {
    reply.exit_code = 255;
    reply.output = program + ": cannot start (DOS error " + std::to_string(err) + ")\r\n";
  } else {
    reply.exit_code = uint8_t(pc::dos::child_exit(m) & 0xFF);
    reply.output = t.text;
  }
  return reply;
}

int BridgeProgram::main(pc::Machine& m, const pc::Process&) {
  host::VtermModel model(kBridgeRows, kBridgeCols);
  // What the first programs say comes before the Linux program's screen,
  // as a TSR's banner comes before the prompt.
  for (const auto& [program, tail] : options_.first) {
    const std::string out = run_pc_program(m, program, tail).output;
    model.feed(reinterpret_cast<const uint8_t*>(out.data()), out.size());
  }
  host::PtyChild child(options_.argv, options_.env, kBridgeRows, kBridgeCols);
  host::ControlSocket* control = options_.control;
  std::optional<Clock::time_point> frame_due;
  // The process group a stop was passed on to, to go on with us.
  pid_t stopped_group = 0;
  std::vector<uint8_t> output;
  host::KeyRelay relay;
  driver_->set_watch(host::FdWatch{
      [&] {
        std::vector<int> fds{child.fd()};
        if (control != nullptr) {
          const std::vector<int> more = control->fds();
          fds.insert(fds.end(), more.begin(), more.end());
        }
        return fds;
      },
      [&] { return child.output_queued(); },
      [&] {
        read_output(child, model, output);
        if (control != nullptr) control->service();
      },
      // Only the bridge asks for a wake-up, once; inside a pop-up nobody
      // copies the screen, so the wait must not keep ending for it. A
      // client's time running out ends it too, to be dropped.
      [&]() -> int {
        int wake = -1;
        if (control != nullptr) {
          if (control->next_deadline_ms() == 0) control->service();
          wake = control->next_deadline_ms();
        }
        if (!frame_due) return wake;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*frame_due - Clock::now());
        if (left.count() > 0) return wake < 0 ? int(left.count()) : std::min(wake, int(left.count()));
        frame_due.reset();
        return 0;
      },
      // As the terminal's job control would: the foreground job stops, and
      // goes on unless the shell inside has taken the terminal back.
      [&](bool stopping) {
        const pid_t group = child.fd() >= 0 ? ::tcgetpgrp(child.fd()) : -1;
        if (stopping) {
          stopped_group = group > 0 ? group : 0;
          if (stopped_group > 0) ::kill(-stopped_group, SIGTSTP);
        } else {
          if (stopped_group > 0 && stopped_group == group) ::kill(-stopped_group, SIGCONT);
          stopped_group = 0;
          model.touch();
        }
      },
      [&](host::TypedKey t) { relay.typed(std::move(t)); }});

  pc::Bios& bios = m.bios();
  // A monochrome adapter has a monochrome monitor: attributes, not colours.
  const host::Monitor monitor = bios.monochrome() ? host::Monitor::monochrome : host::Monitor::colour;
  const auto screen_size = size_t(kBridgeRows * kBridgeCols * 2);
  std::vector<uint8_t> cells(screen_size);
  Clock::time_point last_copy = Clock::now() - kFrame;
  uint16_t shape_shown = 0xFFFF;
  std::string last_dir;
  int status = 0;
  for (;;) {
    if (child.ended()) {
      // What it wrote last is still in the terminal.
      uint8_t buf[16384];
      for (int i = 0; i < 64; ++i) {
        const ssize_t n = child.read(buf, sizeof buf);
        if (n <= 0) break;
        model.feed(buf, size_t(n));
      }
      status = child.exit_status();
      break;
    }
    // Utility commands run here, never inside a pop-up. Their output went
    // to the PC's screen too, which the program's screen then covers again.
    if (control != nullptr) {
      if (std::optional<host::UtilityRequest> req = control->take_request()) {
        if (req->utility != host::Utility::document)
          control->reply(run_pc_program(m, host::utility_program(req->utility), req->tail));
        else if (options_.document)
          control->reply(options_.document(m, req->tail));
        else
          control->reply({255, "qmdos: no document can stay resident here\r\n"});
        model.touch();
        continue;
      }
    }
    if (model.dirty()) {
      const auto now = Clock::now();
      if (now - last_copy >= kFrame) {
        model.copy_to(cells.data(), monitor);
        const uint32_t at = bios.cell_address(bios.active_page(), 0, 0).linear();
        m.mem.write_block(at, cells.data(), screen_size);
        set_cursor(m, model.cursor_row(), model.cursor_col(), model.cursor_visible(), shape_shown);
        last_copy = now;
        frame_due.reset();
      } else {
        frame_due = last_copy + kFrame;
      }
    }
    // Keys come as to any DOS program: through INT 16h, after every
    // resident handler of INT 09h and INT 16h has seen them.
    pc::Regs r;
    r.ax = 0x0100;
    m.interrupt(0x16, r);
    if (!r.zero()) {
      r.ax = 0x0000;
      m.interrupt(0x16, r);
      // The child gets the key as it was typed; a key the PC's programs
      // typed, or one its terminal encodes in its own modes, encoded.
      const bool brackets = model.bracketed_paste();
      std::string out;
      relay.flush(brackets, out);
      if (!relay.read_key(r.ax, m.keys_pending(), brackets, out)) {
        model.press(r.ax);
        out += model.pending();
        model.pending().clear();
      }
      relay.flush(brackets, out);
      child.write(out);
      continue;
    }
    relay.forget_unread(m.keys_pending());
    {
      std::string out;
      relay.flush(model.bracketed_paste(), out);
      if (!out.empty()) child.write(out);
    }
    // The BIOS waited inside its keyboard service, where resident programs
    // must not pop up; what came meanwhile is delivered here, outside it.
    if (m.keys_pending() > 0) {
      // A key may open a pop-up, which must show the screen as it is now:
      // the frame that is due comes first.
      if (model.dirty()) {
        last_copy = Clock::now() - kFrame;
        continue;
      }
      // A pop-up about to open writes its files where the user works now.
      const std::string dir = child.foreground_directory();
      if (!dir.empty() && dir != last_dir && ::chdir(dir.c_str()) == 0) last_dir = dir;
    }
    m.sti();
    m.poll();
  }
  driver_->set_watch({});
  model.copy_to(cells.data(), monitor);
  const uint32_t at = bios.cell_address(bios.active_page(), 0, 0).linear();
  m.mem.write_block(at, cells.data(), screen_size);
  return status & 0xFF;
}

}  // namespace qmdos

namespace qmdos {

namespace {

// Whether the program can be started, as a shell would find it: 0, or the
// shell's status for it (127 not found, 126 found but not runnable) with
// the reason said on standard error.
int check_command(const std::string& name) {
  auto runnable = [](const std::string& path, int& why) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    if (S_ISDIR(st.st_mode)) {
      why = EISDIR;
      return false;
    }
    if (::access(path.c_str(), X_OK) != 0) {
      why = EACCES;
      return false;
    }
    return true;
  };
  int why = 0;
  if (name.find('/') != std::string::npos) {
    if (runnable(name, why)) return 0;
    if (why == 0) why = ENOENT;
  } else if (!name.empty()) {
    const char* env = std::getenv("PATH");
    const std::string path = env != nullptr ? env : "/usr/local/bin:/usr/bin:/bin";
    for (size_t at = 0; at <= path.size();) {
      size_t end = path.find(':', at);
      if (end == std::string::npos) end = path.size();
      const std::string dir = end == at ? "." : path.substr(at, end - at);
      if (runnable(dir + "/" + name, why)) return 0;
      at = end + 1;
    }
  }
  if (why == 0 || why == ENOENT) {
    std::fprintf(stderr, "qmdos: %s: %s\n", name.c_str(),
                 name.find('/') != std::string::npos ? "No such file or directory" : "command not found");
    return 127;
  }
  std::fprintf(stderr, "qmdos: %s: %s\n", name.c_str(), std::strerror(why));
  return 126;
}

}  // namespace

int run_bridge(BridgeOptions options, const pc::MachineConfig& config) {
  if (options.argv.empty()) {
    const char* shell = std::getenv("SHELL");
    options.argv.push_back(shell != nullptr && *shell != 0 ? shell : "/bin/sh");
  }
  // Said before the terminal is taken, where the user still sees it.
  if (const int rc = check_command(options.argv[0]); rc != 0) return rc;
  if (!::isatty(STDIN_FILENO)) {
    std::fprintf(stderr, "qmdos: standard input is not a terminal; %s needs one to run on\n",
                 options.argv[0].c_str());
    return kNoTerminalStatus;
  }
  // libvterm answers as an xterm with 256 colours; the PC shows the nearest
  // of its 16.
  options.env.push_back("TERM=xterm-256color");
  std::unique_ptr<host::ControlSocket> control;
  try {
    control = std::make_unique<host::ControlSocket>();
    options.control = control.get();
    options.env.push_back("QMDOS_SOCKET=" + control->path());
  } catch (const std::exception& e) {
    // qmdos still runs the program; only the utility commands cannot reach it.
    std::fprintf(stderr, "qmdos: %s\n", e.what());
  }
  // The event loop handles the ending and job-control signals; Ctrl+Z is a
  // key for the program.
  ::signal(SIGPIPE, SIG_IGN);

  auto machine = std::make_unique<pc::Machine>(config);
  host::PosixFiles files(wiring::append_dirs());
  machine->dos().set_files(&files);
  wiring::install_programs(machine->dos());
  if (options.install) options.install(machine->dos());
  int rc = 0;
  std::string failure;
  {
    host::EventLoop loop(STDIN_FILENO, STDOUT_FILENO);
    // The program has its own terminal: the keys at the too-small notice,
    // Ctrl+C included, are its own.
    loop.pass_keys_when_hidden(true);
    loop.bracket_pastes();
    wiring::install_host(machine->dos(), files, [&] { loop.suspend(); }, [&] { loop.resume(); });
    machine->dos().add_program("QMDOS", [&options, &loop] {
      return std::make_unique<BridgeProgram>(options, &loop);
    });
    machine->set_driver(&loop);
    try {
      uint16_t err = 0;
      rc = machine->dos().run("QMDOS", "", &err);
      if (rc < 0) failure = "qmdos: cannot start (DOS error " + std::to_string(err) + ")";
    } catch (const pc::MachineFault& f) {
      failure = f.what();
    } catch (const host::Interrupted& i) {
      rc = i.status;
    } catch (const std::exception& e) {
      failure = std::string("qmdos: stopped: ") + e.what();
    }
    loop.set_watch({});
    machine->set_driver(nullptr);
  }
  resident::end_resident_copies(*machine);
  if (!failure.empty()) {
    std::fprintf(stderr, "%s\n", failure.c_str());
    return 255;
  }
  return rc;
}

}  // namespace qmdos
