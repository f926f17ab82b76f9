// zelkor-sim: the simulated Zelkor analyzer application, serving libVantrel64.so clients
// on a local socket until SIGINT or SIGTERM.
#include "application.hpp"
#include "options.hpp"
#include "server.hpp"
#include "socket.hpp"
#include "stop_signal.hpp"

#include <cstdlib>
#include <iostream>

namespace {

int fail(const std::string& message) {
  std::cerr << "zelkor-sim: " << message << '\n';
  return 1;
}

std::filesystem::path socket_path(const zelkor_sim::Options& options) {
  if (options.socket) return *options.socket;
  const char* from_env = std::getenv("ZELKOR_SIM_SOCKET");
  if (from_env != nullptr && from_env[0] != '\0') return from_env;
  return zelkor_sim::default_socket_path();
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
  const std::filesystem::path path = socket_path(options);
  const bool default_place = !options.socket && path == default_socket_path();
  if (default_place) {
    if (auto made = make_private_directory(path.parent_path()); !made) return fail(made.error());
  }

  auto stop = StopSignal::install();
  if (!stop) return fail(stop.error());
  Application application(options.application);
  for (const Fault& fault : options.faults) application.inject(fault, SimClock::now());

  auto listener = listen_at(path);
  if (!listener) return fail(listener.error());
  std::cerr << "zelkor-sim: listening on " << path.string() << " (application type "
            << options.application.app_type << ")" << std::endl;

  Server server(application, [](std::string_view line) { std::cerr << "zelkor-sim: " << line << std::endl; });
  server.run(*listener, stop->handle());
  listener->close();
  remove_socket_file(path);
  return 0;
}
