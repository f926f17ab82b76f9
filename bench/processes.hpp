// The child processes the end-to-end benchmarks run and time: a program run
// once to its end, vantrel-mcp on pipes, and the simulated application they reach.
#pragma once

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "sim_process.hpp"

namespace bench {

/// How a program run to its end went.
struct Finished {
  int status = -1;              // its exit status, or 128 + the signal that ended it
  double milliseconds = 0;      // from starting it to its end
  long peak_resident_kib = 0;   // its peak resident memory
};

/// Runs `argv` (the program first) with its standard output and error
/// thrown away, in this process's environment or `env`, and waits for it.
Finished run_to_end(const std::vector<std::string>& argv, const std::vector<std::string>* env = nullptr);

/// Runs programs to their end from a small process of its own, made before
/// the benchmark holds much memory: a program started from a process is
/// reported to have held as much as that process at its peak, if that was
/// more than it held itself.
class Launcher {
 public:
  /// Forks the launching process; to be made first thing.
  static std::expected<Launcher, std::string> start();

  Launcher(Launcher&& other) noexcept;
  Launcher(const Launcher&) = delete;
  Launcher& operator=(const Launcher&) = delete;
  Launcher& operator=(Launcher&&) = delete;
  ~Launcher();

  /// As run_to_end, from the launching process, in this process's environment.
  Finished run(const std::vector<std::string>& argv);

 private:
  Launcher(pid_t pid, int requests, int answers) : pid_(pid), requests_(requests), answers_(answers) {}

  pid_t pid_;
  int requests_;
  int answers_;
};

/// A simulated application started with `arguments` for the programs this
/// process runs: ZELKOR_SIM_SOCKET names its socket and TMPDIR its directory,
/// where their temporary folders then go. Absent, the reason printed on
/// standard error, when it did not start.
std::optional<zelkor_sim::SimProcess> sim_for_programs(const std::vector<std::string>& arguments = {});

/// Median of `values`, which must not be empty.
double median(std::vector<double> values);

/// What a benchmark that times the programs reads from its command line,
/// `[rounds] [--programs DIR]`: how many rounds, and the folder the programs
/// are in; `rounds` and `programs` when not given.
struct ProgramRounds {
  int rounds;
  std::filesystem::path programs;
};
ProgramRounds program_rounds(int argc, char** argv, int rounds, std::filesystem::path programs);

/// vantrel-mcp (or any program) as a child process with its standard input
/// and output on pipes; closing its input ends it.
class McpProcess {
 public:
  static std::expected<McpProcess, std::string> start(const std::vector<std::string>& argv);

  McpProcess(McpProcess&& other) noexcept;
  McpProcess(const McpProcess&) = delete;
  McpProcess& operator=(const McpProcess&) = delete;
  McpProcess& operator=(McpProcess&&) = delete;
  /// Closes its input and waits for it.
  ~McpProcess();

  pid_t pid() const { return pid_; }

  bool send(const std::string& line);
  /// The next line it wrote, without its line feed; absent at its end.
  std::optional<std::string> receive();

  /// Initialises an MCP session; false when the server did not answer.
  bool initialise();

  /// Its resident memory and its peak so far, in KiB.
  double resident_kib() const { return status_kib("VmRSS:"); }
  double peak_resident_kib() const { return status_kib("VmHWM:"); }
  /// How many threads it has now.
  double threads() const { return status_kib("Threads:"); }
  /// The processor time it has used so far, user and system, in µs.
  double cpu_micros() const;

  /// Reads its standard error until a line starting with `prefix`, which it
  /// gives without the prefix; absent when the process ended first. Only for
  /// a process started with start_reading_errors.
  std::optional<std::string> error_line(const std::string& prefix);

  /// As start, with its standard error on a pipe too, for error_line.
  static std::expected<McpProcess, std::string> start_reading_errors(const std::vector<std::string>& argv);

 private:
  McpProcess(pid_t pid, int in, int out, int err = -1) : pid_(pid), in_(in), out_(out), err_(err) {}
  static std::expected<McpProcess, std::string> spawn(const std::vector<std::string>& argv, bool errors);
  double status_kib(const std::string& field) const;

  pid_t pid_;
  int in_;
  int out_;
  int err_;
  std::string buffer_;
};

/// The processors this process may run on.
std::vector<int> allowed_processors();

/// Puts every thread of process `pid`, and so every thread it starts later,
/// on the processors `cpus`; false when that fails for any of them.
bool pin_process(pid_t pid, const std::vector<int>& cpus);

/// A low-priority process spinning on each of the processors `cpus`, for as
/// long as the object lives: a machine busy with other work, such as a
/// build, that gives way to anything else that wants a processor.
class BusyProcessors {
 public:
  explicit BusyProcessors(const std::vector<int>& cpus);
  BusyProcessors(const BusyProcessors&) = delete;
  BusyProcessors& operator=(const BusyProcessors&) = delete;
  /// Stops the spinning processes and waits for them.
  ~BusyProcessors();

 private:
  std::vector<pid_t> pids_;
};

/// A JSON-RPC request line.
std::string request(unsigned long long id, const std::string& method, const std::string& params);

}  // namespace bench
