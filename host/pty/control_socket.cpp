/*
 * Serves the private socket through which the utilities reach qmdos, and holds the client call
 * they use. The server side is driven from a poll loop: fds() lists what to watch, service()
 * accepts connections of this user and gathers each client's bytes without blocking until the
 * client shuts down its sending side, take_request() hands out one complete request and keeps that
 * connection as the one to answer, and reply() answers it and closes it. ask_utility is the
 * client: it sends the encoded request, shuts down its sending side to mark the end, and reads
 * until the server closes.
 */
#include "host/pty/control_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace host {

namespace {

// Silent clients cost a descriptor each until their time runs out.
constexpr size_t kMaxClients = 16;

bool fill_address(const std::string& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  // The path and its terminating NUL must both fit in sun_path, so a path as long as sun_path is
  // refused; the memcpy copies size + 1 bytes to include the NUL.
  if (path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}

bool same_user(int fd) {
  struct ucred cred {};
  socklen_t len = sizeof cred;
  // SO_PEERCRED gives the credentials of the process at the other end; a failing getsockopt counts
  // as another user.
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::geteuid();
}

// Reads until the peer stops sending (shuts down its side) or limit bytes
// have come; false on a timeout (late set) or an error.
bool read_message(int fd, size_t limit, int timeout_ms, std::string& out, bool& late) {
  // With a negative timeout_ms, end is never used and poll waits without limit.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  char buf[1024];
  for (;;) {
    int left = timeout_ms < 0 ? -1
                              : int(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        end - std::chrono::steady_clock::now())
                                        .count());
    // The remaining time is rounded down, so 0.7 ms left already counts as late.
    late = timeout_ms >= 0 && left <= 0;
    if (late) return false;
    struct pollfd p {fd, POLLIN, 0};
    int r = ::poll(&p, 1, left);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return false;
    // poll timed out; the next pass finds no time left and returns with late set.
    if (r == 0) continue;  // the time left is checked above
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) return false;
    // recv returning 0 means the peer shut down its side: the message is whole.
    if (n == 0) return true;
    // An over-long message is a failure, never cut short.
    if (out.size() + size_t(n) > limit) return false;
    out.append(buf, size_t(n));
  }
}

bool send_all(int fd, const std::string& s) {
  size_t done = 0;
  while (done < s.size()) {
    // MSG_NOSIGNAL makes a vanished peer an EPIPE error instead of a SIGPIPE that would end the
    // process.
    ssize_t n = ::send(fd, s.data() + done, s.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

}  // namespace

ControlSocket::ControlSocket() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  struct stat st {};
  // $XDG_RUNTIME_DIR is used only when it is an absolute path to an existing directory.
  std::string base = runtime != nullptr && *runtime == '/' && ::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode)
                         ? runtime
                         : "/tmp";
  std::string tmpl = base + "/qmdos.XXXXXX";
  // mkdtemp replaces the X's with a unique suffix and creates the directory, so an existing path
  // is never reused.
  if (::mkdtemp(tmpl.data()) == nullptr)
    throw std::runtime_error("cannot make a directory for the utilities' socket: " + std::string(std::strerror(errno)));
  dir_ = tmpl;
  ::chmod(dir_.c_str(), 0700);  // mkdtemp's mode already, whatever the umask
  path_ = dir_ + "/socket";
  sockaddr_un addr;
  if (!fill_address(path_, addr)) {
    ::rmdir(dir_.c_str());
    throw std::runtime_error("the socket's path is too long: " + path_);
  }
  fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 8) != 0) {
    // errno is saved before close, unlink and rmdir can change it.
    const std::string why = std::strerror(errno);
    if (fd_ >= 0) ::close(fd_);
    ::unlink(path_.c_str());
    ::rmdir(dir_.c_str());
    throw std::runtime_error("cannot listen for the utilities: " + why);
  }
  ::chmod(path_.c_str(), 0600);
}

ControlSocket::~ControlSocket() {
  for (const Client& c : clients_) ::close(c.fd);
  if (answering_ >= 0) ::close(answering_);
  if (fd_ >= 0) ::close(fd_);
  ::unlink(path_.c_str());
  ::rmdir(dir_.c_str());
}

std::vector<int> ControlSocket::fds() const {
  std::vector<int> out{fd_};
  for (const Client& c : clients_)
    if (!c.complete) out.push_back(c.fd);
  return out;
}

void ControlSocket::drop(size_t i) {
  ::close(clients_[i].fd);
  clients_.erase(clients_.begin() + std::ptrdiff_t(i));
}

