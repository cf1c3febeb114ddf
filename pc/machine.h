#pragma once
// The simulated PC: memory, the interrupt vector table, native routines at
// far addresses, I/O ports, the clock and the pending hardware interrupts.
// No CPU is emulated; programs are C++ code that reaches every service
// through the vector table, so anything that hooks a vector sees the call.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "pc/key_press.h"
#include "pc/memory.h"
#include "pc/regs.h"

namespace pc {

class Machine;
class Bios;
class Dos;
class Ems;
class FileBackend;

using Routine = std::function<void(Machine&, Regs&)>;

// The display adapter and monitor the machine has. The last two are the odd
// combinations a detection routine must still recognise.
enum class Adapter {
  mda,
  hercules,
  cga,
  ega_mono,
  ega,
  vga_mono,
  vga,
  mcga_mono,
  mcga,
  ega_switches,       // EGA, colour display, switch bits 1 and 2 both set
  vga_mono_at_colour  // VGA says mono while the CRT controller sits at 3D4h
};

struct MachineConfig {
  Adapter adapter = Adapter::vga;
  uint32_t ems_kb = 1024;  // 0 = no expanded memory driver
  uint8_t dos_major = 3;
  uint8_t dos_minor = 30;
};

// A stop of the whole machine: what a real PC would do as a crash or a hang.
class MachineFault : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Where console output goes besides video memory (the host's line console).
class ConsoleSink {
 public:
  virtual ~ConsoleSink() = default;
  // A character written by BIOS teletype output, before the cursor moves.
  virtual void teletype(uint8_t ch, int row, int col) = 0;
  // The cursor of the active page was set (0-based), by INT 10h function 02h.
  virtual void cursor_moved(int old_row, int old_col, int row, int col) = 0;
};

// What a waiting program waits for.
enum class Wait { key, time };

// What the machine does when a program waits (for a key, for time) and no
// event is pending: the host blocks on the terminal and the clock, a script
// suspends the program and returns to the script.
class Driver {
 public:
  virtual ~Driver() = default;
  virtual void idle(Machine& m, Wait reason) = 0;
};

class Machine {
 public:
  explicit Machine(const MachineConfig& config = {});
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  const MachineConfig& config() const { return config_; }
  Memory mem;

  // Native routines. A routine is registered at a far address: a marker is
  // written there, and a call to that address runs the routine. Its owner
  // is the PSP whose memory block holds it (0 for the BIOS, DOS and
  // drivers); a program's routines die with the program, not with a memory
  // free, so memory swapped out and back brings its routines back to life.
  FarPtr add_system_routine(std::string name, Routine fn);
  void place_routine(FarPtr at, std::string name, Routine fn);
  void release_routine(FarPtr at);
  // Releases every routine the PSP owns; calls to them fault from now on.
  void release_routines_of(uint16_t psp);
  bool has_routine(FarPtr at) const;
  uint16_t routine_owner(FarPtr at) const;  // 0 when none or the system's
  void call_far(FarPtr target, Regs& r);

  // Interrupt vector table.
  FarPtr vector(uint8_t n) const { return mem.read_far(FarPtr(0, uint16_t(n * 4))); }
  void set_vector(uint8_t n, FarPtr p) { mem.write_far(FarPtr(0, uint16_t(n * 4)), p); }
  // INT n: clears the interrupt flag for the handler and restores it after.
  void interrupt(uint8_t n, Regs& r);
  void interrupt(uint8_t n);

  // The CPU's interrupt flag.
  bool interrupts_enabled() const { return if_; }
  void cli() { if_ = false; }
  void sti() { if_ = true; }

  // I/O ports.
  uint8_t in8(uint16_t port);
  void out8(uint16_t port, uint8_t v);

  // Events from outside: key presses and clock ticks wait here until a poll
  // point delivers them as hardware interrupts.
  void press_key(KeyPress k) { keys_.push_back(k); }
  void add_ticks(uint32_t n) { pending_ticks_ += n; }
  bool events_pending() const { return pending_ticks_ > 0 || !keys_.empty(); }
  size_t keys_pending() const { return keys_.size(); }
  // A poll point: delivers pending hardware interrupts when the flag is set.
  void poll();
  // A program waits: poll, and when nothing was delivered let the driver
  // supply events (host: block; script: suspend; none: let a tick pass).
  void wait_point(Wait reason = Wait::key);

  void set_driver(Driver* d) { driver_ = d; }
  Driver* driver() const { return driver_; }
  void set_console(ConsoleSink* s) { console_ = s; }
  ConsoleSink* console() const { return console_; }

  Bios& bios() { return *bios_; }
  Dos& dos() { return *dos_; }
  Ems& ems() { return *ems_; }

  [[noreturn]] void fault(const std::string& what) const;

  // Where typed service wrappers copy names and small buffers: in the
  // memory of the program whose PSP is current, so that a resident program
  // calling DOS from its pop-up (its own PSP made current) never writes into
  // the program it interrupted. Outside any program: a scratch area of DOS.
  FarPtr transfer_area() const;
  void set_transfer_area(uint16_t psp, FarPtr p) { transfer_areas_[psp] = p; }
  void drop_transfer_area(uint16_t psp) { transfer_areas_.erase(psp); }
  static constexpr uint16_t kTransferBytes = 512;

 private:
  struct RoutineEntry {
    std::string name;
    Routine fn;
    uint32_t linear = 0;
    uint16_t owner = 0;
    bool live = false;
  };
  void deliver_hardware(uint8_t vector, uint8_t irq);

  MachineConfig config_;
  std::vector<RoutineEntry> routines_;
  uint16_t next_system_off_;
  bool if_ = true;
  uint8_t pic_in_service_ = 0;
  uint8_t port60_ = 0;
  uint8_t port61_ = 0;
  uint32_t pending_ticks_ = 0;
  std::deque<KeyPress> keys_;
  Driver* driver_ = nullptr;
  ConsoleSink* console_ = nullptr;
  std::map<uint16_t, FarPtr> transfer_areas_;
  std::unique_ptr<Bios> bios_;
  std::unique_ptr<Dos> dos_;
  std::unique_ptr<Ems> ems_;
  friend class Bios;
};

}  // namespace pc
