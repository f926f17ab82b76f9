// The server's one connection holder: it loads the client library and
// connects on first use, drops the connection only when a failure says it is
// gone, and runs every tool's work as one job under a single lock.
#pragma once

#include <cstdint>
#include <exception>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <type_traits>
#include <utility>

#include "adapter.hpp"
#include "clock.hpp"
#include "command_trace.hpp"
#include "error.hpp"
#include "job_fault.hpp"
#include "server_log.hpp"
#include "session.hpp"
#include "visa.hpp"

namespace vantrel {

/// The adapter the server drives: its session shares the loaded library, so
/// the library outlives reconnections.
using McpAdapter = VantrelAdapter<SharedVisa<DynVisa>, SystemClock>;

// Instantiated once, in engine.cpp.
extern template class VantrelAdapter<SharedVisa<DynVisa>, SystemClock>;

/// The session settings of the server: the defaults, with the command time
/// limit of --timeout.
SessionConfig server_session_config(std::uint64_t timeout_seconds);

/// True when the failure (looked through ViewLeftMoved) says the connection
/// is gone: ApplicationNotStarted, FailedToConnect, or Command carrying
/// ConnectionNotValid or ConnectionLost.
bool ends_connection(const Error& error);

/// The tool call a job serves, as the command trace names it: the tool, the
/// request's JSON-RPC id as JSON text, and for an HTTP client its address.
struct CallLabel {
  std::string_view tool;
  std::string id;
  std::string_view client;
};

class Engine {
 public:
  /// Where the engine tells of a library setting it passed over (a line
  /// without its end), once, at the discovery that passed over it.
  using Warn = std::function<void(const std::string& line)>;

  /// Loads nothing and connects to nothing. Its sessions record in `trace`
  /// and its connections come and go in `log`, when given; both must outlive
  /// the engine.
  Engine(std::optional<std::filesystem::path> library_path, SessionConfig config, std::uint32_t app_type,
         Warn warn = {}, CommandTrace* trace = nullptr, ServerLog* log = nullptr);

  /// The live adapter, discovering the library and connecting first when
  /// needed. A failed discovery is not remembered, so the next call tries
  /// again; a failed connect leaves the engine without an adapter.
  std::expected<McpAdapter*, Error> adapter();

  /// Drops the adapter (ending its session) when `error` ends the
  /// connection; the loaded library stays.
  void note_failure(const Error& error);

  /// Logs the fault that ended a job and poisoned the engine's lock.
  void note_fault(const JobFault& fault) {
    if (log_) log_->poisoned(fault);
  }

  /// Names the tool call that the trace's records serve from now on; an
  /// empty tool for none.
  void serve_call(const CallLabel& call);

 private:
  std::optional<std::filesystem::path> library_path_;
  std::shared_ptr<DynVisa> loaded_library_;
  CommandTrace* trace_;
  ServerLog* log_;
  std::optional<McpAdapter> adapter_;
  SessionConfig config_;
  std::uint32_t app_type_;
  Warn warn_;
  bool dropped_ = false;  // a connection was let go, so the next is a reconnection
};

/// The engine behind its one lock. Jobs run strictly one at a time, each
/// holding the lock for all its commands. A job that ends by an exception
/// rather than an Error poisons the lock for the rest of the process.
class SharedEngine {
 public:
  explicit SharedEngine(Engine engine) : engine_(std::move(engine)) {}

  /// Runs `job` (McpAdapter& -> std::expected<T, Error>) on the calling
  /// thread under the lock, waiting for the lock as long as it takes, and
  /// gives its result. Failures of connecting or of the job pass note_failure
  /// first. A job that throws gives JobFault::Threw, and every later one
  /// JobFault::Poisoned. A stop requested through `stop` by the time the
  /// lock is taken gives Cancelled, neither connecting nor running the job.
  /// What the job records in the trace is labelled with the call it serves.
  template <typename Job>
  auto with_engine(Job&& job, std::stop_token stop = {}, const CallLabel& call = {})
      -> std::expected<typename std::invoke_result_t<Job&, McpAdapter&>::value_type, ToolFailure>;

 private:
  std::mutex mutex_;
  bool poisoned_ = false;
  Engine engine_;
};

template <typename Job>
auto SharedEngine::with_engine(Job&& job, std::stop_token stop, const CallLabel& call)
    -> std::expected<typename std::invoke_result_t<Job&, McpAdapter&>::value_type, ToolFailure> {
  using Value = typename std::invoke_result_t<Job&, McpAdapter&>::value_type;
  using Result = std::expected<Value, ToolFailure>;
  std::lock_guard lock(mutex_);
  if (poisoned_) return Result(std::unexpect, JobFault{JobFault::Poisoned{}});
  if (stop.stop_requested()) return Result(std::unexpect, Error::Cancelled{});
  // Until the job ends, however it ends.
  struct Serving {
    Engine& engine;
    ~Serving() { engine.serve_call({}); }
  } serving{engine_};
  engine_.serve_call(call);
  try {
    auto adapter = engine_.adapter();
    if (!adapter) {
      engine_.note_failure(adapter.error());
      return Result(std::unexpect, std::move(adapter.error()));
    }
    auto result = job(**adapter);
    if (!result) {
      engine_.note_failure(result.error());
      return Result(std::unexpect, std::move(result.error()));
    }
    if constexpr (std::is_void_v<Value>) {
      return Result();
    } else {
      return Result(std::move(*result));
    }
  } catch (const std::exception& e) {
    poisoned_ = true;
    JobFault failed{JobFault::Threw{std::string("the job ended by an exception: ") + e.what()}};
    engine_.note_fault(failed);
    return Result(std::unexpect, std::move(failed));
  } catch (...) {
    poisoned_ = true;
    JobFault failed{JobFault::Threw{"the job ended by an unknown exception"}};
    engine_.note_fault(failed);
    return Result(std::unexpect, std::move(failed));
  }
}

}  // namespace vantrel
