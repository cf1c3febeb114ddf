#pragma once
// COUNTER, the test resident program: it counts its pop-ups in its own data
// (a word after the kernel), so that swapping must carry the count from one
// pop-up to the next. Tail switches: /R remove, /NOS no swapping, /EMS or
// /DISK one medium only (default: EMS, then disk), /A=n allocate n arrays
// of 64 paragraphs before installing, /EARLY raise an activation between
// set_pop_up and stay_resident, /FORCE install even when a copy is found.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "pc/program.h"
#include "resident/kernel.h"

namespace counter {

constexpr const char* kId = "COUNTER test ID!";  // 16 characters
constexpr uint16_t kHotKey = 0x0C2E;  // Ctrl+Alt+C
constexpr uint16_t kCountAt = resident::kernel_data::kProgramStart + 16;
constexpr uint16_t kPopUpAt = resident::kernel_data::kProgramStart;
constexpr const char* kSwapFile = "COUNTER.$$$";

// What the test sees; lives with the test, not in the program.
struct Observer {
  uint16_t seg = 0;  // data segment of the last copy started
  uint16_t psp = 0;
  int pop_ups = 0;
  std::vector<uint16_t> counts;  // the count each pop-up found after adding one
  std::vector<uint16_t> requests;
  std::string messages;
  // Runs inside each pop-up after counting, before end_pop_up.
  std::function<void(pc::Machine&, resident::Kernel&)> during;
};

class Program : public pc::Program {
 public:
  explicit Program(std::shared_ptr<Observer> o) : o_(std::move(o)) {}
  const char* name() const override { return "COUNTER"; }
  uint32_t image_bytes() const override { return 12 * 1024; }
  int main(pc::Machine& m, const pc::Process& p) override;

 private:
  std::shared_ptr<Observer> o_;
};

// Makes COUNTER known to DOS.
void install(pc::Machine& m, std::shared_ptr<Observer> o);

}  // namespace counter
