#include "waveform.hpp"

#include "host_path.hpp"
#include "render.hpp"
#include "search.hpp"
#include "time_text.hpp"

#include <algorithm>
#include <charconv>
#include <vector>

namespace zelkor_sim {
namespace {

struct Arg {
  std::string_view text;
  bool quoted = false;
};

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool is_word(std::string_view text, std::string_view word) {
  return std::ranges::equal(text, word, [](char a, char b) { return upper(a) == upper(b); });
}

/// Blank-separated arguments; a double quote opens an argument that runs to the next double quote
/// followed by a blank or the end. Absent when a quote is not closed that way.
std::optional<std::vector<Arg>> split_args(std::string_view text) {
  std::vector<Arg> args;
  std::size_t i = 0;
  for (;;) {
    while (i < text.size() && is_blank(text[i])) ++i;
    if (i == text.size()) return args;
    if (text[i] == '"') {
      std::size_t close = i + 1;
      for (;; ++close) {
        close = text.find('"', close);
        if (close == std::string_view::npos) return std::nullopt;
        if (close + 1 == text.size() || is_blank(text[close + 1])) break;
      }
      args.push_back({text.substr(i + 1, close - i - 1), true});
      i = close + 1;
    } else {
      const std::size_t start = i;
      while (i < text.size() && !is_blank(text[i])) ++i;
      args.push_back({text.substr(start, i - start), false});
    }
  }
}

std::optional<std::uint64_t> read_count(std::string_view text) {
  std::uint64_t n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return n;
}

bool is_cursor(const Arg& arg) { return is_word(arg.text, "CursorY"); }

const Signal* signal_named(const Capture& capture, std::string_view name) {
  for (const Signal& s : capture.signals)
    if (channel_name(s) == name) return &s;
  return nullptr;
}

/// A signal by its label alone, as pulse searches name it; a bus label names no single signal.
const Signal* signal_labelled(const Capture& capture, std::string_view label) {
  const Signal* found = nullptr;
  for (const Signal& s : capture.signals) {
    if (s.label != label) continue;
    if (found != nullptr) return nullptr;
    found = &s;
  }
  for (const Bus& b : capture.buses)
    if (b.label == label) return nullptr;
  return found;
}

const Bus* bus_labelled(const Capture& capture, std::string_view label) {
  for (const Bus& b : capture.buses)
    if (b.label == label) return &b;
  return nullptr;
}

std::size_t index_of(const Capture& capture, const Signal* s) {
  return static_cast<std::size_t>(s - capture.signals.data());
}

/// The -SCALE / -POS flags of STORE and RESTORE.
struct ViewParts {
  bool scale = false;
  bool position = false;
};

std::optional<ViewParts> view_parts(const std::vector<Arg>& args) {
  ViewParts parts;
  for (const Arg& arg : args) {
    if (is_word(arg.text, "-SCALE") && !parts.scale) parts.scale = true;
    else if (is_word(arg.text, "-POS") && !parts.position) parts.position = true;
    else return std::nullopt;
  }
  if (!parts.scale && !parts.position) return std::nullopt;
  return parts;
}

std::int32_t store(WaveformState& state, const Capture& capture, const std::vector<Arg>& args) {
  const auto parts = view_parts(args);
  if (!parts) return status::InputCommandFormatError;
  const View view = current_view(state, capture);
  if (parts->scale) state.stored_scale = view.scale;
  if (parts->position) state.stored_centre = view.centre;
  return status::NoError;
}

std::int32_t restore(WaveformState& state, const Capture& capture, const std::vector<Arg>& args) {
  const auto parts = view_parts(args);
  if (!parts) return status::InputCommandFormatError;
  View view = current_view(state, capture);
  if (parts->scale && state.stored_scale) view.scale = *state.stored_scale;
  if (parts->position && state.stored_centre) view.centre = *state.stored_centre;
  state.view = view;
  return status::NoError;
}

std::int32_t scale(WaveformState& state, const Capture& capture, const std::vector<Arg>& args) {
  if (args.size() != 1) return status::InputCommandFormatError;
  const auto t = parse_time(args[0].text);
  if (!t) return status::InputCommandFormatError;
  if (*t == 0) return status::InputParameterInvalid;
  View view = current_view(state, capture);
  view.scale = *t;
  state.view = view;
  return status::NoError;
}

std::int32_t move_to(WaveformState& state, const Capture& capture, const std::vector<Arg>& args) {
  if (args.size() != 1) return status::InputCommandFormatError;
  if (!is_cursor(args[0]) || !state.cursor) return status::InputParameterInvalid;
  View view = current_view(state, capture);
  view.centre = *state.cursor;
  state.view = view;
  return status::NoError;
}

std::int32_t delete_cursor(WaveformState& state, const std::vector<Arg>& args) {
  if (args.size() != 1) return status::InputCommandFormatError;
  if (!is_cursor(args[0])) return status::InputParameterInvalid;
  state.cursor.reset();
  return status::NoError;
}

std::int32_t set_by_time(WaveformState& state, const std::vector<Arg>& args) {
  if (args.size() != 1) return status::InputCommandFormatError;
  const auto t = parse_time(args[0].text);
  if (!t) return status::InputCommandFormatError;
  state.setup = TimeSearch{*t};
  return status::NoError;
}

std::int32_t set_by_edge(WaveformState& state, const Capture& capture, const std::vector<Arg>& args) {
  if (args.size() != 3) return status::InputCommandFormatError;
  const auto count = read_count(args[1].text);
  if (!count) return status::InputCommandFormatError;
  const Signal* signal = signal_named(capture, args[0].text);
  if (signal == nullptr) return status::SelectChannelNameInvalid;
  // The count is one of the powers of two the search dialog offers.
  if (*count == 0 || *count > 4096 || (*count & (*count - 1)) != 0) return status::InputParameterInvalid;
  Slope slope{};
  if (is_word(args[2].text, "RISE")) slope = Slope::Rising;
  else if (is_word(args[2].text, "FALL")) slope = Slope::Falling;
  else if (is_word(args[2].text, "EITHER")) slope = Slope::Either;
  else return status::InputParameterInvalid;
  state.setup = EdgeSearch{index_of(capture, signal), static_cast<std::uint32_t>(*count), slope};
  return status::NoError;
}

std::int32_t set_by_value(WaveformState& state, const Capture& capture, const std::vector<Arg>& args) {
  if (args.size() != 2) return status::InputCommandFormatError;
  const Bus* bus = bus_labelled(capture, args[0].text);
  if (bus == nullptr) return status::InputParameterInvalid;
  ValueSearch search{static_cast<std::size_t>(bus - capture.buses.data()), std::string(args[1].text)};
  // Unquoted, 1Ah is a number; quoted it is the text shown.
  if (!args[1].quoted && args[1].text.size() > 1 && upper(args[1].text.back()) == 'H') {
    const auto number = value_number(args[1].text);
    if (!number) return status::InputParameterInvalid;
    search.equals = *number;
  }
  state.setup = std::move(search);
  return status::NoError;
}

std::int32_t set_pulse_width(WaveformState& state, const Capture& capture, const std::vector<Arg>& args) {
  if (args.size() != 4) return status::InputCommandFormatError;
  const auto width = parse_time(args[3].text);
  if (!width) return status::InputCommandFormatError;
  const Signal* signal = signal_labelled(capture, args[0].text);
  if (signal == nullptr) return status::UnknownError;
  PulseLevel level{};
  if (is_word(args[1].text, "HIGH")) level = PulseLevel::High;
  else if (is_word(args[1].text, "LOW")) level = PulseLevel::Low;
  else if (is_word(args[1].text, "ALL")) level = PulseLevel::Either;
  else return status::InputParameterInvalid;
  struct Token {
    std::string_view text;
    WidthCondition condition;
  };
  static constexpr Token conditions[] = {{"G", WidthCondition::LongerThan},
                                         {"L", WidthCondition::ShorterThan},
                                         {"GE", WidthCondition::AtLeast},
                                         {"LE", WidthCondition::AtMost},
                                         {"E", WidthCondition::Exactly}};
  const auto found = std::ranges::find_if(conditions, [&](const Token& t) { return is_word(args[2].text, t.text); });
  if (found == std::end(conditions)) return status::InputParameterInvalid;
  state.setup = PulseSearch{index_of(capture, signal), level, found->condition, *width};
  return status::NoError;
}

std::int32_t start_search(WaveformState& state, const Capture& capture, const std::vector<Arg>& args) {
  if (args.size() != 4) return status::InputCommandFormatError;
  Direction direction{};
  if (is_word(args[0].text, "LEFT")) direction = Direction::Left;
  else if (is_word(args[0].text, "RIGHT")) direction = Direction::Right;
  else return status::InputParameterInvalid;
  if (!is_cursor(args[1]) || !is_word(args[2].text, "SINGLE") ||
      (!is_word(args[3].text, "NOHIGHLIGHT") && !is_word(args[3].text, "HIGHLIGHT")))
    return status::InputParameterInvalid;
  const Picoseconds from = state.cursor.value_or(0);
  std::optional<Picoseconds> found;
  if (const auto* s = std::get_if<TimeSearch>(&state.setup)) {
    found = find_time(capture, from, direction, s->by);
  } else if (const auto* s = std::get_if<EdgeSearch>(&state.setup)) {
    found = find_edge(capture.signals[s->signal], from, direction, s->slope, s->count);
  } else if (const auto* s = std::get_if<ValueSearch>(&state.setup)) {
    found = find_value(capture.buses[s->bus], from, direction, s->equals);
  } else if (const auto* s = std::get_if<PulseSearch>(&state.setup)) {
    found = find_pulse(capture.signals[s->signal], from, direction, s->level, s->condition, s->width);
  } else {
    return status::InputParameterInvalid;
  }
  if (!found) return status::CursorSearchFailed;
  state.cursor = *found;
  return status::NoError;
}

std::int32_t save_image(const WaveformState& state, const Capture& capture, const std::vector<Arg>& args,
                        const std::optional<std::filesystem::path>& wine_prefix) {
  if (args.size() != 2 || args[0].text.empty()) return status::InputCommandFormatError;
  if (!is_word(args[1].text, "-WAVEAREA")) return status::InputParameterInvalid;
  return save_waveform_image(capture, current_view(state, capture), state.cursor, host_path(args[0].text, wine_prefix));
}

// Blanks before the keyword are only blanks, as for every other command.
std::string_view without_leading_blanks(std::string_view command) {
  while (!command.empty() && is_blank(command.front())) command.remove_prefix(1);
  return command;
}

std::string upper_keyword(std::string_view command) {
  std::string keyword;
  for (const char c : without_leading_blanks(command)) {
    if (is_blank(c)) break;
    keyword += upper(c);
  }
  return keyword;
}

}  // namespace

View whole_capture(const Capture& capture) {
  // The smallest 1-2-5 step whose ten divisions hold the capture.
  const Picoseconds wanted = (capture.length + 9) / 10;
  Picoseconds scale = 1;
  for (Picoseconds decade = 1; scale < wanted; decade *= 10) {
    for (const Picoseconds m : {1, 2, 5}) {
      scale = decade * m;
      if (scale >= wanted) break;
    }
  }
  return View{scale, capture.length / 2};
}

View current_view(const WaveformState& state, const Capture& capture) {
  return state.view.value_or(whole_capture(capture));
}

bool is_waveform_command(std::string_view command) {
  const std::string keyword = upper_keyword(command);
  return keyword.starts_with("*LA:WAVEFORM:") || keyword.starts_with("*LA:CURSOR:") || keyword == "*FILE:SAVEIMAGE";
}

std::int32_t handle_waveform_command(WaveformState& state, const Capture& capture, std::string_view command,
                                     const std::optional<std::filesystem::path>& wine_prefix) {
  if (!is_waveform_command(command)) return status::UnknownCommandError;
  if (capture.kind != PageKind::LogicAnalyzer) return status::LaSubWndInvalid;
  command = without_leading_blanks(command);
  const std::string keyword = upper_keyword(command);
  const auto args = split_args(command.substr(keyword.size()));
  if (!args) return status::InputCommandFormatError;
  if (keyword == "*LA:WAVEFORM:STORE") return store(state, capture, *args);
  if (keyword == "*LA:WAVEFORM:RESTORE") return restore(state, capture, *args);
  if (keyword == "*LA:WAVEFORM:SCALE") return scale(state, capture, *args);
  if (keyword == "*LA:WAVEFORM:MOVETO") return move_to(state, capture, *args);
  if (keyword == "*LA:CURSOR:DELETE") return delete_cursor(state, *args);
  if (keyword == "*LA:CURSOR:SEARCH:SET:BYTIME") return set_by_time(state, *args);
  if (keyword == "*LA:CURSOR:SEARCH:SET:BYEDGE") return set_by_edge(state, capture, *args);
  if (keyword == "*LA:CURSOR:SEARCH:SET:BYVALUEMATCH") return set_by_value(state, capture, *args);
  if (keyword == "*LA:CURSOR:SEARCH:SET:SEARCHPULSEWIDTH") return set_pulse_width(state, capture, *args);
  if (keyword == "*LA:CURSOR:SEARCH:START") return start_search(state, capture, *args);
  if (keyword == "*FILE:SAVEIMAGE") return save_image(state, capture, *args, wine_prefix);
  return status::UnknownCommandError;
}

}  // namespace zelkor_sim
