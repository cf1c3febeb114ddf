#pragma once
// The private socket through which qmcaptur and qmtints, run inside qmdos,
// reach it: in a directory only this user can open, and answering only
// connections of this user.
#include <deque>
#include <optional>
#include <string>

#include "host/utility_request.h"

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
  int fd() const { return fd_; }

  // Takes the connections waiting (without blocking); one from another
  // user is closed at once, and so are those beyond a few unanswered.
  void accept_pending();
  bool has_client() const { return !clients_.empty(); }
  // The oldest unanswered client's request, read within a short time;
  // nullopt (and the connection closed) for anything malformed or late.
  std::optional<UtilityRequest> take_request();
  // Answers the client take_request gave and closes its connection.
  void reply(const UtilityReply& r);

 private:
  std::string dir_;
  std::string path_;
  int fd_ = -1;
  std::deque<int> clients_;
  int answering_ = -1;
};

// A request sent to the qmdos listening at socket_path, and its reply;
// nullopt with error saying why when there is no answer.
std::optional<UtilityReply> ask_utility(const std::string& socket_path, const UtilityRequest& r,
                                        std::string& error);

}  // namespace host
