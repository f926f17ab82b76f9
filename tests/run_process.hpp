// Runs a program as a real child process and collects what it printed and
// its exit status, for the end-to-end tests.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vantrel::testing {

struct ProcessResult {
  std::string out;  // standard output
  std::string err;  // standard error
  int status = -1;  // exit status; -1 when killed by a signal
  int signal = 0;   // the signal that killed it; 0 when it exited
};

struct ProcessOptions {
  // Variables to set (a value) or remove (nullopt) in the child's environment.
  std::map<std::string, std::optional<std::string>> env;
  std::string input;  // written to standard input, which is then closed
  // When given, standard output goes to this file, opened for writing,
  // instead of being collected.
  std::optional<std::string> output_file;
  // When given, the child starts in this directory.
  std::optional<std::string> working_directory;
  // Standard output and error on a terminal (a new pseudo-terminal) instead of pipes; what
  // it shows is collected in `out`.
  bool terminal = false;
};

/// A child started and not yet waited for, so that a test can act on it
/// (send it a signal) while it runs. Waits for it when destroyed.
class ChildProcess {
 public:
  /// Starts `argv` (argv[0] is the program's path).
  static ChildProcess start(const std::vector<std::string>& argv, const ProcessOptions& options = {});
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&&) = delete;
  ~ChildProcess();

  int pid() const { return pid_; }

  /// Feeds standard input, collects both outputs and waits for the end.
  ProcessResult wait();

 private:
  ChildProcess(int pid, int in, int out, int err, std::string input)
      : pid_(pid), in_(in), out_(out), err_(err), input_(std::move(input)) {}
  int pid_;
  int in_, out_, err_;  // our ends of the child's pipes; -1 once closed
  std::string input_;
  bool waited_ = false;
};

/// Runs `argv` (argv[0] is the program's path) to its end.
ProcessResult run_process(const std::vector<std::string>& argv, const ProcessOptions& options = {});

}  // namespace vantrel::testing
