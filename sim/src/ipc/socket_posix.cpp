// Stream sockets (Unix-domain and TCP), listening, and the private socket directory on POSIX
// systems.
#include "socket_posix.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace zelkor_sim {
namespace {

// Opens, accepts and connects stream sockets, moves bytes over them, and guards the directory and
// secret that keep other users out. Each new descriptor goes into a Socket at once, so early
// returns close it. Failures are told by return value: a message when listening or checking
// directories, a ConnectFailure when connecting, an absent value or a status elsewhere. Calls that
// a signal may interrupt while they wait are repeated on EINTR. For a Unix-domain listener in a
// private directory, the directory must exist before listen_at, which creates none.
std::optional<sockaddr_un> address_of(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string& text = path.native();
  if (text.empty() || text.size() >= sizeof(address.sun_path)) return std::nullopt;
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

std::string system_message(int error) { return std::strerror(error); }

bool someone_listens(const std::filesystem::path& path) { return connect_to(path).has_value(); }

int fd(const Socket& socket) { return static_cast<int>(socket.handle()); }

// Every frame is one whole message, which Nagle's algorithm would hold back waiting for more.
void send_at_once(const Socket& socket) {
  const int on = 1;
  ::setsockopt(fd(socket), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

}  // namespace

// Resetting the handle makes a second call, or the destructor after an explicit close, do nothing;
// closing twice could hit a descriptor number already given to something else.
void Socket::close() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
  handle_ = -1;
}

std::expected<Socket, std::string> listen_at(const std::filesystem::path& path) {
  // Bound under a side name and renamed into place once listening, so that a client
  // never finds the path before it can connect.
  const std::filesystem::path side = path.native() + ".new";
  const auto address = address_of(path);
  const auto side_address = address_of(side);
  if (!address || !side_address) {
    // The 5 bytes taken off are the four of ".new" and the terminating null, since the side name
    // must fit as well; with a sun_path of 108 bytes, 103 remain for the path.
    return std::unexpected("socket path is empty or too long (at most " +
                           std::to_string(sizeof(sockaddr_un::sun_path) - 5) + " bytes): " + path.string());
  }
  struct stat existing {};
  // With lstat a symbolic link is judged as itself, so a link at the path is refused as not a
  // socket, even when it points to one.
  if (::lstat(path.c_str(), &existing) == 0) {
    if (!S_ISSOCK(existing.st_mode)) return std::unexpected(path.string() + " exists and is not a socket");
    if (someone_listens(path)) return std::unexpected("another zelkor-sim is already listening on " + path.string());
    ::unlink(path.c_str());
  }
  Socket socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket.valid()) return std::unexpected("cannot create a socket: " + system_message(errno));
  ::unlink(side.c_str());
  if (::bind(fd(socket), reinterpret_cast<const sockaddr*>(&*side_address), sizeof(*side_address)) != 0) {
    return std::unexpected("cannot bind " + side.string() + ": " + system_message(errno));
  }
  // The order matters: the mode is narrowed before listen, while no connection can succeed yet,
  // and rename comes last, so the final name appears with both already done. The socket stays
  // bound through the renaming.
  if (::chmod(side.c_str(), S_IRUSR | S_IWUSR) != 0 || ::listen(fd(socket), 64) != 0 ||
      ::rename(side.c_str(), path.c_str()) != 0) {
    // The unlink below may overwrite errno, so the reason is kept first.
    const int error = errno;
    ::unlink(side.c_str());
    return std::unexpected("cannot listen on " + path.string() + ": " + system_message(error));
  }
  return socket;
}

std::expected<TcpListener, std::string> listen_on_loopback(std::uint16_t port) {
  Socket socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket.valid()) return std::unexpected("cannot create a socket: " + system_message(errno));
  // A port just given up by an earlier run may be taken again at once.
  const int on = 1;
  ::setsockopt(fd(socket), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  // After a successful bind, getsockname overwrites the address with the one really bound; with
  // port 0 this is how the port the system picked reaches the TcpListener.
  if (::bind(fd(socket), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd(socket), 64) != 0 || ::getsockname(fd(socket), reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    return std::unexpected("cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + system_message(errno));
  }
  return TcpListener{std::move(socket), ntohs(address.sin_port)};
}

std::optional<Socket> accept_connection(const Socket& listener) {
  for (;;) {
    // The accepted descriptor does not inherit the listener's close-on-exec flag, so it is asked
    // for again here.
    const int handle = ::accept4(fd(listener), nullptr, nullptr, SOCK_CLOEXEC);
    if (handle >= 0) {
      Socket socket(handle);
      // Refused by a Unix-domain socket, which sends at once anyway.
      send_at_once(socket);
      return socket;
    }
    // ECONNABORTED means that one client gave up before it was accepted; the listener still works,
    // so the wait goes on. Any other error ends it.
    if (errno == EINTR || errno == ECONNABORTED) continue;
    return std::nullopt;
  }
}

std::expected<Socket, ConnectFailure> connect_to(const std::filesystem::path& path) {
  const auto address = address_of(path);
  if (!address) return std::unexpected(ConnectFailure::Refused);
  Socket socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket.valid()) return std::unexpected(ConnectFailure::Refused);
  int result;
  do {
    result = ::connect(fd(socket), reinterpret_cast<const sockaddr*>(&*address), sizeof(*address));
  } while (result != 0 && errno == EINTR);
  if (result == 0) return socket;
  // No such file, a path component that is not a directory, or a socket file with no listener
  // behind it: in each case nothing is running there, as opposed to something that keeps us out.
  if (errno == ENOENT || errno == ECONNREFUSED || errno == ENOTDIR) {
    return std::unexpected(ConnectFailure::NotListening);
  }
  return std::unexpected(ConnectFailure::Refused);
}

std::expected<Socket, ConnectFailure> connect_to_own(const std::filesystem::path& path) {
  // The file's owner is checked first, so that a foreign application never even sees a hello;
  // the peer's credentials then close the gap in which the path could have been replaced.
  struct stat info {};
  // When stat itself fails, the code goes on, and connect_to sorts the failure into NotListening
  // or Refused.
  if (::stat(path.c_str(), &info) == 0 && info.st_uid != ::getuid()) return std::unexpected(ConnectFailure::Foreign);
  auto socket = connect_to(path);
  if (!socket) return socket;
  ucred peer{};
  socklen_t size = sizeof peer;
  // Credentials that cannot be read count as foreign too. Returning here destroys the connected
  // Socket, which closes it before the caller could send anything.
  if (::getsockopt(fd(*socket), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::getuid()) {
    return std::unexpected(ConnectFailure::Foreign);
  }
  return socket;
}

std::expected<Socket, ConnectFailure> connect_tcp(const TcpAddress& address) {
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(address.port);
  // inet_pton takes dotted IPv4 text only and looks up no names, so "localhost" ends here as
  // Refused.
  if (::inet_pton(AF_INET, address.host.c_str(), &peer.sin_addr) != 1) return std::unexpected(ConnectFailure::Refused);
  Socket socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket.valid()) return std::unexpected(ConnectFailure::Refused);
  int result;
  do {
    result = ::connect(fd(socket), reinterpret_cast<const sockaddr*>(&peer), sizeof peer);
  } while (result != 0 && errno == EINTR);
  if (result != 0) return std::unexpected(errno == ECONNREFUSED ? ConnectFailure::NotListening : ConnectFailure::Refused);
  send_at_once(socket);
  return socket;
}

bool send_all(const Socket& socket, std::string_view bytes) {
  while (!bytes.empty()) {
    // The system may take only part of the bytes: if 4 of 10 are sent, the next round starts at
    // the fifth. Without MSG_NOSIGNAL, writing to a peer that has gone would raise SIGPIPE, which
    // by default ends the process.
    const ssize_t sent = ::send(fd(socket), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

Received receive(const Socket& socket, std::span<char> buffer, bool wait) {
  for (;;) {
    // MSG_DONTWAIT applies to this one call, so the same socket can serve blocking and
    // non-blocking reads. The buffer must have room, because a result of 0 is taken as the peer's
    // end of the stream.
    const ssize_t got = ::recv(fd(socket), buffer.data(), buffer.size(), wait ? 0 : MSG_DONTWAIT);
    if (got > 0) return {ReceiveStatus::Data, static_cast<std::size_t>(got)};
    if (got == 0) return {ReceiveStatus::Closed, 0};
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return {ReceiveStatus::WouldBlock, 0};
    return {ReceiveStatus::Closed, 0};
  }
}

std::optional<std::size_t> wait_readable(std::span<const Socket::Handle> handles, std::chrono::milliseconds timeout) {
  std::vector<pollfd> polled;
  for (const Socket::Handle handle : handles) polled.push_back({static_cast<int>(handle), POLLIN, 0});
  // Every negative timeout becomes -1, poll's value for waiting without limit.
  const int wait_ms = timeout.count() < 0 ? -1 : static_cast<int>(timeout.count());
  int ready;
  do {
    ready = ::poll(polled.data(), polled.size(), wait_ms);
  } while (ready < 0 && errno == EINTR);
  if (ready <= 0) return std::nullopt;
  for (std::size_t i = 0; i < polled.size(); ++i) {
    // Any event counts, as poll reports hang-ups and errors without being asked; the following
    // receive then tells what happened. With several handles ready the lowest index wins, so the
    // order of the handles is their priority.
    if (polled[i].revents != 0) return i;
  }
  return std::nullopt;
}

void shut_down(const Socket& socket) {
  // The descriptor stays open and owned by its Socket, so its number cannot be reused while
  // another thread still works with it. A thread blocked in receive gets 0 from recv and returns
  // Closed.
  if (socket.valid()) ::shutdown(fd(socket), SHUT_RDWR);
}

void remove_socket_file(const std::filesystem::path& path) { ::unlink(path.c_str()); }

std::filesystem::path default_socket_path() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // An unset, empty or relative value is passed over. The fallback carries the user's number,
  // which keeps users apart in the shared /tmp.
  if (runtime != nullptr && runtime[0] == '/') return std::filesystem::path(runtime) / "zelkor-sim" / "sim.sock";
  return std::filesystem::path("/tmp") / ("zelkor-sim-" + std::to_string(::getuid())) / "sim.sock";
}

std::expected<void, std::string> check_private_directory(const std::filesystem::path& directory) {
  struct stat info {};
  // The link itself is examined, not its target, so a symbolic link to a directory fails the
  // S_ISDIR test below.
  if (::lstat(directory.c_str(), &info) != 0) {
    return std::unexpected("cannot use " + directory.string() + ": " + system_message(errno));
  }
  if (!S_ISDIR(info.st_mode)) return std::unexpected(directory.string() + " is not a directory");
  if (info.st_uid != ::getuid()) return std::unexpected(directory.string() + " belongs to another user");
  // One bit for group or others is enough to refuse: mode 0750 leaves 0050 under this mask, while
  // 0700 leaves 0.
  if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    return std::unexpected(directory.string() + " can be entered by other users (its mode must be 0700)");
  }
  return {};
}

std::expected<void, std::string> make_private_directory(const std::filesystem::path& directory) {
  // An existing entry is no failure yet; the check below decides whether it is a private directory
  // of this user, and runs on a newly made one as well.
  if (::mkdir(directory.c_str(), S_IRWXU) != 0 && errno != EEXIST) {
    return std::unexpected("cannot create " + directory.string() + ": " + system_message(errno));
  }
  return check_private_directory(directory);
}

std::optional<std::string> random_secret() {
  unsigned char bytes[16];
  // A short count is treated like an error, so no secret is ever built from bytes that were not
  // filled.
  if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) return std::nullopt;
  static constexpr char hex[] = "0123456789abcdef";
  std::string secret;
  for (const unsigned char byte : bytes) {
    // The high half of the byte comes first: 0xA7 gives "a7", and 16 bytes give 32 digits.
    secret += hex[byte >> 4];
    secret += hex[byte & 15];
  }
  return secret;
}

}  // namespace zelkor_sim
