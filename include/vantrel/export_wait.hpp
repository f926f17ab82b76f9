// Export wait: the wait for an export file the application writes, as the
// operations on a session wait for it: timed by the session's settings, and
// recorded in the session's trace when it has one.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "clock.hpp"
#include "command_trace.hpp"
#include "error.hpp"
#include "export_file.hpp"
#include "file_reader.hpp"
#include "session.hpp"
#include "visa.hpp"

namespace vantrel {

/// wait_for_file for the file `path` names through `files`, until it holds
/// `rows` data lines, within the session's command time limit and looked at
/// as often as its poll intervals say, followed through `watch`. With a
/// trace, one export_wait record says how it went. Fails as wait_for_file.
template <VisaApi V, Clock C, typename MakeVisitor>
[[nodiscard]] std::expected<ReadExport<std::invoke_result_t<MakeVisitor&>>, Error> wait_for_export(
    Session<V, C>& session, std::uint64_t rows, const FileReader& files, const std::filesystem::path& path,
    MakeVisitor make_visitor, const FileWatch& watch) {
  const SessionConfig& config = session.config();
  const FilePolls polls{config.poll_interval, config.poll_interval_max};
  CommandTrace* trace = session.trace();
  if (!trace) {
    return wait_for_file(session.clock(), config.command_timeout, polls, rows, files, path, std::move(make_visitor),
                         watch);
  }
  std::uint32_t looks = 0;
  std::uint64_t size = 0;
  const FileWatch counted{[&](const ExportLook& look) {
                            ++looks;
                            size = look.size;
                            if (watch.on_look) watch.on_look(look);
                          },
                          watch.stop};
  const auto began = session.clock().elapsed();
  auto read = wait_for_file(session.clock(), config.command_timeout, polls, rows, files, path, std::move(make_visitor),
                            counted);
  std::optional<std::string> error;
  if (!read) error = read.error().message();
  trace->record(ExportWait{path, rows, looks, size, std::move(error), session.clock().elapsed() - began});
  return read;
}

}  // namespace vantrel
