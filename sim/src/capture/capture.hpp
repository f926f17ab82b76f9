// A capture as the simulated application holds it: the traces of a logic-analyzer page (signals,
// buses, protocol labels), the decoded report of either page kind, and the capture's timing.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelkor_sim {

using Picoseconds = std::uint64_t;

enum class PageKind { LogicAnalyzer, Exerciser };

struct Table {
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;
};

/// One channel of the logic analyzer. Its channel-list name is label(channel), e.g. SCL(0);
/// a member of a bus carries the bus label, e.g. BUS_QSPI(2).
struct Signal {
  std::string label;
  std::string channel;
  bool initial_high = false;
  std::vector<Picoseconds> edges;  // strictly increasing toggle times, all within the capture
};

enum class BusKind {
  Group,     // the member signals read as one number, bit 0 first
  Protocol,  // a decoded protocol label (I2C, UART, ...) showing text per frame
};

/// What a bus shows from `at` until the next value: a number (groups always, protocol frames when
/// their text reads as one), a text, or neither while a protocol label is idle.
struct BusValue {
  Picoseconds at = 0;
  std::optional<std::uint64_t> number;
  std::string text;
};

struct Bus {
  std::string label;
  BusKind kind = BusKind::Protocol;
  std::vector<std::size_t> members;  // indices into Capture::signals (groups only)
  std::vector<BusValue> values;      // increasing `at`; the first at 0
};

struct Capture {
  PageKind kind = PageKind::LogicAnalyzer;
  Picoseconds length = 0;   // the capture spans [0, length]
  Picoseconds trigger = 0;
  std::vector<Signal> signals;
  std::vector<Bus> buses;
  Table report;
  /// The report's timestamp column: the first header starting with "timestamp" (any case).
  std::optional<std::size_t> timestamp_column;
  /// One entry per report row: its time, absent for annotation rows such as "** Capture Stopped"
  /// (whose timestamp cell is empty) and for every row when there is no timestamp column.
  std::vector<std::optional<Picoseconds>> report_times;
};

/// "SCL(0)": the name edge searches use.
[[nodiscard]] std::string channel_name(const Signal& signal);

/// The level of a signal at time t (an edge at exactly t has already happened).
[[nodiscard]] bool level_at(const Signal& signal, Picoseconds t);

/// The number a value text stands for: 0x1A, 1Ah (hexadecimal) or 26 (decimal).
[[nodiscard]] std::optional<std::uint64_t> value_number(std::string_view text);

/// What a bus value shows: its text, or else its number in hexadecimal as 1Ah; empty when idle.
[[nodiscard]] std::string display_text(const BusValue& value);

/// The values of a group bus over the given member signals (bit 0 first), one per change.
[[nodiscard]] std::vector<BusValue> group_values(const std::vector<Signal>& signals,
                                                 const std::vector<std::size_t>& members);

/// Text of a report timestamp cell: nanoseconds, e.g. "12500 ns" or "1.25 ns".
[[nodiscard]] std::string timestamp_cell(Picoseconds t);

/// Parses the text of a capture file (format in sim/README.md, "Capture files"). A failure reads
/// "line {n}: {reason}", naming the first line that does not parse.
[[nodiscard]] std::expected<Capture, std::string> parse_capture(std::string_view text);

/// Reads and parses a capture file. A failure reads "{path}: {reason}", the reason being
/// parse_capture's or "cannot read the file".
[[nodiscard]] std::expected<Capture, std::string> load_capture(const std::filesystem::path& path);

}  // namespace zelkor_sim
