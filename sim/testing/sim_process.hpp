// Runs zelkor-sim as a child process for a test: on a socket in a fresh private
// directory (or on a loopback TCP port), stopped and cleaned away again when the object goes.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zelkor_sim {

class SimProcess {
 public:
  /// Starts ZELKOR_SIM_PATH with --socket and `arguments`, and returns once the socket
  /// exists (the application then serves). The error says why it did not come up. Every
  /// start ties the sim to the calling thread: it is sent SIGTERM when that thread ends,
  /// however it ends.
  static std::expected<SimProcess, std::string> start(const std::vector<std::string>& arguments = {});

  /// Starts it as above but as another user (user and group id `user`), which only root may do;
  /// the directory is given to that user.
  static std::expected<SimProcess, std::string> start_as(unsigned user, const std::vector<std::string>& arguments = {});

  /// Starts it listening on a free TCP port of 127.0.0.1 (--tcp-port 0) instead, and returns
  /// once it has printed its address.
  static std::expected<SimProcess, std::string> start_tcp(const std::vector<std::string>& arguments = {});

  SimProcess(SimProcess&& other) noexcept;
  SimProcess& operator=(SimProcess&&) = delete;
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;
  /// Stops the process and removes its directory with everything in it.
  ~SimProcess();

  /// The socket it listens on, unless it was started on TCP.
  const std::filesystem::path& socket_path() const { return socket_path_; }
  /// For ZELKOR_SIM_SOCKET of the clients a test runs: the socket path, or the TCP address
  /// with its secret.
  const std::string& address() const { return address_; }
  /// A private scratch directory (it also holds the socket), removed with the process.
  const std::filesystem::path& directory() const { return directory_; }
  /// Its process id while it runs.
  int pid() const { return pid_; }

  /// Sends SIGTERM and waits; the exit status, or 128 + the signal that ended it. Later
  /// calls return the same value.
  int stop();

 private:
  enum class Listener { Socket, Tcp };
  SimProcess(int pid, std::filesystem::path directory);
  static std::expected<SimProcess, std::string> launch(std::optional<unsigned> user, Listener listener,
                                                       const std::vector<std::string>& arguments);
  /// Waits for the socket, or for the line with the TCP address on `output`; the error says why
  /// it did not come up.
  std::expected<void, std::string> wait_until_serving(int output);

  int pid_ = -1;
  int exit_status_ = -1;
  std::filesystem::path directory_;
  std::filesystem::path socket_path_;
  std::string address_;
};

}  // namespace zelkor_sim
