// Runs the built vantrel for the end-to-end tests.
#include "vantrel_cli.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace vantrel::testing {
namespace {

std::string from_environment(const char* name, const char* otherwise) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0' ? value : otherwise;
}

Target target_from_environment() {
  Target t;
  if (const char* wine = std::getenv("VANTREL_WINE"); wine != nullptr && wine[0] != '\0') t.wine = wine;
  t.vantrel = from_environment("VANTREL_PATH", VANTREL_PATH);
  t.sim_library = from_environment("VANTREL_SIM_LIBRARY", VANTREL_SIM_LIBRARY_PATH);
  t.lacking_library = from_environment("LOADER_TEST_LACKING_LIBRARY", LOADER_TEST_LACKING_LIBRARY);
  t.wine_prefix = from_environment("WINEPREFIX", "");
  return t;
}

}  // namespace

const Target& target() {
  static const Target t = target_from_environment();
  return t;
}

namespace {

std::vector<std::string> command_line(const std::string& program, std::vector<std::string> args) {
  args.insert(args.begin(), program);
  if (target().wine) args.insert(args.begin(), *target().wine);
  return args;
}

ProcessOptions for_target(ProcessOptions options) {
  if (!target().windows()) return options;
  if (const auto tmp = options.env.find("TMPDIR"); tmp != options.env.end()) {
    options.env["VANTREL_WINE_TEMP"] = tmp->second;
    options.env.erase("TMPDIR");
  }
  return options;
}

}  // namespace

ProcessResult run_on_target(const std::string& program, std::vector<std::string> args, ProcessOptions options) {
  ProcessResult result = run_process(command_line(program, std::move(args)), for_target(std::move(options)));
  if (target().windows()) {
    std::string err;
    for (std::size_t i = 0; i < result.err.size(); ++i) {
      if (!(result.err[i] == '\r' && i + 1 < result.err.size() && result.err[i + 1] == '\n')) err += result.err[i];
    }
    result.err = std::move(err);
  }
  return result;
}

ChildProcess start_on_target(const std::string& program, std::vector<std::string> args, ProcessOptions options) {
  return ChildProcess::start(command_line(program, std::move(args)), for_target(std::move(options)));
}

std::string target_path(const std::filesystem::path& path) {
  if (!target().windows()) return path.string();
  std::string text = "Z:" + path.string();
  std::replace(text.begin(), text.end(), '/', '\\');
  return text;
}

ProcessResult run_vantrel(std::vector<std::string> args, const Env& env,
                          const std::optional<std::filesystem::path>& folder) {
  ProcessOptions options;
  options.env = env;
  if (folder) options.working_directory = folder->string();
  return run_on_target(target().vantrel, std::move(args), std::move(options));
}

std::expected<SimCli, std::string> SimCli::start(const std::vector<std::string>& sim_arguments) {
  // Wine has no Unix-domain sockets; the paths a Windows program sends are of its drives.
  std::vector<std::string> arguments = sim_arguments;
  if (target().windows()) arguments.insert(arguments.begin(), {"--wine-prefix", target().wine_prefix});
  auto sim = target().windows() ? zelkor_sim::SimProcess::start_tcp(arguments) : zelkor_sim::SimProcess::start(arguments);
  if (!sim) return std::unexpected(std::move(sim.error()));
  return SimCli(std::move(*sim));
}

ProcessResult SimCli::run(std::vector<std::string> args, const Env& extra,
                          const std::optional<std::filesystem::path>& folder) const {
  Env env = extra;
  env.try_emplace("VANTREL_LIBRARY", target().sim_library);
  env.try_emplace("ZELKOR_SIM_SOCKET", sim_.address());
  return run_vantrel(std::move(args), env, folder);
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
