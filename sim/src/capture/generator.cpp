#include "generator.hpp"

#include <charconv>

namespace zelkor_sim {
namespace {

constexpr Picoseconds ns = 1'000;
constexpr Picoseconds us = 1'000'000;

/// splitmix64: the same sequence on every platform, unlike the standard distributions.
struct Random {
  std::uint64_t state;
  std::uint64_t next() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  std::uint64_t below(std::uint64_t n) { return next() % n; }
};

/// A signal being drawn: setting a level adds an edge only when it changes.
struct Pen {
  Signal& signal;
  bool high;
  void set(Picoseconds t, bool level) {
    if (level == high) return;
    signal.edges.push_back(t);
    high = level;
  }
};

std::string byte_text(std::uint64_t b) {
  char buffer[4];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, b, 16).ptr;
  std::string text(buffer, end);
  if (text.size() == 1) text.insert(0, 1, '0');
  for (char& c : text) c = static_cast<char>(c >= 'a' && c <= 'f' ? c - 'a' + 'A' : c);
  return text + 'h';
}

std::string joined(const std::vector<std::string>& parts) {
  std::string text;
  for (const auto& part : parts) text += (text.empty() ? "" : " ") + part;
  return text;
}

void add_row(Capture& capture, std::optional<Picoseconds> at, std::vector<std::string> cells) {
  capture.report.rows.push_back(std::move(cells));
  capture.report_times.push_back(at);
}

void add_value(Bus& bus, Picoseconds at, std::string text) {
  const auto number = value_number(text);
  bus.values.push_back(BusValue{at, number, std::move(text)});
}

Capture logic_analyzer(std::vector<Signal> signals, std::vector<std::string> header) {
  Capture capture;
  capture.kind = PageKind::LogicAnalyzer;
  capture.signals = std::move(signals);
  capture.report.header = std::move(header);
  capture.timestamp_column = 0;
  return capture;
}

void finish_logic_analyzer(Capture& capture, Picoseconds end) {
  add_row(capture, std::nullopt, {"", "** Capture Stopped"});
  capture.length = end;
}

// 400 kHz: SDA changes in the middle of SCL's low half, start and stop while SCL is high.
Capture i2c(std::uint64_t transactions, Random& random, std::optional<std::uint64_t> forced_nak) {
  constexpr Picoseconds bit = 2'500 * ns, half = bit / 2, quarter = bit / 4;
  Capture capture = logic_analyzer({{"SCL", "0", true, {}}, {"SDA", "1", true, {}}},
                                   {"Timestamp", "Address", "R/W", "Data", "ACK"});
  capture.buses.push_back(Bus{"I2C", BusKind::Protocol, {}, {BusValue{}}});
  capture.signals[0].edges.reserve(transactions * 50);
  capture.signals[1].edges.reserve(transactions * 14);
  capture.buses[0].values.reserve(transactions * 3 + 1);
  capture.report.rows.reserve(transactions + 1);
  capture.report_times.reserve(transactions + 1);
  Pen scl{capture.signals[0], true};
  Pen sda{capture.signals[1], true};
  Bus& label = capture.buses[0];

  Picoseconds t = 10 * us;
  capture.trigger = t;
  for (std::uint64_t n = 0; n < transactions; ++n) {
    const std::uint64_t address = 0x08 + random.below(0x70);
    const bool read = random.below(2) == 1;
    const bool drawn_nak = random.below(16) == 0;
    const std::uint64_t count = drawn_nak ? 0 : 1 + random.below(2);
    std::vector<std::uint64_t> frames{address << 1 | (read ? 1 : 0)};
    std::vector<std::string> data;
    for (std::uint64_t i = 0; i < count; ++i) {
      frames.push_back(random.below(256));
      data.push_back(byte_text(frames.back()));
    }
    // A forced one takes the same draws, so the transactions after it stay the same.
    const bool nak = drawn_nak || forced_nak == n;
    if (nak) {
      frames.resize(1);
      data.clear();
    }
    add_row(capture, t,
            {timestamp_cell(t), byte_text(address), read ? "Read" : "Write", joined(data), nak ? "NAK" : "ACK"});

    sda.set(t, false);
    Picoseconds low = t + half;
    scl.set(low, false);
    for (std::size_t f = 0; f < frames.size(); ++f) {
      add_value(label, low, byte_text(f == 0 ? address : frames[f]));
      const bool last_read = read && f + 1 == frames.size() && f > 0;
      const bool ack_high = f == 0 ? nak : last_read;
      for (int i = 8; i >= 0; --i) {
        const bool level = i == 0 ? ack_high : ((frames[f] >> (i - 1)) & 1) != 0;
        sda.set(low + quarter, level);
        scl.set(low + half, true);
        scl.set(low + bit, false);
        low += bit;
      }
    }
    sda.set(low + quarter, false);
    scl.set(low + half, true);
    sda.set(low + half + quarter, true);
    label.values.push_back(BusValue{low + half + quarter, std::nullopt, {}});
    t = low + half + quarter + 3 * bit;
  }
  finish_logic_analyzer(capture, t);
  return capture;
}

// Quad SPI at 10 MHz: a nibble per clock, high nibble first, data changing on SCK's falling edge.
Capture spi(std::uint64_t transactions, Random& random) {
  constexpr Picoseconds period = 100 * ns, half = period / 2;
  std::vector<Signal> signals;
  for (int i = 0; i < 4; ++i) signals.push_back({"BUS_QSPI", std::to_string(i), false, {}});
  signals.push_back({"CS", "4", true, {}});
  signals.push_back({"SCK", "5", false, {}});
  Capture capture = logic_analyzer(std::move(signals), {"Timestamp", "Command", "Data"});
  capture.buses.push_back(Bus{"BUS_QSPI", BusKind::Group, {0, 1, 2, 3}, {}});
  capture.buses.push_back(Bus{"QSPI", BusKind::Protocol, {}, {BusValue{}}});
  capture.signals[5].edges.reserve(transactions * 10);
  capture.report.rows.reserve(transactions + 1);
  capture.report_times.reserve(transactions + 1);
  std::vector<Pen> io;
  for (int i = 0; i < 4; ++i) io.push_back(Pen{capture.signals[static_cast<std::size_t>(i)], false});
  Pen cs{capture.signals[4], true};
  Pen sck{capture.signals[5], false};
  Bus& label = capture.buses[1];

  Picoseconds t = 1 * us;
  capture.trigger = t;
  for (std::uint64_t n = 0; n < transactions; ++n) {
    const std::uint64_t count = 1 + random.below(4);
    std::vector<std::string> bytes;
    cs.set(t, false);
    Picoseconds rise = t + period;
    for (std::uint64_t i = 0; i < count; ++i) {
      const std::uint64_t byte = random.below(256);
      bytes.push_back(byte_text(byte));
      add_value(label, rise - half, bytes.back());
      for (const std::uint64_t nibble : {byte >> 4, byte & 0xF}) {
        for (std::size_t bit = 0; bit < 4; ++bit) io[bit].set(rise - half, ((nibble >> bit) & 1) != 0);
        sck.set(rise, true);
        sck.set(rise + half, false);
        rise += period;
      }
    }
    cs.set(rise, true);
    label.values.push_back(BusValue{rise, std::nullopt, {}});
    add_row(capture, t,
            {timestamp_cell(t), bytes.front(), joined(std::vector<std::string>(bytes.begin() + 1, bytes.end()))});
    t = rise + 1 * us;
  }
  capture.buses[0].values = group_values(capture.signals, capture.buses[0].members);
  finish_logic_analyzer(capture, t);
  return capture;
}

// 1 Mbaud 8N1, least significant bit first.
Capture uart(std::uint64_t transactions, Random& random) {
  constexpr Picoseconds bit = 1 * us;
  Capture capture = logic_analyzer({{"TX", "0", true, {}}}, {"Timestamp", "Data"});
  capture.buses.push_back(Bus{"UART", BusKind::Protocol, {}, {BusValue{}}});
  capture.report.rows.reserve(transactions + 1);
  capture.report_times.reserve(transactions + 1);
  Pen tx{capture.signals[0], true};
  Bus& label = capture.buses[0];

  Picoseconds t = 10 * us;
  capture.trigger = t;
  for (std::uint64_t n = 0; n < transactions; ++n) {
    const std::uint64_t byte = random.below(256);
    tx.set(t, false);
    for (int i = 0; i < 8; ++i) tx.set(t + static_cast<Picoseconds>(1 + i) * bit, ((byte >> i) & 1) != 0);
    tx.set(t + 9 * bit, true);
    add_value(label, t, byte_text(byte));
    label.values.push_back(BusValue{t + 10 * bit, std::nullopt, {}});
    add_row(capture, t, {timestamp_cell(t), byte_text(byte)});
    t += 10 * bit + (1 + random.below(4)) * bit;
  }
  finish_logic_analyzer(capture, t);
  return capture;
}

Capture exerciser(std::uint64_t transactions, Random& random) {
  Capture capture;
  capture.kind = PageKind::Exerciser;
  capture.report.header = {"Packet", "Timestamp", "Direction", "Address", "Data", "Status"};
  capture.timestamp_column = 1;
  capture.report.rows.reserve(transactions);
  capture.report_times.reserve(transactions);
  Picoseconds t = 1 * us;
  for (std::uint64_t n = 0; n < transactions; ++n) {
    std::vector<std::string> data;
    for (std::uint64_t i = 0, count = 1 + random.below(4); i < count; ++i) data.push_back(byte_text(random.below(256)));
    const bool nak = random.below(16) == 0;
    add_row(capture, t,
            {std::to_string(n + 1), timestamp_cell(t), random.below(2) == 1 ? "Read" : "Write",
             byte_text(0x08 + random.below(0x70)), nak ? "" : joined(data), nak ? "NAK" : "ACK"});
    t += (20 + random.below(10)) * us;
  }
  capture.length = t;
  return capture;
}

}  // namespace

Capture generate_capture(const GeneratorSettings& settings) {
  Random random{settings.seed};
  switch (settings.protocol) {
    case Protocol::I2c: return i2c(settings.transactions, random, settings.nak);
    case Protocol::Spi: return spi(settings.transactions, random);
    case Protocol::Uart: return uart(settings.transactions, random);
    case Protocol::Exerciser: return exerciser(settings.transactions, random);
  }
  return {};
}

}  // namespace zelkor_sim
