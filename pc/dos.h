#pragma once
// The DOS kernel: INT 21h and its neighbours (20h, 24h, 28h), file handles,
// the memory arena chain, programs, EXEC and terminate-and-stay-resident.
// Each service is a thin switch on AH over typed functions.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pc/file_backend.h"
#include "pc/memory.h"
#include "pc/program.h"
#include "pc/regs.h"

namespace pc {

class Machine;

// How a program ended; carried up the C++ stack from a terminate call to
// the EXEC that started the program.
struct ProgramEnd {
  uint8_t code = 0;
  bool resident = false;
};

class Dos {
 public:
  explicit Dos(Machine& m);
  ~Dos();

  // --- set-up by the host or a test ---
  void set_files(FileBackend* files) { files_ = files; }
  FileBackend* files() const { return files_; }
  void add_program(const std::string& name, ProgramFactory factory);
  bool has_program(const std::string& name) const { return programs_.count(name) != 0; }
  // Runs a program that is not one of ours (the command processor): the
  // host's answer is the exit code, or -1 when there is no such program.
  using HostExec = std::function<int(const std::string& path, const std::string& tail)>;
  void set_host_exec(HostExec fn) { host_exec_ = std::move(fn); }
  // Where the standard error handle writes when the host keeps it apart
  // from the console (a run in line mode); unset, it is the console, as on DOS.
  using ErrorOutput = std::function<void(const uint8_t* bytes, size_t n)>;
  void set_error_output(ErrorOutput fn) { error_output_ = std::move(fn); }
  // Variables every program's environment starts with ("NAME=value").
  void set_environment(std::vector<std::string> vars) { env_ = std::move(vars); }
  // The installation's data directories as DOS paths ("C:/usr/share/x"):
  // where the system's own files, the product manual among them, are.
  void set_data_directories(std::vector<std::string> dirs) { data_dirs_ = std::move(dirs); }
  const std::vector<std::string>& data_directories() const { return data_dirs_; }

  // The name EXEC finds a program by: the last part of its path, without
  // extension, upper-cased (C:\BIN\qmbuild.exe is QMBUILD).
  static std::string program_name(std::string_view path);

  // Runs a program as the shell would: EXEC with the tail, returning the
  // exit code (or -1 with error when it could not be started).
  int run(const std::string& name, const std::string& tail, uint16_t* error = nullptr);

  // --- state ---
  uint16_t current_psp() const { return psp_; }
  void set_current_psp(uint16_t psp) { psp_ = psp; }
  FarPtr dta() const { return dta_; }
  void set_dta(FarPtr p) { dta_ = p; }
  FarPtr indos_address() const;
  FarPtr critical_error_address() const;
  uint8_t indos() const;
  uint16_t last_exit() const { return last_exit_; }

  // --- files (typed; results are DOS error codes, 0 = success) ---
  uint16_t open(std::string_view name, uint8_t access, uint16_t& handle);
  uint16_t create(std::string_view name, uint16_t& handle);
  uint16_t close(uint16_t handle);
  uint16_t read(uint16_t handle, FarPtr buf, uint16_t count, uint16_t& got);
  uint16_t write(uint16_t handle, FarPtr buf, uint16_t count, uint16_t& put);
  uint16_t seek(uint16_t handle, uint8_t whence, int32_t offset, uint32_t& pos);
  uint16_t remove(std::string_view name);
  uint16_t create_new(std::string_view name, uint16_t& handle);
  // A new file of a made-up name in dir (empty, or ending in "\" or ":");
  // name is set to dir followed by that name.
  uint16_t create_unique(std::string_view dir, uint16_t& handle, std::string& name);
  uint16_t rename(std::string_view from, std::string_view to);
  uint16_t commit(uint16_t handle);
  uint16_t true_name(std::string_view name, std::string& out);
  // The host's errno of the last file call that failed (0 when it had none).
  int last_host_error() const { return last_host_errno_; }
  uint16_t duplicate(uint16_t handle, uint16_t& copy);
  uint16_t find_first(std::string_view pattern, uint16_t attr);
  uint16_t find_next();

