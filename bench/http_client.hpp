// A small HTTP/1.1 client for the benchmarks: one connection kept alive, a
// JSON POST at a time, and its whole answer (Content-Length bodies only).
#pragma once

#include <expected>
#include <optional>
#include <string>

namespace bench {

class HttpConnection {
 public:
  /// Connects to an http://IPV4:PORT/PATH URL.
  static std::expected<HttpConnection, std::string> open(const std::string& url);

  HttpConnection(HttpConnection&& other) noexcept;
  HttpConnection(const HttpConnection&) = delete;
  HttpConnection& operator=(const HttpConnection&) = delete;
  HttpConnection& operator=(HttpConnection&&) = delete;
  ~HttpConnection();

  struct Answer {
    int status = 0;
    std::string body;
  };

  /// POSTs `body` as application/json; nothing when the connection failed.
  std::optional<Answer> post(const std::string& body);

 private:
  HttpConnection(int fd, std::string host, std::string path) : fd_(fd), host_(std::move(host)), path_(std::move(path)) {}

  int fd_;
  std::string host_;
  std::string path_;
  std::string buffer_;
};

}  // namespace bench
