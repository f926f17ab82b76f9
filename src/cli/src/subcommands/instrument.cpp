// The subcommands that talk to the instrument itself: `idn` prints its
// identity, `raw COMMAND` sends a command verbatim and prints any reply.
#include <memory>
#include <string>
#include <utility>

#include "cli_adapter.hpp"
#include "declarer.hpp"
#include "json_output.hpp"
#include "subcommand.hpp"

namespace vantrel {

void declare_idn(Declarer& command) {
  command.run([](CliAdapter& adapter, StatusLine&) -> std::expected<Outcome, Error> {
    auto devices = adapter.list_devices();
    if (!devices) return std::unexpected(std::move(devices.error()));
    std::string line = devices->front() + "\n";
    return Outcome{std::move(line), "", devices_json(std::move(*devices))};
  });
}

void declare_raw(Declarer& command) {
  auto text = std::make_shared<std::string>();
  command.argument("COMMAND", *text, "The full command, for example '*LA:CAPTURE:STATUS?'");
  command.run([text](CliAdapter& adapter, StatusLine&) -> std::expected<Outcome, Error> {
    auto reply = adapter.raw(*text);
    if (!reply) return std::unexpected(std::move(reply.error()));
    std::string out = *reply ? **reply + "\n" : "";
    return Outcome{std::move(out), "", raw_json(std::move(*reply))};
  });
}

}  // namespace vantrel
