// Synthesised captures: a bus of a chosen protocol carrying N transactions, with the report rows
// drawn from the same transactions as the traces, so that searches and reports agree.
#pragma once

#include "capture.hpp"

#include <cstdint>
#include <optional>

namespace zelkor_sim {

enum class Protocol { I2c, Spi, Uart, Exerciser };

/// Keeps a generated capture within memory: an I2C transaction takes about 500 bytes of traces.
inline constexpr std::uint64_t max_generated_transactions = 1'000'000;

struct GeneratorSettings {
  Protocol protocol = Protocol::I2c;
  std::uint64_t transactions = 0;
  std::uint64_t seed = 1;
  // I2c only: the transaction, from 0, whose target does not acknowledge its
  // address, a fault injected into a capture otherwise the same (its later
  // transactions come earlier, by the data bytes it no longer carries).
  std::optional<std::uint64_t> nak = std::nullopt;
};

/// A logic-analyzer capture (I2c, Spi, Uart: one report row per transaction, then the annotation
/// row "** Capture Stopped") or an exerciser report (Exerciser: one row per transaction, no
/// traces). The same settings always give the same capture.
[[nodiscard]] Capture generate_capture(const GeneratorSettings& settings);

}  // namespace zelkor_sim
