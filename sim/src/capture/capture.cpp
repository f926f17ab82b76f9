#include "capture.hpp"

#include "generator.hpp"
#include "named_file.hpp"
#include "time_text.hpp"

#include <algorithm>
#include <charconv>
#include <functional>
#include <limits>
#include <tuple>
#include <unordered_map>

namespace zelkor_sim {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

/// Splits off the first blank-separated word; the rest comes back trimmed.
std::pair<std::string_view, std::string_view> split_word(std::string_view text) {
  text = trim(text);
  std::size_t end = 0;
  while (end < text.size() && !is_blank(text[end])) ++end;
  return {text.substr(0, end), trim(text.substr(end))};
}

std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> out;
  for (auto [word, rest] = split_word(text); !word.empty(); std::tie(word, rest) = split_word(rest))
    out.push_back(word);
  return out;
}

std::string in_quotes(std::string_view text) { return '"' + std::string(text) + '"'; }

std::string not_a_time(std::string_view text) { return in_quotes(text) + " is not a time such as 12.5us"; }

std::string hex(std::uint64_t n) {
  char buffer[20];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, n, 16).ptr;
  std::string text(buffer, end);
  for (char& c : text) c = static_cast<char>(c >= 'a' && c <= 'f' ? c - 'a' + 'A' : c);
  return text;
}

struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
};
template <typename T>
using ByName = std::unordered_map<std::string, T, NameHash, std::equal_to<>>;

/// The capture under construction, with what the later checks need to know. Signals and buses are
/// found by name through indices, so that a file of many of them loads in time linear in its size.
struct Builder {
  Capture capture;
  ByName<std::size_t> signal_by_channel_name;
  ByName<std::vector<std::size_t>> signals_by_label;  // in declaration order: a group bus's bits
  ByName<std::size_t> bus_by_label;
  bool generated = false;
  bool declared = false;  // anything but zcap, page and generate seen
  std::optional<std::size_t> length_line;
  Picoseconds latest = 0;  // the latest time any line mentions
  std::vector<std::size_t> bus_lines;
  std::vector<std::optional<Picoseconds>> last_value_at;  // per bus, for the increasing check
  bool has_report = false;
};

using Reason = std::optional<std::string>;

Reason read_time(std::string_view text, Picoseconds& out) {
  const auto t = parse_time(text);
  if (!t) return not_a_time(text);
  out = *t;
  return std::nullopt;
}

Signal* find_signal(Builder& b, std::string_view name) {
  const auto found = b.signal_by_channel_name.find(name);
  return found == b.signal_by_channel_name.end() ? nullptr : &b.capture.signals[found->second];
}

Bus* find_bus(Builder& b, std::string_view label) {
  const auto found = b.bus_by_label.find(label);
  return found == b.bus_by_label.end() ? nullptr : &b.capture.buses[found->second];
}

Reason check_name(std::string_view name) {
  if (name.find_first_of("()|\"") != std::string_view::npos)
    return in_quotes(name) + " cannot hold (, ), | or a double quote";
  return std::nullopt;
}

Reason on_page(Builder& b, std::string_view rest) {
  if (b.declared) return std::string("page comes right after zcap 1");
  if (rest == "logic-analyzer") b.capture.kind = PageKind::LogicAnalyzer;
  else if (rest == "exerciser") b.capture.kind = PageKind::Exerciser;
  else return std::string("page is logic-analyzer or exerciser");
  return std::nullopt;
}

Reason on_trace(Builder& b) {
  if (b.capture.kind == PageKind::Exerciser) return std::string("an exerciser capture has no traces");
  return std::nullopt;
}

Reason on_signal(Builder& b, std::string_view rest) {
  if (auto r = on_trace(b)) return r;
  const auto w = words(rest);
  if (w.size() != 3 || (w[2] != "low" && w[2] != "high"))
    return std::string("signal takes a label, a channel and low or high");
  if (auto r = check_name(w[0])) return r;
  if (auto r = check_name(w[1])) return r;
  Signal signal{std::string(w[0]), std::string(w[1]), w[2] == "high", {}};
  const std::size_t index = b.capture.signals.size();
  if (!b.signal_by_channel_name.emplace(channel_name(signal), index).second)
    return channel_name(signal) + " is declared twice";
  b.signals_by_label[signal.label].push_back(index);
  b.capture.signals.push_back(std::move(signal));
  return std::nullopt;
}

