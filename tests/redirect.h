#pragma once
// A standard descriptor of the test process replaced by a pipe while the
// object lives: standard input fed with bytes, or an output read back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

class Redirect {
 public:
  Redirect(int fd, const std::string& input) : fd_(fd), saved_(::dup(fd)) {
    int p[2];
    EXPECT_EQ(::pipe(p), 0);
    if (fd == STDIN_FILENO) {
      EXPECT_EQ(::write(p[1], input.data(), input.size()), ssize_t(input.size()));
      ::close(p[1]);
      ::dup2(p[0], fd);
      ::close(p[0]);
    } else {
      ::dup2(p[1], fd);
      ::close(p[1]);
      reader_ = p[0];
    }
  }
  ~Redirect() {
    ::dup2(saved_, fd_);
    ::close(saved_);
    if (reader_ >= 0) ::close(reader_);
  }
  // What was written so far (the write end goes back first).
  std::string written() {
    ::dup2(saved_, fd_);
    std::string out;
    char buf[256];
    ssize_t n;
    while ((n = ::read(reader_, buf, sizeof buf)) > 0) out.append(buf, size_t(n));
    return out;
  }

 private:
  int fd_;
  int saved_;
  int reader_ = -1;
};

