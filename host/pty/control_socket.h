#pragma once
// The private socket through which qmcaptur and qmtints, run inside qmdos,
// reach it: in a directory only this user can open, and answering only
// connections of this user.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "host/pty/utility_request.h"

namespace host {

class ControlSocket {
 public:
  // Makes a fresh directory (mode 700) in $XDG_RUNTIME_DIR, else /tmp, and
  // listens in it. Throws std::runtime_error when it cannot.
  ControlSocket();
  // Removes the socket and its directory.
  ~ControlSocket();
  ControlSocket(const ControlSocket&) = delete;
  ControlSocket& operator=(const ControlSocket&) = delete;

  const std::string& path() const { return path_; }
  // The descriptors to watch: the listening socket and every client's.
  std::vector<int> fds() const;

  // Takes the connections waiting and reads what the clients have sent,
  // never blocking. A connection from another user, one beyond a few
  // unanswered, one that sends something malformed, and one that has not
  // finished its request within the timeout are closed without a word.
  void service();
  // Milliseconds until the next client's time runs out (-1: no client).
  int next_deadline_ms() const;
  // The oldest complete request (nullopt: none yet); the next reply goes
  // to its client.
  std::optional<UtilityRequest> take_request();
  // Answers the client take_request gave and closes its connection.
  void reply(const UtilityReply& r);

  static constexpr int kRequestTimeoutMs = 2000;

 private:
  using Clock = std::chrono::steady_clock;
  struct Client {
    int fd;
    Clock::time_point deadline;
    std::string bytes;
    bool complete = false;
  };
  void drop(size_t i);

  std::string dir_;
  std::string path_;
  int fd_ = -1;
  std::vector<Client> clients_;
  int answering_ = -1;
};

// A request sent to the qmdos listening at socket_path, and its reply;
// nullopt with error saying why when there is no answer within timeout_ms.
// qmdos answers between the user's pop-ups, so the default is generous.
inline constexpr int kReplyTimeoutMs = 30000;
std::optional<UtilityReply> ask_utility(const std::string& socket_path, const UtilityRequest& r,
                                        std::string& error, int timeout_ms = kReplyTimeoutMs);

}  // namespace host