Reason on_edges(Builder& b, std::string_view rest) {
  const auto w = words(rest);
  if (w.empty()) return std::string("edges takes a signal such as SCL(0) and its times");
  Signal* signal = find_signal(b, w[0]);
  if (signal == nullptr) return "edges of " + std::string(w[0]) + ", which is not declared";
  for (std::size_t i = 1; i < w.size(); ++i) {
    Picoseconds t = 0;
    if (auto r = read_time(w[i], t)) return r;
    if (!signal->edges.empty() && t <= signal->edges.back())
      return "edge times must increase: " + format_time(t) + " after " + format_time(signal->edges.back());
    signal->edges.push_back(t);
    b.latest = std::max(b.latest, t);
  }
  return std::nullopt;
}

Reason on_bus(Builder& b, std::string_view rest, BusKind kind, std::size_t line) {
  if (auto r = on_trace(b)) return r;
  const auto w = words(rest);
  if (w.size() != 1) return std::string("bus and protocol take one label");
  if (auto r = check_name(w[0])) return r;
  if (!b.bus_by_label.emplace(std::string(w[0]), b.capture.buses.size()).second)
    return std::string(w[0]) + " is declared twice";
  Bus bus;
  bus.label = std::string(w[0]);
  bus.kind = kind;
  if (kind == BusKind::Protocol) bus.values.push_back(BusValue{});
  b.capture.buses.push_back(std::move(bus));
  b.bus_lines.push_back(line);
  b.last_value_at.push_back(std::nullopt);
  return std::nullopt;
}

Reason on_value(Builder& b, std::string_view rest) {
  const auto [label, after_label] = split_word(rest);
  const auto [time, text] = split_word(after_label);
  if (time.empty()) return std::string("value takes a protocol label, a time and the text shown from then on");
  Bus* bus = find_bus(b, label);
  if (bus == nullptr || bus->kind != BusKind::Protocol)
    return "value of " + std::string(label) + ", which is not a protocol label";
  Picoseconds t = 0;
  if (auto r = read_time(time, t)) return r;
  auto& last = b.last_value_at[static_cast<std::size_t>(bus - b.capture.buses.data())];
  if (last && t <= *last)
    return "value times must increase: " + format_time(t) + " after " + format_time(*last);
  BusValue value{t, value_number(text), std::string(text)};
  if (t == 0) bus->values.front() = std::move(value);
  else bus->values.push_back(std::move(value));
  last = t;
  b.latest = std::max(b.latest, t);
  return std::nullopt;
}

std::vector<std::string> split_cells(std::string_view text, char separator) {
  std::vector<std::string> cells;
  for (;;) {
    const std::size_t at = text.find(separator);
    cells.emplace_back(trim(text.substr(0, at)));
    if (at == std::string_view::npos) return cells;
    text.remove_prefix(at + 1);
  }
}

Reason on_report(Builder& b, std::string_view rest) {
  if (b.has_report) return std::string("the report is declared twice");
  b.has_report = true;
  b.capture.report.header = split_cells(rest, ',');
  if (!b.capture.report.header.empty() && b.capture.report.header.back().empty()) b.capture.report.header.pop_back();
  const auto& header = b.capture.report.header;
  for (std::size_t i = 0; i < header.size() && !b.capture.timestamp_column; ++i) {
    std::string lower;
    for (const char c : header[i]) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (lower.starts_with("timestamp")) b.capture.timestamp_column = i;
  }
  return std::nullopt;
}

Reason on_row(Builder& b, std::string_view rest) {
  if (!b.has_report) return std::string("a row needs the report line before it");
  std::vector<std::string> cells = split_cells(rest, '|');
  std::optional<Picoseconds> time;
  if (const auto column = b.capture.timestamp_column; column && *column < cells.size()) {
    std::string& cell = cells[*column];
    if (cell == "-" || cell.empty()) {
      cell.clear();
    } else {
      const auto t = parse_time(cell);
      if (!t) return in_quotes(cell) + " is not a time such as 12.5us, nor - for an annotation row";
      time = *t;
      cell = timestamp_cell(*t);
      b.latest = std::max(b.latest, *t);
    }
  }
  b.capture.report.rows.push_back(std::move(cells));
  b.capture.report_times.push_back(time);
  return std::nullopt;
}

