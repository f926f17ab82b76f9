// The command line of zelkor-sim.
#pragma once

#include "application.hpp"
#include "fault.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace zelkor_sim {

struct Options {
  std::optional<std::filesystem::path> socket;  // absent: ZELKOR_SIM_SOCKET, else the default
  std::optional<std::uint16_t> tcp_port;        // listen on 127.0.0.1 instead; 0 picks a free port
  ApplicationConfig application;
  std::vector<Fault> faults;                     // armed at start-up
  std::optional<std::uint64_t> file_size_limit;  // bytes a written file may hold
  std::optional<std::filesystem::path> command_log;  // where each command answered is noted
};

// What the command line asks for: to run, or to leave at once with this text and status
// (--help, or a usage error).
struct Exit {
  int status;
  std::string out;
  std::string err;
};

std::variant<Options, Exit> parse_options(int argc, const char* const* argv);

}  // namespace zelkor_sim
