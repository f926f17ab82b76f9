// Runs the built vantrel for the end-to-end tests, on its own or against a
// simulated application.
#pragma once

#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "run_process.hpp"
#include "sim_process.hpp"

namespace vantrel::testing {

/// The programs under test: those of this build, or the Windows build's, run by wine against a
/// simulated application on TCP (scripts/check-windows), when VANTREL_WINE names the wine
/// loader. The environment then also names the Windows vantrel (VANTREL_PATH), the simulated
/// client library (VANTREL_SIM_LIBRARY), the loader tests' library that lacks viErrCode
/// (LOADER_TEST_LACKING_LIBRARY) and the prefix (WINEPREFIX).
struct Target {
  std::optional<std::string> wine;  // the wine loader, for a Windows target
  std::string vantrel;
  std::string sim_library;
  std::string lacking_library;
  std::string wine_prefix;

  bool windows() const { return wine.has_value(); }
};
const Target& target();

/// Runs `program` (vantrel or a copy of it) with `args` on the target. For a Windows program
/// the TMPDIR given becomes its TEMP (wine keeps its own server in TMPDIR; the prefix takes
/// TEMP from VANTREL_WINE_TEMP), and the "\r\n" that ends lines of standard error on Windows,
/// where it is text for people, reads as "\n".
ProcessResult run_on_target(const std::string& program, std::vector<std::string> args, ProcessOptions options = {});

/// Starts it so, to act on it while it runs.
ChildProcess start_on_target(const std::string& program, std::vector<std::string> args, ProcessOptions options = {});

/// A path as a Windows program under wine sees it (Z: is /), for the texts in which the
/// program shows paths of its own making; on Linux the path as it is.
std::string target_path(const std::filesystem::path& path);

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

/// A run that succeeds and prints nothing.
inline const Expected quiet{0, "", ""};

/// Saved captures of the simulated application.
inline const std::string i2c_capture = SIM_CAPTURES_DIR "/i2c.zcap";
inline const std::string exerciser_capture = SIM_CAPTURES_DIR "/exerciser.zcap";

/// Runs vantrel with `args`, its environment changed by `env`, in `folder` when given.
ProcessResult run_vantrel(std::vector<std::string> args, const Env& env = {},
                          const std::optional<std::filesystem::path>& folder = std::nullopt);

/// A simulated application, and vantrel runs pointed at it through the
/// simulated client library.
class SimCli {
 public:
  /// Starts the simulated application with `sim_arguments`.
  static std::expected<SimCli, std::string> start(const std::vector<std::string>& sim_arguments = {});

  ProcessResult run(std::vector<std::string> args, const Env& extra = {},
                    const std::optional<std::filesystem::path>& folder = std::nullopt) const;

  /// Runs each step in turn and checks its whole output.
  void expect(const std::vector<Step>& steps, const Env& extra = {}) const;

  const zelkor_sim::SimProcess& sim() const { return sim_; }

 private:
  explicit SimCli(zelkor_sim::SimProcess sim) : sim_(std::move(sim)) {}
  zelkor_sim::SimProcess sim_;
};

}  // namespace vantrel::testing
