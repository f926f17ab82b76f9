// The benchmarks' HTTP client (POSIX sockets).
#include "http_client.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <utility>

namespace bench {

std::expected<HttpConnection, std::string> HttpConnection::open(const std::string& url) {
  const std::string scheme = "http://";
  if (url.rfind(scheme, 0) != 0) return std::unexpected("not an http URL: " + url);
  const auto slash = url.find('/', scheme.size());
  const std::string authority = url.substr(scheme.size(), slash - scheme.size());
  const auto colon = authority.rfind(':');
  if (colon == std::string::npos) return std::unexpected("no port in " + url);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(std::atoi(authority.c_str() + colon + 1)));
  if (::inet_pton(AF_INET, authority.substr(0, colon).c_str(), &address.sin_addr) != 1) {
    return std::unexpected("not an IPv4 address: " + url);
  }
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::unexpected(std::string("socket failed"));
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return std::unexpected("cannot connect to " + url);
  }
  return HttpConnection(fd, authority, slash == std::string::npos ? "/" : url.substr(slash));
}

HttpConnection::HttpConnection(HttpConnection&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      host_(std::move(other.host_)),
      path_(std::move(other.path_)),
      buffer_(std::move(other.buffer_)) {}

HttpConnection::~HttpConnection() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<HttpConnection::Answer> HttpConnection::post(const std::string& body) {
  const std::string request = "POST " + path_ + " HTTP/1.1\r\nHost: " + host_ +
                              "\r\nContent-Type: application/json\r\nAccept: application/json, text/event-stream\r\n"
                              "Content-Length: " +
                              std::to_string(body.size()) + "\r\n\r\n" + body;
  for (std::size_t done = 0; done < request.size();) {
    const ssize_t n = ::send(fd_, request.data() + done, request.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return std::nullopt;
    done += static_cast<std::size_t>(n);
  }
  const auto fill = [&] {
    char chunk[65536];
    const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buffer_.append(chunk, static_cast<std::size_t>(n));
    return true;
  };
  std::size_t end;
  while ((end = buffer_.find("\r\n\r\n")) == std::string::npos) {
    if (!fill()) return std::nullopt;
  }
  Answer answer;
  answer.status = std::atoi(buffer_.c_str() + buffer_.find(' ') + 1);
  std::size_t length = 0;
  const std::string head = buffer_.substr(0, end);
  if (const auto at = head.find("Content-Length: "); at != std::string::npos) {
    length = std::strtoull(head.c_str() + at + 16, nullptr, 10);
  }
  buffer_.erase(0, end + 4);
  while (buffer_.size() < length) {
    if (!fill()) return std::nullopt;
  }
  answer.body = buffer_.substr(0, length);
  buffer_.erase(0, length);
  return answer;
}

}  // namespace bench
