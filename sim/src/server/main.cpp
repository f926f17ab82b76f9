// zelkor-sim: the simulated Zelkor analyzer application, serving libVantrel64 clients on a
// local socket (or on a loopback TCP port, for Windows programs under wine) until SIGINT or
// SIGTERM.
#include "address.hpp"
#include "application.hpp"
#include "file_size_limit.hpp"
#include "options.hpp"
#include "server.hpp"
#include "socket_posix.hpp"
#include "stop_signal.hpp"

#include <cstdlib>
#include <expected>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace {

int fail(const std::string& message) {
  std::cerr << "zelkor-sim: " << message << '\n';
  return 1;
}

// Where to listen: --socket or --tcp-port, else ZELKOR_SIM_SOCKET (a path, or a TCP address of
// 127.0.0.1 with its secret, so that clients can be given the address before the application
// starts), else the default socket.
std::expected<zelkor_sim::Address, std::string> listening_address(const zelkor_sim::Options& options) {
  using namespace zelkor_sim;
  if (options.socket) return *options.socket;
  if (options.tcp_port) {
    // Every local user can reach a TCP port: only clients given the secret are served.
    auto secret = random_secret();
    if (!secret) return std::unexpected("no random numbers for the secret");
    return TcpAddress{"127.0.0.1", *options.tcp_port, std::move(*secret)};
  }
  const char* from_env = std::getenv("ZELKOR_SIM_SOCKET");
  if (from_env == nullptr || from_env[0] == '\0') return default_socket_path();
  auto address = parse_address(from_env);
  if (!address) return std::unexpected(address.error());
  if (const auto* tcp = std::get_if<TcpAddress>(&*address); tcp != nullptr && tcp->host != "127.0.0.1") {
    return std::unexpected("ZELKOR_SIM_SOCKET names a TCP address away from 127.0.0.1, the only one listened on");
  }
  return address;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace zelkor_sim;
  auto parsed = parse_options(argc, argv);
  if (const auto* exit = std::get_if<Exit>(&parsed)) {
    std::cout << exit->out;
    std::cerr << exit->err;
    return exit->status;
  }
  const Options& options = std::get<Options>(parsed);
  auto stop = StopSignal::install();
  if (!stop) return fail(stop.error());
  if (options.file_size_limit) {
    if (auto limited = limit_file_size(*options.file_size_limit); !limited) return fail(limited.error());
  }
  // One write a line: the threads that write exports log too.
  const auto log = [](std::string_view line) { std::cerr << "zelkor-sim: " + std::string(line) + "\n" << std::flush; };
  ApplicationConfig config = options.application;
  config.log = log;
  Application application(std::move(config));
  for (const Fault& fault : options.faults) application.inject(fault, SimClock::now());
  const std::string type = " (application type " + std::to_string(options.application.app_type) + ")";
  // Written under the lock that runs one command at a time.
  std::ofstream command_file;
  Server::Log command_log;
  if (options.command_log) {
    command_file.open(*options.command_log, std::ios::app | std::ios::binary);
    if (!command_file) return fail("cannot open the command log " + options.command_log->string());
    command_log = [&command_file](std::string_view line) { command_file << line << '\n' << std::flush; };
  }

  auto address = listening_address(options);
  if (!address) return fail(address.error());
  if (auto* tcp = std::get_if<TcpAddress>(&*address)) {
    auto listener = listen_on_loopback(tcp->port);
    if (!listener) return fail(listener.error());
    tcp->port = listener->port;
    std::cerr << "zelkor-sim: listening on 127.0.0.1:" << tcp->port << type << std::endl;
    std::cout << address_text(*tcp) << std::endl;
    Server server(application, log, tcp->secret, command_log);
    server.run(listener->socket, stop->handle());
    return 0;
  }

  const std::filesystem::path& path = std::get<std::filesystem::path>(*address);
  const bool default_place = !options.socket && path == default_socket_path();
  if (default_place) {
    if (auto made = make_private_directory(path.parent_path()); !made) return fail(made.error());
  }
  auto listener = listen_at(path);
  if (!listener) return fail(listener.error());
  std::cerr << "zelkor-sim: listening on " << path.string() << type << std::endl;
  Server server(application, log, "", command_log);
  server.run(*listener, stop->handle());
  listener->close();
  remove_socket_file(path);
  return 0;
}
