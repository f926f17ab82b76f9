// The simulated application's command language, any lines at all, run against a fresh
// Application with the sample captures at hand: a line reads back as it was split, a refusal
// carries no data, answers keep their shape, blanks around a line change nothing, a refused
// waveform command leaves the view as it was, and afterwards the application still serves.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "application.hpp"
#include "command_text.hpp"
#include "fuzz_input.hpp"
#include "require.hpp"
#include "status_codes.hpp"
#include "waveform.hpp"

namespace zelkor_sim {
namespace {

using vantrel::FuzzInput;
using vantrel::require;

const std::filesystem::path samples = SIM_CAPTURES_DIR;

std::string contents_of(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  require(static_cast<bool>(in), "the sample captures can be read");
  return {std::istreambuf_iterator<char>(in), {}};
}

// Every file a command names is put in here, whatever it names: the fuzzer must neither write
// over the machine's files nor read its devices. Refilled with the captures for each input, so
// that one input's files never change what the next one does.
class Sandbox {
 public:
  Sandbox() {
    std::string pattern = (std::filesystem::temp_directory_path() / "fuzz_sim_command-XXXXXX").string();
    require(::mkdtemp(pattern.data()) != nullptr, "a private directory can be made");
    directory_ = pattern;
    for (const char* name : {"i2c.zcap", "spi.zcap", "exerciser.zcap"}) files_.emplace_back(name, contents_of(samples / name));
    files_.emplace_back("gen.zcap", "zcap 1\ngenerate uart transactions=16 seed=3\n");
  }
  ~Sandbox() {
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  const std::filesystem::path& directory() const { return directory_; }

  void refill() const {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(directory_, ignored))
      std::filesystem::remove_all(entry.path(), ignored);
    for (const auto& [name, text] : files_) std::ofstream(directory_ / name, std::ios::binary) << text;
  }

