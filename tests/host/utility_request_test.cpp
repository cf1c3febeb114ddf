#include "host/utility_request.h"

#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "host/control_socket.h"

namespace {

using namespace std::string_literals;

TEST(UtilityRequest, OnlyWellFormedRequestsPass) {
  struct Case {
    std::string bytes;
    bool ok;
  };
  const Case cases[] = {
      {"QMRQT\x00"s, true},
      {"QMRQC\x03 /R"s, true},
      {"QMRQC\x03 /R!"s, false},           // more than the length says
      {"QMRQC\x04 /R"s, false},            // less
      {"QMRQX\x00"s, false},               // not one of the utilities
      {"QMRQT\x01\x0d"s, false},           // a control character in the tail
      {"QMRQT\x02/\x80"s, false},          // not ASCII
      {"QMRQT\x7f" + std::string(127, 'a'), false},  // longer than DOS's tail
      {"QMRQT\x7e" + std::string(126, 'a'), true},
      {"QMRX\x00"s, false},
      {"QMR"s, false},
      {""s, false},
  };
  for (const Case& c : cases) {
    auto r = host::parse_request(c.bytes);
    EXPECT_EQ(r.has_value(), c.ok) << c.bytes;
    if (r) {
      EXPECT_EQ(host::encode_request(*r).value_or(""), c.bytes);
    }
  }
  EXPECT_FALSE(host::encode_request({host::Utility::tints, "a\nb"}).has_value());
  EXPECT_FALSE(host::encode_request({host::Utility::tints, std::string(127, 'x')}).has_value());
}

TEST(UtilityRequest, RepliesRoundTripAndAreBounded) {
  host::UtilityReply r{255, "TSR not installed\r\n"};
  auto back = host::parse_reply(host::encode_reply(r));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->exit_code, 255);
  EXPECT_EQ(back->output, r.output);
  const std::string big = host::encode_reply({0, std::string(20000, 'x')});
  EXPECT_EQ(big.size(), 7 + host::kMaxReplyOutput);
  EXPECT_FALSE(host::parse_reply("QMRP\x00\x02\x00x"s).has_value());
  EXPECT_FALSE(host::parse_reply("QMRP\x00\xff\xff"s + std::string(65535, 'x')).has_value());
}

TEST(ControlSocket, PrivateAndAnswersOneRequestAtATime) {
  host::ControlSocket server;
  struct stat st {};
  ASSERT_EQ(::stat(server.path().substr(0, server.path().rfind('/')).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  std::optional<host::UtilityReply> got;
  std::string error;
  std::thread client([&] { got = host::ask_utility(server.path(), {host::Utility::capture, "/NOS"}, error); });
  std::optional<host::UtilityRequest> req;
  for (int i = 0; i < 500 && !req; ++i) {
    server.accept_pending();
    if (server.has_client()) req = server.take_request();
    else ::usleep(2000);
  }
  ASSERT_TRUE(req.has_value());
  EXPECT_EQ(req->utility, host::Utility::capture);
  EXPECT_EQ(req->tail, "/NOS");
  server.reply({0, "TSR Installed.\r\n"});
  client.join();
  ASSERT_TRUE(got.has_value()) << error;
  EXPECT_EQ(got->output, "TSR Installed.\r\n");

  // Garbage is dropped without an answer, and the server goes on.
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, server.path().c_str());
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::write(fd, "rm -rf /", 8), 8);
  ::shutdown(fd, SHUT_WR);
  for (int i = 0; i < 100 && !server.has_client(); ++i, ::usleep(2000)) server.accept_pending();
  EXPECT_FALSE(server.take_request().has_value());
  char c;
  EXPECT_EQ(::read(fd, &c, 1), 0);  // closed, nothing said
  ::close(fd);

  EXPECT_FALSE(host::ask_utility("/nonexistent/socket", {host::Utility::tints, ""}, error).has_value());
  EXPECT_FALSE(error.empty());
}

}  // namespace
