/*
 * TYPE copies the file named by the tail to standard output through the program's own memory,
 * reading a buffer's worth at a time until DOS returns nothing. A missing file and a failed open
 * or read each print a message and give exit code 1.
 */
#include "progs/type.h"

#include <string>

#include "pc/dos_api.h"
#include "pc/file_backend.h"
#include "pc/machine.h"

namespace progs {

int Type::main(pc::Machine& m, const pc::Process& p) {
  std::string name = p.tail;
  // Only spaces are trimmed, so a tab stays part of the name.
  name.erase(0, name.find_first_not_of(' '));
  name.erase(name.find_last_not_of(' ') + 1);
  if (name.empty()) {
    pc::dos::print(m, "Required parameter missing\r\n");
    return 1;
  }
  uint16_t h = 0;
  if (uint16_t e = pc::dos::open(m, name, pc::dos::kRead, h)) {
    // Both not-found codes give the DOS-style "File not found" message; any other error is shown
    // by number.
    pc::dos::print(m, e == pc::doserr::kFileNotFound || e == pc::doserr::kPathNotFound
                          ? "File not found - " + name + "\r\n"
                          : "Cannot read " + name + " (DOS error " + std::to_string(e) + ")\r\n");
    return 1;
  }
  // Read into the program's own memory, write from there.
  const pc::FarPtr buf(p.image_seg, 0);
  // The whole image less the transfer area at its end: 7680 bytes per read for an 8 KB image with
  // a 512-byte area.
  const uint16_t chunk = uint16_t(p.image_bytes - pc::Machine::kTransferBytes);
  int rc = 0;
  for (;;) {
    uint16_t got = 0, put = 0;
    if (uint16_t e = pc::dos::read(m, h, buf, chunk, got)) {
      pc::dos::print(m, "\r\nRead error on " + name + " (DOS error " + std::to_string(e) + ")\r\n");
      rc = 1;
      break;
    }
    if (got == 0) break;
    // How much standard output took is not checked; reading goes on regardless.
    pc::dos::write(m, pc::dos::kStdout, buf, got, put);
  }
  pc::dos::close(m, h);
  return rc;
}

}  // namespace progs