void ControlSocket::service() {
  // One instant serves the whole pass: clients accepted now get deadlines from it, and the timeout
  // check below compares against it.
  const auto now = Clock::now();
  for (;;) {
    // The listening socket is non-blocking, so this accepts until none is waiting (EAGAIN) or an
    // error ends the loop.
    int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (c < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // The cap counts complete clients not yet taken too, since they stay in clients_.
    if (!same_user(c) || clients_.size() >= kMaxClients) {
      ::close(c);
      continue;
    }
    clients_.push_back({c, now + std::chrono::milliseconds(kRequestTimeoutMs), {}, false});
  }
  for (size_t i = 0; i < clients_.size();) {
    Client& c = clients_[i];
    bool bad = false;
    while (!c.complete && !bad) {
      char buf[512];
      const ssize_t n = ::recv(c.fd, buf, sizeof buf, MSG_DONTWAIT);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      if (n < 0) {
        bad = true;
      } else if (n == 0) {
        // The client shut down its side: the request is whole.
        c.complete = true;
        // Parsed here only to drop a malformed request early; take_request parses it again.
        bad = !parse_request(c.bytes).has_value();
      } else if (c.bytes.size() + size_t(n) > kMaxRequestBytes) {
        bad = true;
      } else {
        c.bytes.append(buf, size_t(n));
      }
    }
    // A complete client has no deadline any more; it stays until it is taken.
    if (bad || (!c.complete && now >= c.deadline)) {
      drop(i);
      // drop erased entry i, so the same index now names the next client.
      continue;
    }
    ++i;
  }
}

int ControlSocket::next_deadline_ms() const {
  int best = -1;
  const auto now = Clock::now();
  for (const Client& c : clients_) {
    if (c.complete) continue;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(c.deadline - now).count();
    // One is added so a poll with this timeout wakes after the deadline, not just before it: 1.6
    // ms left truncates to 1 and becomes 2; a passed deadline gives 0.
    const int ms = left <= 0 ? 0 : int(left) + 1;
    if (best < 0 || ms < best) best = ms;
  }
  return best;
}

std::optional<UtilityRequest> ControlSocket::take_request() {
  // A request taken but never answered has its connection closed here without a reply.
  if (answering_ >= 0) {
    ::close(answering_);
    answering_ = -1;
  }
  // Clients are kept in the order they were accepted, so the first complete one is the oldest.
  for (size_t i = 0; i < clients_.size(); ++i) {
    if (!clients_[i].complete) continue;
    std::optional<UtilityRequest> r = parse_request(clients_[i].bytes);
    answering_ = clients_[i].fd;
    clients_.erase(clients_.begin() + std::ptrdiff_t(i));
    return r;
  }
  return std::nullopt;
}

void ControlSocket::reply(const UtilityReply& r) {
  if (answering_ < 0) return;
  // The reply fits in the socket's buffer; a client that does not take
  // it is not waited for.
  const std::string bytes = encode_reply(r);
  size_t done = 0;
  while (done < bytes.size()) {
    // MSG_DONTWAIT: if the client's buffer is full, the rest of the reply is dropped instead of
    // stalling the loop.
    const ssize_t n = ::send(answering_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += size_t(n);
  }
  ::close(answering_);
  answering_ = -1;
}

std::optional<UtilityReply> ask_utility(const std::string& socket_path, const UtilityRequest& r,
                                        std::string& error, int timeout_ms) {
  const std::optional<std::string> request = encode_request(r);
  if (!request) {
    error = "the command line is not one DOS can pass (at most 126 printable characters)";
    return std::nullopt;
  }
  sockaddr_un addr;
  if (!fill_address(socket_path, addr)) {
    error = "the socket's path is too long";
    return std::nullopt;
  }
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    error = std::string("cannot reach qmdos: ") + std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return std::nullopt;
  }
  std::string bytes;
  bool late = false;
  // Shutting down the sending side is what service sees as recv returning 0, the end of the
  // request.
  const bool ok = send_all(fd, *request) && ::shutdown(fd, SHUT_WR) == 0 &&
                  read_message(fd, kMaxReplyBytes, timeout_ms, bytes, late);
  ::close(fd);
  std::optional<UtilityReply> reply = ok ? parse_reply(bytes) : std::nullopt;
  if (!reply) {
    // Seconds are rounded up: 2500 ms is reported as 3 s.
    error = late ? "qmdos did not answer within " + std::to_string((timeout_ms + 999) / 1000) + " s"
                 : "qmdos did not answer";
  }
  return reply;
}

}  // namespace host
