/*
 * Serves the viewer's requests to Linux and runs the viewer in a simulated PC. ReaderHost keeps
 * bookmarks in a BookmarkStore built on first use from the document's identity. Printing goes
 * either to a file opened directly or to lpr through a pipe. The screen size comes from TIOCGWINSZ
 * on standard output. run_viewer registers QMVUE, which builds a ViewerProgram over the page
 * store, the record and the host, then runs it with a terminal event loop as the machine's driver.
 */
#include "apps/viewer_app.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "apps/bookmark_store.h"
#include "host/terminal/event_loop.h"
#include "pc/dos.h"
#include "pc/machine.h"
#include "viewer/page_store.h"
#include "viewer/viewer_program.h"
#include "host/files/regular_file.h"

extern char** environ;

namespace apps {

namespace {

// Case is ignored, so "lpt1:" matches "LPT1:"; an empty destination also counts as the printer.
bool is_printer_name(const std::string& d) {
  std::string u;
  for (char c : d) u.push_back(char(std::toupper(uint8_t(c))));
  return u.empty() || u == "PRN" || u == "PRN:" || u == "LPT1" || u == "LPT1:";
}

}  // namespace

// Without a store, because the identity was empty, nothing is loaded and false comes back.
bool ReaderHost::load_bookmarks(viewer::Bookmarks& marks) { return store() && store_->load(marks); }

bool ReaderHost::save_bookmark(int slot, const viewer::Bookmark& mark, const viewer::Bookmarks& shown,
                               viewer::Bookmarks& kept, std::string& error) {
  if (!store()) {
    error = "the document can no longer be read";
    return false;
  }
  return store_->save(slot, mark, shown, kept, error);
}

viewer::ViewerHost::PrintResult ReaderHost::print(const std::string& destination, const std::string& text,
                                                  bool replace, std::string& error) {
  if (is_printer_name(destination)) return to_printer(text, error);
  // The name is a file name as typed, nothing more: no shell sees it.
  int fd = ::open(destination.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (replace ? O_TRUNC : O_EXCL), 0644);
  if (fd < 0 && errno == EEXIST) return PrintResult::exists;
  if (fd < 0) {
    error = destination + ": " + std::strerror(errno);
    return PrintResult::failed;
  }
  bool ok = host::write_all(fd, text);
  // A failing close also turns the result into failed, even after a complete write.
  ok = ::close(fd) == 0 && ok;
  if (!ok) error = destination + ": " + std::strerror(errno);
  return ok ? PrintResult::done : PrintResult::failed;
}

int ReaderHost::max_rows() const {
  struct winsize ws {};
  // Popped up rather than on a terminal, or with the size unknown or zero, the PC's 25 rows hold.
  if (!terminal_ || ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0) return 25;
  return ws.ws_row;
}

bool ReaderHost::display_size(int& columns, int& rows) const {
  struct winsize ws {};
  // On false, columns and rows are left as they were.
  if (!terminal_ || ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return false;
  columns = ws.ws_col;
  rows = ws.ws_row;
  return true;
}

// The system's printer command, lpr, given the text on its input.
viewer::ViewerHost::PrintResult ReaderHost::to_printer(const std::string& text, std::string& error) {
  int pipe_fds[2];
  // With O_CLOEXEC, lpr keeps only its dup2'd stdin, so closing the write end here gives it end of
  // file.
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
    error = std::strerror(errno);
    return PrintResult::failed;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[0], STDIN_FILENO);
  int devnull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (devnull >= 0) {
    // Its messages would land in the middle of the screen.
    posix_spawn_file_actions_adddup2(&actions, devnull, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, devnull, STDERR_FILENO);
  }
  char arg0[] = "lpr";
  char* argv[] = {arg0, nullptr};
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, "lpr", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[0]);
  if (devnull >= 0) ::close(devnull);
  if (rc != 0) {
    ::close(pipe_fds[1]);
    error = "the printer command lpr cannot run (" + std::string(std::strerror(rc)) + ")";
    return PrintResult::failed;
  }
  // SIGPIPE is ignored so that an early-exiting lpr yields a failed write rather than killing this
  // process; the old handler is restored afterwards.
  auto old = std::signal(SIGPIPE, SIG_IGN);
  bool ok = host::write_all(pipe_fds[1], text);
  ::close(pipe_fds[1]);
  std::signal(SIGPIPE, old);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!ok || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    error = "lpr did not take the text";
    return PrintResult::failed;
  }
  return PrintResult::done;
}

// Made when first needed: the identity reads the whole document.
bool ReaderHost::store() {
  if (!store_) {
    const std::string key = file_.identity();
    // Nothing is cached on failure, so the next call tries the identity again.
    if (key.empty()) return false;
    store_.emplace(bookmark_directory(), key, file_.document().document_name);
  }
  return true;
}

int run_viewer(DocumentFile& file, const std::string& tail, bool* stay_resident) {
  const viewer::Options options = viewer::read_options(file.record());
  viewer::PageStore store = file.pages(options);
  ReaderHost host(file, true);
  if (stay_resident != nullptr) host.set_resident_hot_key(kResidentHotKeyName);
  auto machine = std::make_unique<pc::Machine>();
  // The factory captures store, file and host by reference; they are locals that outlive the run.
  machine->dos().add_program("QMVUE", [&] {
    return std::make_unique<viewer::ViewerProgram>(store, file.record(), host);
  });
  int rc = 0;
  std::string failure;
  {
    // The inner scope clears the machine's driver before the loop is destroyed.
    host::EventLoop loop(STDIN_FILENO, STDOUT_FILENO);
    loop.report_mouse_wheel();
    loop.leave_when_too_small();
    machine->set_driver(&loop);
    try {
      uint16_t err = 0;
      rc = machine->dos().run("QMVUE", tail, &err);
      if (rc < 0) failure = "the viewer cannot start (DOS error " + std::to_string(err) + ")";
    } catch (const pc::MachineFault& f) {
      failure = f.what();
    } catch (const host::Interrupted& i) {
      // An interruption ends the viewer with its own status as the exit code, not as a failure.
      rc = i.status;
    }
    machine->set_driver(nullptr);
  }
  if (!failure.empty()) {
    std::fprintf(stderr, "qmvue: %s\n", failure.c_str());
    return 255;
  }
  // Only reached without a failure; after one, the choice is not reported.
  if (stay_resident != nullptr) *stay_resident = host.staying();
  return rc;
}

}  // namespace apps
