// Faults that zelkor-sim can be told to inject, for tests and demonstrations: their text
// form (shared by the *SIM:FAULT command and the --fault option) and the armed state.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace zelkor_sim {

using SimClock = std::chrono::steady_clock;

namespace fault {
struct Busy {  // BUSY [n]: the next n commands are refused with SwBusy
  std::uint32_t commands = 1;
};
struct Drop {};  // DROP: the next command is not run; its connection is closed instead
struct NotReady {  // NOTREADY ms: selecting or opening answers DllNotReady for that long
  std::chrono::milliseconds duration{0};
};
struct Slow {  // SLOW ms [n]: the next n commands take that much longer
  std::chrono::milliseconds delay{0};
  std::uint32_t commands = 1;
};
struct Hang {};         // HANG: the next command never finishes (until its client goes)
struct Stall {          // STALL ms: the next reply reaches the client library in two pieces that far apart
  std::chrono::milliseconds pause{0};
};
struct Unwritten {};    // UNWRITTEN: the next report export never creates its file
struct Growing {};      // GROWING: the next report export keeps growing its file
struct RestoreFail {    // RESTOREFAIL [status]: the next view restore fails with the status
  std::int32_t status = 9998;
};
struct BadUtf8 {};      // BADUTF8: the next reply with data carries a byte that is not UTF-8
struct IdnNoData {};    // IDNNODATA: the next *IDN? finishes without reply data
struct Progress {       // PROGRESS reply: the next *LA:CAPTURE:PROGRESS? answers this word
  std::string reply;
};
struct Clear {};        // CLEAR: disarm everything
}  // namespace fault

using Fault = std::variant<fault::Busy, fault::Drop, fault::NotReady, fault::Slow, fault::Hang,
                           fault::Stall, fault::Unwritten, fault::Growing, fault::RestoreFail, fault::BadUtf8,
                           fault::IdnNoData, fault::Progress, fault::Clear>;

/// Reads a fault such as "BUSY 3" or "slow 200 2" (keywords in any case, numbers in plain
/// decimal); absent for anything else.
std::optional<Fault> parse_fault(std::string_view text);

enum class ExportFault { None, Unwritten, Growing };

// What is armed. Each one-shot entry is used up by the command it hits.
struct FaultState {
  std::uint32_t busy_commands = 0;
  bool drop_next = false;
  SimClock::time_point not_ready_until{};
  std::chrono::milliseconds slow_delay{0};
  std::uint32_t slow_commands = 0;
  bool hang_next = false;
  std::chrono::milliseconds stall_next{0};
  ExportFault export_fault = ExportFault::None;
  std::optional<std::int32_t> restore_failure;
  bool bad_utf8_next = false;
  bool idn_no_data_next = false;
  std::optional<std::string> progress_reply;
};

void arm(FaultState& state, const Fault& fault, SimClock::time_point now);

}  // namespace zelkor_sim