Reason on_generate(Builder& b, std::string_view rest) {
  if (b.declared || b.generated) return std::string("generate stands alone: a capture is either generated or declared");
  const auto w = words(rest);
  GeneratorSettings settings;
  if (w.empty()) return std::string("generate takes i2c, spi, uart or exerciser");
  if (w[0] == "i2c") settings.protocol = Protocol::I2c;
  else if (w[0] == "spi") settings.protocol = Protocol::Spi;
  else if (w[0] == "uart") settings.protocol = Protocol::Uart;
  else if (w[0] == "exerciser") settings.protocol = Protocol::Exerciser;
  else return in_quotes(w[0]) + " is not i2c, spi, uart or exerciser";
  bool has_count = false;
  for (std::size_t i = 1; i < w.size(); ++i) {
    const std::size_t eq = w[i].find('=');
    const std::string_view key = w[i].substr(0, eq);
    const std::string_view value = eq == std::string_view::npos ? std::string_view{} : w[i].substr(eq + 1);
    std::uint64_t n = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
    if (value.empty() || ec != std::errc{} || end != value.data() + value.size())
      return in_quotes(w[i]) + " is not transactions=N, seed=N or nak=N";
    if (key == "transactions") {
      if (n < 1 || n > max_generated_transactions)
        return "transactions runs from 1 to " + std::to_string(max_generated_transactions);
      settings.transactions = n;
      has_count = true;
    } else if (key == "seed") {
      settings.seed = n;
    } else if (key == "nak") {
      if (settings.protocol != Protocol::I2c) return std::string("nak=N is for i2c captures only");
      settings.nak = n;
    } else {
      return in_quotes(w[i]) + " is not transactions=N, seed=N or nak=N";
    }
  }
  if (!has_count) return std::string("generate needs transactions=N");
  if (settings.nak >= settings.transactions)
    return "nak=N names a transaction from 0 to " + std::to_string(settings.transactions - 1);
  b.capture = generate_capture(settings);
  b.generated = true;
  return std::nullopt;
}

Reason on_line(Builder& b, std::string_view keyword, std::string_view rest, std::size_t line) {
  if (keyword == "page") return on_page(b, rest);
  if (keyword == "generate") return on_generate(b, rest);
  if (b.generated) return std::string("generate stands alone: a capture is either generated or declared");
  b.declared = true;
  if (keyword == "length") {
    b.length_line = line;
    return read_time(rest, b.capture.length);
  }
  if (keyword == "trigger") {
    if (auto r = read_time(rest, b.capture.trigger)) return r;
    b.latest = std::max(b.latest, b.capture.trigger);
    return std::nullopt;
  }
  if (keyword == "signal") return on_signal(b, rest);
  if (keyword == "edges") return on_edges(b, rest);
  if (keyword == "bus") return on_bus(b, rest, BusKind::Group, line);
  if (keyword == "protocol") return on_bus(b, rest, BusKind::Protocol, line);
  if (keyword == "value") return on_value(b, rest);
  if (keyword == "report") return on_report(b, rest);
  if (keyword == "row") return on_row(b, rest);
  return "unknown keyword " + in_quotes(keyword);
}

std::string at_line(std::size_t line, std::string_view reason) {
  return "line " + std::to_string(line) + ": " + std::string(reason);
}

}  // namespace

std::string channel_name(const Signal& signal) { return signal.label + '(' + signal.channel + ')'; }

bool level_at(const Signal& signal, Picoseconds t) {
  const auto toggles = std::upper_bound(signal.edges.begin(), signal.edges.end(), t) - signal.edges.begin();
  return signal.initial_high != (toggles % 2 == 1);
}