 private:
  std::filesystem::path directory_;
  std::vector<std::pair<std::string, std::string>> files_;
};

const Sandbox& sandbox() {
  static const Sandbox instance;
  return instance;
}

std::string written(const CommandText& command) {
  std::string line = command.header;
  for (const Parameter& p : command.parameters) line += ' ' + (p.quoted ? '"' + p.text + '"' : p.text);
  return line;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

void check_split(const CommandText& command) {
  require(!command.header.empty(), "a header is never empty");
  require(std::ranges::none_of(command.header, [](char c) { return is_blank(c) || (c >= 'a' && c <= 'z'); }),
          "a header is one upper-cased word");
  for (const Parameter& p : command.parameters) {
    if (p.quoted) require(p.text.find('"') == std::string::npos, "a quoted parameter holds no quote");
    else require(!p.text.empty() && std::ranges::none_of(p.text, is_blank), "a bare parameter is one word");
  }
  require(split_command(written(command)) == command, "a command reads back as it was split");
}

// The line with the file it names moved into the sandbox, or the line itself.
std::string confined(std::string_view line) {
  static constexpr std::array<std::string_view, 4> with_path{"*FILE:LOAD", "*FILE:SAVEIMAGE",
                                                             "*LA:DECODEREPORT:SAVE", "*PX:REPORT:SAVE"};
  auto command = split_command(line);
  if (!command || command->parameters.empty() || command->parameters[0].text.empty() ||
      std::ranges::find(with_path, command->header) == with_path.end())
    return std::string(line);
  // Its parts are kept, so that a missing directory is still one; those that climb are dropped.
  std::filesystem::path inside = sandbox().directory();
  for (const auto& part : std::filesystem::path(command->parameters[0].text).relative_path()) {
    if (part != "." && part != ".." && !part.empty()) inside /= part;
  }
  command->parameters[0].text = inside.string();
  return written(*command);
}

bool known_status(std::int32_t status) {
  static constexpr std::array codes{
      status::NoError,           status::SubWndInvalid,         status::SubWndCntExceed,
      status::SwBusy,            status::LaSubWndInvalid,       status::InputCommandFormatError,
      status::InputFileDirInvalid, status::CaptureAlreadyRunning, status::CaptureNotRunning,
      status::RowColIndexInvalid, status::InputParameterInvalid, status::InputSettingFileFormatError,
      status::FileAccessError,   status::SelectChannelNameInvalid, status::CursorSearchFailed,
      status::PxSubWndInvalid,   status::UnsupportFeature,      status::UnknownCommandError,
      status::UnknownError};
  return std::ranges::find(codes, status) != codes.end();
}

bool is_number(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

void check_outcome(const std::optional<CommandText>& command, const Outcome& outcome) {
  if (outcome.delivery != Delivery::Answer) return;
  const Reply& reply = outcome.reply;
  require(!reply.data || reply.status == status::NoError, "a refusal carries no reply");
  // A restore that an armed fault fails answers whatever status the fault names.
  require(known_status(reply.status) || (command && command->header == "*LA:WAVEFORM:RESTORE"),
          "a refusal is one of the application's statuses");
  if (!command) {
    require(reply.status == status::InputCommandFormatError || reply.status == status::SwBusy,
            "an unreadable line is a format error");
    return;
  }
  if (!reply.data) return;
  std::string_view data = *reply.data;
  if (data.ends_with('\xFF')) data.remove_suffix(1);  // what the BADUTF8 fault adds
  const std::string& header = command->header;
  if (header == "*IDN?") require(data == identity, "the identity is the identity");
  if (header == "*STB?" || header == "*LA:CAPTURE:TRIGGERED?") require(data == "0" || data == "1", "a flag is 0 or 1");
  if (header.ends_with("ROWCOUNT?") || header.ends_with("COLUMNCOUNT?")) require(is_number(data), "a count is a number");
  if (header == "*LA:CAPTURE:STATUS?") {
    require(data == "Wait For Trigger" || data == "Capturing" || data == "Analysing" || data == "Analysis Finished",
            "a phase is one of the four");
  }
}

// A second application sent every line with blanks around it must answer as the first: blanks
// separate words and nothing else. Only *STB? may differ, as it reads the export threads.
void check_same(const std::optional<CommandText>& command, const Outcome& plain, const Outcome& padded) {
  require(plain.delivery == padded.delivery && plain.delay == padded.delay, "blanks around a line change nothing");
  require(plain.reply.status == padded.reply.status, "blanks around a line change nothing");
  if (!command || command->header != "*STB?") require(plain.reply == padded.reply, "blanks around a line change nothing");
}

const Capture& sample(bool spi) {
  static const Capture i2c = *load_capture(samples / "i2c.zcap");
  static const Capture spi_capture = *load_capture(samples / "spi.zcap");
  return spi ? spi_capture : i2c;
}

bool starts_at(const std::vector<BusValue>& values, Picoseconds t) {
  return std::ranges::any_of(values, [&](const BusValue& v) { return v.at == t; });
}

// The waveform commands run straight against a sample capture's view, where the state is seen.
void check_waveform(WaveformState& state, const Capture& capture, std::string_view line) {
  const WaveformState before = state;
  const std::int32_t status = handle_waveform_command(state, capture, line);
  if (status != status::NoError) {
    require(state == before, "a refused waveform command leaves the view as it was");
    return;
  }
  if (state.cursor) {
    const Picoseconds at = *state.cursor;
    require(at <= capture.length, "the cursor stays within the capture");
    if (state.cursor != before.cursor) {
      if (const auto* edge = std::get_if<EdgeSearch>(&state.setup)) {
        require(std::ranges::binary_search(capture.signals[edge->signal].edges, at), "an edge search lands on an edge");
      } else if (const auto* pulse = std::get_if<PulseSearch>(&state.setup)) {
        require(std::ranges::binary_search(capture.signals[pulse->signal].edges, at), "a pulse starts at an edge");
      } else if (const auto* value = std::get_if<ValueSearch>(&state.setup)) {
        require(starts_at(capture.buses[value->bus].values, at), "a value search lands where a value starts");
      }
    }
  }
  if (state.view) require(state.view->scale > 0, "a view has a scale");
}

void check(FuzzInput& input) {
  sandbox().refill();
  const bool spi = input.ConsumeBool();
  const std::string padding_before = std::string(" \t").substr(0, 1 + input.ConsumeIntegral<std::uint8_t>() % 2);
  Application plain({});
  Application padded({});
  WaveformState waveform;
  SimTime now{};
  for (int lines = 0; input.remaining_bytes() > 0 && lines < 16; ++lines) {
    const std::string raw = input.ConsumeRandomLengthString(256);
    now += std::chrono::milliseconds(8 * input.ConsumeIntegral<std::uint8_t>());
    const auto command = split_command(raw);
    if (command) check_split(*command);
    const std::string line = confined(raw);
    const Outcome first = plain.execute(line, now);
    check_outcome(command, first);
    check_same(command, first, padded.execute(padding_before + line + " \r\n", now));
    // As the application does, only a line that splits reaches the waveform commands; an image
    // is not drawn twice, nor anywhere but in the sandbox.
    if (command && is_waveform_command(line) && command->header != "*FILE:SAVEIMAGE") {
      check_waveform(waveform, sample(spi), line);
    }
  }
  const Hello hello{input.ConsumeIntegral<std::uint8_t>(), input.ConsumeIntegral<std::uint32_t>(),
                    input.ConsumeBool() ? HelloPurpose::Open : HelloPurpose::Probe, ""};
  const std::int32_t greeting = plain.greet(hello, now);
  require(greeting == status::NoError || greeting == status::ApplicationNotStarted ||
              greeting == status::FailedToConnect || greeting == status::DllNotReady,
          "a greeting is answered with one of its statuses");

  // Whatever came before, the application serves as it did at the start.
  const auto answer = [&](std::string_view line) { return plain.execute(line, now).reply; };
  require(answer("*SIM:FAULT CLEAR") == Reply{status::NoError, std::nullopt}, "faults can always be cleared");
  require(answer("*FILE:CLOSE -ALL") == Reply{status::NoError, std::nullopt}, "pages can always be closed");
  require(answer("*IDN?") == Reply{status::NoError, std::string(identity)}, "the application still answers");
  require(answer("*LA:DECODEREPORT:ROWCOUNT?") == Reply{status::LaSubWndInvalid, std::nullopt},
          "closed pages are gone");
  require(answer("*FILE:LOAD \"" + (samples / "exerciser.zcap").string() + '"') == Reply{status::NoError, std::nullopt},
          "a capture still loads");
  require(answer("*PX:REPORT:ROWCOUNT?") == Reply{status::NoError, "20"}, "a loaded capture is in front");
}

}  // namespace
}  // namespace zelkor_sim

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vantrel::FuzzInput input(data, size);
  zelkor_sim::check(input);
  return 0;
}