  // --- memory arena (segments are of the block, after its header) ---
  uint16_t allocate(uint16_t paragraphs, uint16_t& seg, uint16_t& largest);
  uint16_t release(uint16_t seg);
  uint16_t resize(uint16_t seg, uint16_t paragraphs, uint16_t& largest);
  // Walks the chain; false when it is broken.
  bool arena_ok() const;

  // --- programs ---
  uint16_t exec(std::string_view path, const std::string& tail, uint8_t& exit_code);
  [[noreturn]] void terminate(uint8_t code);
  [[noreturn]] void stay_resident(uint8_t code, uint16_t paragraphs);

  // --- console ---
  bool key_ready();
  uint8_t console_read_raw();  // direct console input without waiting; 0 when none
  uint8_t console_wait(bool echo, bool check_break = false);
  void console_write(uint8_t ch);
  // One round of the command prompt's idle loop: inside DOS, INT 28h raised,
  // a wait for a key; keys that reach the prompt are dropped.
  void prompt_idle();

  // Raises INT 24h for a failed device operation; returns the action
  // (0 ignore, 1 retry, 2 abort, 3 fail). An answer the call did not allow
  // (ignore where it cannot help) comes back as fail, as DOS turns it.
  enum : uint8_t { kIgnore = 0, kRetry = 1, kAbort = 2, kFail = 3 };
  uint8_t critical_error(uint16_t doserror, bool writing, bool can_ignore = true);

  // Ctrl+C and Ctrl+Break: DOS's console calls look for them and raise
  // INT 23h, whose default ends the current program.
  bool break_pending() const { return break_pending_; }
  uint16_t current_directory(std::string& out);

  void int21(Regs& r);

 private:
  struct SftEntry {
    bool used = false;
    bool device = false;
    int id = -1;  // back end's file id
    uint16_t refs = 0;
    std::string name;
  };
  struct Search {
    std::vector<FindEntry> entries;
    size_t next = 0;
  };
  int handle_to_sft(uint16_t handle) const;
  uint16_t new_handle(int sft, uint16_t& handle);
  // Opens through the back end into a free system file table slot and a
  // handle of the current program.
  uint16_t open_with(std::string_view name, bool writing, const std::function<FileError(int&)>& open_file,
                     uint16_t& handle);
  // Runs a back-end operation, answering its critical errors through
  // INT 24h: retried, ignored (as success) or failed as the handler says.
  uint16_t device_call(bool writing, bool can_ignore, const std::function<FileError()>& op);
  void check_break();
  void raise_break();
  void fill_dta(const FindEntry& e);
  uint16_t build_environment(const std::string& program_path);
  void setup_psp(uint16_t psp, uint16_t parent, uint16_t env, uint16_t end_seg,
                 const std::string& tail);
  void close_all_handles(uint16_t psp);
  void free_owned(uint16_t psp);
  int run_native(Program& prog, const std::string& path, const std::string& tail, uint16_t env);
  void int21_files(Regs& r);
  void int21_console(Regs& r);
  void int21_process(Regs& r);

  Machine& m_;
  FileBackend* files_ = nullptr;
  std::map<std::string, ProgramFactory> programs_;
  // Resident programs by PSP; a removed one waits in retired_ until no
  // code of it can be running (the next EXEC), since it may be removing
  // itself from inside its own pop-up.
  std::map<uint16_t, std::unique_ptr<Program>> resident_;
  std::vector<std::unique_ptr<Program>> retired_;
  uint16_t last_psp_ = 0;
  int last_host_errno_ = 0;
  std::vector<std::string> data_dirs_;
  bool break_pending_ = false;
  HostExec host_exec_;
  ErrorOutput error_output_;
  std::vector<std::string> env_;
  std::vector<SftEntry> sft_;
  std::vector<Search> searches_;
  uint16_t psp_ = 0;
  FarPtr dta_;
  uint16_t last_exit_ = 0;
  uint8_t pending_scan_ = 0;
};

}  // namespace pc
