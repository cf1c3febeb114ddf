#pragma once
// The start-up both resident utilities share: banner, installation check,
// removal of a resident copy ("/R"), the already-installed message, or
// installation with the best swapping available ("/NOS": none).
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "pc/machine.h"
#include "pc/program.h"
#include "resident/kernel.h"

namespace resident {

// One utility's own values.
struct UtilityValues {
  std::string_view banner;  // also the identification string
  std::string_view notice;
  uint16_t hot_key = 0;  // also the identification word on the request interrupt
  std::string_view prompt;
  std::string_view swap_file;
  bool beep_when_installed = false;  // on a second start
  bool allocate_before_banner = false;
};

// Messages, as printed.
inline constexpr std::string_view kMsgUninstalled = "TSR uninstalled.";
inline constexpr std::string_view kMsgNotInstalled = "TSR not installed";
inline constexpr std::string_view kMsgRefused = "Unable to de-install TSR";
inline constexpr std::string_view kMsgAlready = "TSR already installed.  ";
inline constexpr std::string_view kMsgInstalled = "TSR Installed.  ";
inline constexpr std::string_view kMsgNoSwapping = "Swapping disabled";
inline constexpr std::string_view kMsgEms = "EMS swapping enabled";
inline constexpr std::string_view kMsgDisk = "Disk swapping enabled";
inline constexpr std::string_view kMsgNoMemory = "Not enough memory";

// The whole start-up. allocate sets up the utility's work storage and
// resident values (false: no memory); pop_up is the routine the utility
// placed in its memory. Returns the exit code, or does not return when the
// utility stays resident.
int run_utility(pc::Machine& m, const pc::Process& p, const UtilityValues& v,
                const std::function<bool()>& allocate, pc::FarPtr pop_up);

// Removal of the copy at handle. A swapping copy is asked through the
// request interrupt and watched until it is gone or its request has ended;
// a copy that does not answer is removed directly, unless it swaps.
bool remove_copy(pc::Machine& m, Kernel& k, std::string_view id, uint16_t id_word, uint16_t handle);

// A pop-up's key: the BIOS key test polled until a key is there (so ticks
// and the kernel's own handlers keep running meanwhile), then read. The
// character, or minus the scan code of an extended key.
int read_pop_up_key(pc::Machine& m);

}  // namespace resident
