// The engine: lazy discovery and connection, and when to let the connection go.
#include "engine.hpp"

#include "adapter_definitions.hpp"
#include "loader.hpp"

namespace vantrel {

// The one instantiation of the server's adapter (engine.hpp declares it extern).
template class VantrelAdapter<SharedVisa<DynVisa>, SystemClock>;

SessionConfig server_session_config(std::uint64_t timeout_seconds) {
  SessionConfig config;
  config.command_timeout = seconds_limit(timeout_seconds);
  return config;
}

bool ends_connection(const Error& error) {
  const Error& inner = error.underlying();
  if (inner.is<Error::ApplicationNotStarted>() || inner.is<Error::FailedToConnect>()) return true;
  const auto* command = inner.get<Error::Command>();
  if (!command) return false;
  const auto status = command->status.name();
  return status == Status::Name::ConnectionNotValid || status == Status::Name::ConnectionLost;
}

Engine::Engine(std::optional<std::filesystem::path> library_path, SessionConfig config, std::uint32_t app_type,
               Warn warn, CommandTrace* trace, ServerLog* log)
    : library_path_(std::move(library_path)),
      trace_(trace),
      log_(log),
      config_(config),
      app_type_(app_type),
      warn_(std::move(warn)) {}

std::expected<McpAdapter*, Error> Engine::adapter() {
  if (!loaded_library_) {
    std::optional<PassedOverLibrary> passed_over;
    auto visa = DynVisa::discover(library_path_, passed_over);
    if (passed_over && warn_) warn_(passed_over_warning(*passed_over));
    if (!visa) return std::unexpected(std::move(visa.error()));
    loaded_library_ = std::make_shared<DynVisa>(std::move(*visa));
  }
  if (!adapter_) {
    auto session = Session<SharedVisa<DynVisa>, SystemClock>::open_with(SharedVisa<DynVisa>(loaded_library_),
                                                                        SystemClock(), app_type_, config_, trace_);
    if (!session) return std::unexpected(std::move(session.error()));
    adapter_.emplace(std::move(*session));
    if (log_) log_->connected(dropped_, app_type_);
  }
  return &*adapter_;
}

void Engine::note_failure(const Error& error) {
  if (!adapter_ || !ends_connection(error)) return;
  adapter_.reset();
  dropped_ = true;
  if (log_) log_->dropped(error);
}

void Engine::serve_call(const CallLabel& call) {
  if (trace_) trace_->serve_call(call.tool, call.id, call.client);
}

}  // namespace vantrel
