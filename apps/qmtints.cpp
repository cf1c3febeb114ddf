// qmtints: the colour-code utility as a Linux command.
#include <cstdio>
#include <exception>

#include "apps/utility_command.h"

int main(int argc, char** argv) {
  try {
    return apps::run_utility_command(host::Utility::tints, argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qmtints: %s\n", e.what());
    return 255;
  }
}
