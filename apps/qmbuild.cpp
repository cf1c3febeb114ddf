// qmbuild: the builder. Its arguments are the DOS command tail.
#include "apps/system.h"

int main(int argc, char** argv) {
  return apps::run_line_mode("QMBUILD", apps::command_tail(argc, argv));
}
