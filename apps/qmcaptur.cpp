// qmcaptur: the screen capture utility as a Linux command.
#include <cstdio>
#include <exception>

#include "apps/utility_command.h"

int main(int argc, char** argv) {
  try {
    return apps::run_utility_command(host::Utility::capture, argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qmcaptur: %s\n", e.what());
    return 255;
  }
}
