#include "host/pty/utility_request.h"

#include <poll.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "host/pty/control_socket.h"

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
      // A document program's: removal, or its absolute path, UTF-8 too.
      {"QMRQD\x02/R"s, true},
      {"QMRQD\x0b/home/a/D.X"s, true},
      {"QMRQD\x03/\xc3\xa9"s, true},
      {"QMRQD\xff/" + std::string(254, 'a'), true},  // longer than a utility's tail
      {"QMRQD\x00"s, false},
      {"QMRQD\x05D.EXE"s, false},                    // not absolute
      {"QMRQD\x03/a\x1b"s, false},                  // a control character
      {"QMRQD\x02/\x7f"s, false},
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
  EXPECT_FALSE(host::encode_request({host::Utility::document, "/" + std::string(255, 'x')}).has_value());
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

int connect_to(const std::string& path) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, path.c_str());
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Serves the socket as qmdos's event loop does: waits on its descriptors
// and its deadline, never in a read.
std::optional<host::UtilityRequest> serve_until_request(host::ControlSocket& server, int budget_ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(budget_ms);
  while (std::chrono::steady_clock::now() < end) {
    if (auto r = server.take_request()) return r;
    std::vector<pollfd> p;
    for (int fd : server.fds()) p.push_back({fd, POLLIN, 0});
    const int deadline = server.next_deadline_ms();
    ::poll(p.data(), p.size(), deadline < 0 ? 100 : std::min(deadline, 100));
    server.service();
  }
  return std::nullopt;
}

TEST(ControlSocket, PrivateAndAnswersOneRequestAtATime) {
  host::ControlSocket server;
  struct stat st {};
  ASSERT_EQ(::stat(server.path().substr(0, server.path().rfind('/')).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  std::optional<host::UtilityReply> got;
  std::string error;
  {
    // Joined on every way out, a failed assertion included.
    std::jthread client([&] { got = host::ask_utility(server.path(), {host::Utility::capture, "/NOS"}, error); });
    std::optional<host::UtilityRequest> req = serve_until_request(server, 60000);
    ASSERT_TRUE(req.has_value());
    EXPECT_EQ(req->utility, host::Utility::capture);
    EXPECT_EQ(req->tail, "/NOS");
    server.reply({0, "TSR Installed.\r\n"});
  }
  ASSERT_TRUE(got.has_value()) << error;
  EXPECT_EQ(got->output, "TSR Installed.\r\n");

  // Garbage is dropped without an answer, and the server goes on.
  int fd = connect_to(server.path());
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "rm -rf /", 8), 8);
  ::shutdown(fd, SHUT_WR);
  pollfd closed{fd, POLLIN, 0};
  for (int i = 0; i < 1200 && ::poll(&closed, 1, 0) == 0; ++i) {
    EXPECT_FALSE(serve_until_request(server, 50).has_value());
  }
  char c;
  EXPECT_EQ(::read(fd, &c, 1), 0);  // closed, nothing said
  ::close(fd);

  EXPECT_FALSE(host::ask_utility("/nonexistent/socket", {host::Utility::tints, ""}, error).has_value());
  EXPECT_FALSE(error.empty());
}

TEST(ControlSocket, SilentClientsCostNothingAndAreDropped) {
  host::ControlSocket server;
  // Clients that connect and say nothing, or only half a request.
  int silent = connect_to(server.path());
  int half = connect_to(server.path());
  ASSERT_GE(silent, 0);
  ASSERT_GE(half, 0);
  ASSERT_EQ(::write(half, "QMRQ", 4), 4);
  server.service();
  // Serving them never waits on them.
  const auto before = std::chrono::steady_clock::now();
  for (int i = 0; i < 100; ++i) {
    server.service();
    EXPECT_FALSE(server.take_request().has_value());
  }
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(host::ControlSocket::kRequestTimeoutMs));
  EXPECT_GE(server.next_deadline_ms(), 0);

  // A well-behaved client behind them is answered at once.
  std::optional<host::UtilityReply> got;
  std::string error;
  {
    std::jthread client([&] { got = host::ask_utility(server.path(), {host::Utility::tints, ""}, error); });
    std::optional<host::UtilityRequest> req = serve_until_request(server, 60000);
    ASSERT_TRUE(req.has_value());
    server.reply({0, "ok"});
  }
  ASSERT_TRUE(got.has_value()) << error;

  // Their time runs out, and they are closed without a word.
  for (int fd : {silent, half}) {
    pollfd p{fd, POLLIN, 0};
    for (int i = 0; i < 600 && ::poll(&p, 1, 0) == 0; ++i) serve_until_request(server, 100);
    char c;
    EXPECT_EQ(::read(fd, &c, 1), 0);
    ::close(fd);
  }
  EXPECT_EQ(server.next_deadline_ms(), -1);
}

TEST(ControlSocket, AClientGivesUpOnASilentServer) {
  // A socket that accepts and never answers.
  host::ControlSocket server;
  std::string error;
  std::optional<host::UtilityReply> got;
  {
    std::jthread client([&] { got = host::ask_utility(server.path(), {host::Utility::capture, ""}, error, 200); });
  }
  EXPECT_FALSE(got.has_value());
  EXPECT_NE(error.find("did not answer within"), std::string::npos) << error;
}

}  // namespace
