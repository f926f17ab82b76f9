// Parsing and arming of injected faults.
#include "fault.hpp"

#include <charconv>
#include <string>
#include <vector>

namespace zelkor_sim {
namespace {

std::vector<std::string> words_of(std::string_view text) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    std::string word;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t') {
      const char c = text[i++];
      word.push_back((c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c);
    }
    if (!word.empty()) words.push_back(std::move(word));
  }
  return words;
}

template <typename Number>
std::optional<Number> number(const std::string& word) {
  Number value{};
  if (word.empty() || word[0] == '+' || word[0] == '-') return std::nullopt;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (error != std::errc{} || end != word.data() + word.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<Fault> parse_fault(std::string_view text) {
  const std::vector<std::string> words = words_of(text);
  if (words.empty()) return std::nullopt;
  const std::string& name = words[0];
  const std::size_t extra = words.size() - 1;
  const auto count_at = [&](std::size_t i) -> std::optional<std::uint32_t> {
    if (i >= words.size()) return 1;
    auto n = number<std::uint32_t>(words[i]);
    if (n && *n == 0) return std::nullopt;
    return n;
  };
  if (name == "BUSY" && extra <= 1) {
    if (auto n = count_at(1)) return fault::Busy{*n};
  } else if (name == "SLOW" && (extra == 1 || extra == 2)) {
    auto ms = number<std::uint32_t>(words[1]);
    auto n = count_at(2);
    if (ms && n) return fault::Slow{std::chrono::milliseconds(*ms), *n};
  } else if (name == "NOTREADY" && extra == 1) {
    if (auto ms = number<std::uint32_t>(words[1])) return fault::NotReady{std::chrono::milliseconds(*ms)};
  } else if (name == "STALL" && extra == 1) {
    auto ms = number<std::uint32_t>(words[1]);
    if (ms && *ms != 0) return fault::Stall{std::chrono::milliseconds(*ms)};
  } else if (name == "RESTOREFAIL" && extra <= 1) {
    if (extra == 0) return fault::RestoreFail{};
    auto status = number<std::int32_t>(words[1]);
    if (status && *status != 0) return fault::RestoreFail{*status};
  } else if (name == "PROGRESS" && extra == 1) {
    return fault::Progress{words[1]};
  } else if (extra == 0) {
    if (name == "DROP") return fault::Drop{};
    if (name == "HANG") return fault::Hang{};
    if (name == "UNWRITTEN") return fault::Unwritten{};
    if (name == "GROWING") return fault::Growing{};
    if (name == "BADUTF8") return fault::BadUtf8{};
    if (name == "IDNNODATA") return fault::IdnNoData{};
    if (name == "CLEAR") return fault::Clear{};
  }
  return std::nullopt;
}

void arm(FaultState& state, const Fault& fault, SimClock::time_point now) {
  struct Arm {
    FaultState& state;
    SimClock::time_point now;
    void operator()(const fault::Busy& f) { state.busy_commands = f.commands; }
    void operator()(const fault::Drop&) { state.drop_next = true; }
    void operator()(const fault::NotReady& f) { state.not_ready_until = now + f.duration; }
    void operator()(const fault::Slow& f) {
      state.slow_delay = f.delay;
      state.slow_commands = f.commands;
    }
    void operator()(const fault::Hang&) { state.hang_next = true; }
    void operator()(const fault::Stall& f) { state.stall_next = f.pause; }
    void operator()(const fault::Unwritten&) { state.export_fault = ExportFault::Unwritten; }
    void operator()(const fault::Growing&) { state.export_fault = ExportFault::Growing; }
    void operator()(const fault::RestoreFail& f) { state.restore_failure = f.status; }
    void operator()(const fault::BadUtf8&) { state.bad_utf8_next = true; }
    void operator()(const fault::IdnNoData&) { state.idn_no_data_next = true; }
    void operator()(const fault::Progress& f) { state.progress_reply = f.reply; }
    void operator()(const fault::Clear&) { state = FaultState{}; }
  };
  std::visit(Arm{state, now}, fault);
}

}  // namespace zelkor_sim
