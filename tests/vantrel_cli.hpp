// Runs the built vantrel for the end-to-end tests, on its own or against a
// simulated application.
#pragma once

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "run_process.hpp"
#include "sim_process.hpp"

namespace vantrel::testing {

/// Variables to set (a value) or remove (nullopt) for one run.
using Env = std::map<std::string, std::optional<std::string>>;

/// What one run must exit with and print.
struct Expected {
  int status;
  std::string out;
  std::string err;
};

/// One run of vantrel and what it must give.
using Step = std::pair<std::vector<std::string>, Expected>;

/// Runs vantrel with `args`, its environment changed by `env`.
ProcessResult run_vantrel(std::vector<std::string> args, const Env& env = {});

/// A simulated application, and vantrel runs pointed at it through the
/// simulated client library.
class SimCli {
 public:
  /// Starts the simulated application with `sim_arguments`.
  static std::expected<SimCli, std::string> start(const std::vector<std::string>& sim_arguments = {});

  ProcessResult run(std::vector<std::string> args, const Env& extra = {}) const;

  /// Runs each step in turn and checks its whole output.
  void expect(const std::vector<Step>& steps, const Env& extra = {}) const;

  const zelkor_sim::SimProcess& sim() const { return sim_; }

 private:
  explicit SimCli(zelkor_sim::SimProcess sim) : sim_(std::move(sim)) {}
  zelkor_sim::SimProcess sim_;
};

}  // namespace vantrel::testing
