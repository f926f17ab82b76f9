// Runs the built vantrel for the end-to-end tests.
#include "vantrel_cli.hpp"

#include <gtest/gtest.h>

namespace vantrel::testing {

ProcessResult run_vantrel(std::vector<std::string> args, const Env& env) {
  args.insert(args.begin(), VANTREL_PATH);
  ProcessOptions options;
  options.env = env;
  return run_process(args, options);
}

std::expected<SimCli, std::string> SimCli::start(const std::vector<std::string>& sim_arguments) {
  auto sim = zelkor_sim::SimProcess::start(sim_arguments);
  if (!sim) return std::unexpected(std::move(sim.error()));
  return SimCli(std::move(*sim));
}

ProcessResult SimCli::run(std::vector<std::string> args, const Env& extra) const {
  Env env = extra;
  env.try_emplace("VANTREL_LIBRARY", VANTREL_SIM_LIBRARY_PATH);
  env.try_emplace("ZELKOR_SIM_SOCKET", sim_.socket_path().string());
  return run_vantrel(std::move(args), env);
}

void SimCli::expect(const std::vector<Step>& steps, const Env& extra) const {
  for (const auto& [args, expected] : steps) {
    std::string shown;
    for (const auto& a : args) shown += a + " ";
    auto r = run(args, extra);
    EXPECT_EQ(r.status, expected.status) << shown;
    EXPECT_EQ(r.out, expected.out) << shown;
    EXPECT_EQ(r.err, expected.err) << shown;
  }
}

}  // namespace vantrel::testing
