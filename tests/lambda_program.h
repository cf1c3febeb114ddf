#pragma once
// A program whose body is given by the test, with a chosen image size.
#include <functional>
#include <string>
#include <utility>

#include "pc/dos.h"
#include "pc/machine.h"
#include "pc/program.h"

class LambdaProgram : public pc::Program {
 public:
  using Body = std::function<int(pc::Machine&, const pc::Process&)>;
  LambdaProgram(const char* name, Body body, uint32_t image = 64 * 1024)
      : name_(name), body_(std::move(body)), image_(image) {}
  const char* name() const override { return name_; }
  uint32_t image_bytes() const override { return image_; }
  int main(pc::Machine& m, const pc::Process& p) override { return body_(m, p); }

 private:
  const char* name_;
  Body body_;
  uint32_t image_;
};

// Makes the body known to DOS under the name (upper case, no extension).
inline void add_lambda(pc::Machine& m, const char* name, LambdaProgram::Body body, uint32_t image = 64 * 1024) {
  m.dos().add_program(name, [=] { return std::make_unique<LambdaProgram>(name, body, image); });
}
