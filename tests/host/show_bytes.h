#pragma once
// Bytes as a failure message shows them: printable ASCII as it is, anything
// else as <XX>.
#include <cstdio>
#include <string>

inline std::string show(const std::string& bytes) {
  std::string s;
  char buf[8];
  for (unsigned char b : bytes) {
    if (b >= 0x21 && b < 0x7F) {
      s += char(b);
    } else {
      std::snprintf(buf, sizeof buf, "<%02X>", b);
      s += buf;
    }
  }
  return s;
}
