// Serves the application over its socket: up to max_connections client connections, each
// on its own thread, and one command at a time across all of them.
#pragma once

#include "application.hpp"
#include "socket_posix.hpp"
#include "wire.hpp"

#include <atomic>
#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace zelkor_sim {

/// A command's line in the command log: the command (backslashes, tabs and line breaks
/// escaped), the status answered and the length of the reply data, "-" for none, tab-separated;
/// "dropped" or "hung" in place of the status and length for a command that got no answer.
std::string command_log_line(std::string_view command, const Outcome& outcome);

class Server {
 public:
  using Log = std::function<void(std::string_view line)>;

  /// Every client's hello must carry `secret` (none on a Unix-domain socket, whose file only
  /// its owner may open); one that does not is answered FailedToConnect and closed. Each
  /// command's line of the command log (command_log_line) goes to `command_log` when set.
  Server(Application& application, Log log, std::string secret, Log command_log = {})
      : application_(application),
        log_(std::move(log)),
        command_log_(std::move(command_log)),
        secret_(std::move(secret)) {}

  /// Accepts connections on `listener` until `stop_handle` turns readable, then ends every
  /// connection and returns once all of their threads have finished.
  void run(const Socket& listener, Socket::Handle stop_handle);

 private:
  struct Connection {
    Socket socket;
    std::thread thread;
    std::atomic<bool> done{false};
  };

  void serve(Connection& connection);
  void refuse(const Socket& socket);
  /// Runs one command and answers it; false when the connection must end.
  bool handle(const Socket& socket, const std::string& command);
  void reap_finished();

  Application& application_;
  Log log_;
  Log command_log_;
  const std::string secret_;
  std::mutex command_mutex_;  // one command at a time, across connections
  std::list<Connection> connections_;  // touched by the accepting thread only
};

}  // namespace zelkor_sim
