// The subcommands that talk to the instrument itself: `idn` prints its
// identity, `raw COMMAND` sends a command verbatim and prints any reply.
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "codec.hpp"
#include "capture_records.hpp"
#include "subcommand.hpp"

namespace vantrel {
namespace {

/// What `raw --json` prints: no MCP tool sends commands verbatim.
struct RawResult {
  std::optional<std::string> reply;
};

}  // namespace

template <>
struct RecordInfo<RawResult> {
  static constexpr std::string_view name = "RawResult";
  static constexpr auto fields = std::tuple{
      field("reply", &RawResult::reply, "The reply as it came, or null when the command gave none.",
            Presence::Omittable),
  };
};

void declare_idn(CLI::App& command, Invocation& invocation) {
  run_when_parsed(command, invocation, [](CliAdapter& adapter, StatusLine&) -> std::expected<Outcome, Error> {
    auto devices = adapter.list_devices();
    if (!devices) return std::unexpected(std::move(devices.error()));
    std::string line = devices->front() + "\n";
    return Outcome{std::move(line), "", Codec<DevicesResult>::write(DevicesResult{std::move(*devices)})};
  });
}

void declare_raw(CLI::App& command, Invocation& invocation) {
  auto text = std::make_shared<std::string>();
  command.add_option("COMMAND", *text, "The full command, for example '*LA:CAPTURE:STATUS?'")->required();
  run_when_parsed(command, invocation, [text](CliAdapter& adapter, StatusLine&) -> std::expected<Outcome, Error> {
    auto reply = adapter.raw(*text);
    if (!reply) return std::unexpected(std::move(reply.error()));
    std::string out = *reply ? **reply + "\n" : "";
    return Outcome{std::move(out), "", Codec<RawResult>::write(RawResult{std::move(*reply)})};
  });
}

}  // namespace vantrel