std::optional<std::uint64_t> value_number(std::string_view text) {
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  } else if (text.size() > 1 && (text.back() == 'h' || text.back() == 'H')) {
    text.remove_suffix(1);
    base = 16;
  }
  std::uint64_t n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n, base);
  if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return n;
}

std::string display_text(const BusValue& value) {
  if (!value.text.empty() || !value.number) return value.text;
  return hex(*value.number) + 'h';
}

std::vector<BusValue> group_values(const std::vector<Signal>& signals, const std::vector<std::size_t>& members) {
  std::uint64_t number = 0;
  for (std::size_t bit = 0; bit < members.size(); ++bit)
    if (signals[members[bit]].initial_high) number |= std::uint64_t{1} << bit;
  std::vector<BusValue> values{BusValue{0, number, {}}};
  std::vector<std::size_t> next(members.size(), 0);
  for (;;) {
    Picoseconds at = std::numeric_limits<Picoseconds>::max();
    for (std::size_t bit = 0; bit < members.size(); ++bit) {
      const auto& edges = signals[members[bit]].edges;
      if (next[bit] < edges.size()) at = std::min(at, edges[next[bit]]);
    }
    if (at == std::numeric_limits<Picoseconds>::max()) return values;
    for (std::size_t bit = 0; bit < members.size(); ++bit) {
      const auto& edges = signals[members[bit]].edges;
      if (next[bit] < edges.size() && edges[next[bit]] == at) {
        number ^= std::uint64_t{1} << bit;
        ++next[bit];
      }
    }
    if (at == 0) values.front().number = number;
    else values.push_back(BusValue{at, number, {}});
  }
}

std::string timestamp_cell(Picoseconds t) {
  std::string text = std::to_string(t / 1000);
  if (const Picoseconds rest = t % 1000; rest != 0) {
    std::string digits = std::to_string(rest);
    digits.insert(0, 3 - digits.size(), '0');
    while (digits.back() == '0') digits.pop_back();
    text += '.' + digits;
  }
  return text + " ns";
}

std::expected<Capture, std::string> parse_capture(std::string_view text) {
  Builder b;
  bool started = false;
  std::size_t line = 0;
  while (!text.empty()) {
    ++line;
    const std::size_t end = text.find('\n');
    const std::string_view content = trim(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (content.empty() || content.front() == '#') continue;
    const auto [keyword, rest] = split_word(content);
    if (!started) {
      if (keyword != "zcap" || rest != "1") return std::unexpected(at_line(line, "a capture file starts with zcap 1"));
      started = true;
      continue;
    }
    if (auto reason = on_line(b, keyword, rest, line)) return std::unexpected(at_line(line, *reason));
  }
  if (!started) return std::unexpected(at_line(line + 1, "a capture file starts with zcap 1"));
  if (b.generated) return std::move(b.capture);

  Capture& capture = b.capture;
  for (std::size_t i = 0; i < capture.buses.size(); ++i) {
    Bus& bus = capture.buses[i];
    if (bus.kind != BusKind::Group) continue;
    if (const auto members = b.signals_by_label.find(bus.label); members != b.signals_by_label.end())
      bus.members = members->second;
    if (bus.members.empty())
      return std::unexpected(at_line(b.bus_lines[i], "bus " + bus.label + " has no signal labelled " + bus.label));
    if (bus.members.size() > 64)
      return std::unexpected(at_line(b.bus_lines[i], "bus " + bus.label + " has more than 64 signals"));
    bus.values = group_values(capture.signals, bus.members);
  }
  if (!b.length_line) capture.length = b.latest;
  else if (capture.length < b.latest)
    return std::unexpected(at_line(*b.length_line, "the capture length " + format_time(capture.length) +
                                                       " ends before " + format_time(b.latest)));
  return std::move(b.capture);
}

std::expected<Capture, std::string> load_capture(const std::filesystem::path& path) {
  const auto file = open_to_read(path);
  if (!file) return std::unexpected(path.string() + ": cannot read the file");
  const auto text = file->read_all();
  if (!text) return std::unexpected(path.string() + ": cannot read the file");
  auto capture = parse_capture(*text);
  if (!capture) return std::unexpected(path.string() + ": " + capture.error());
  return capture;
}

}  // namespace zelkor_sim
