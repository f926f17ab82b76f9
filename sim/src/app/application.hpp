// The simulated analyzer application: its open pages, their captures, reports and
// waveform views, and the command language that drives them.
//
// Not thread-safe except where noted: the server runs one command at a time.
#pragma once

#include "capture.hpp"
#include "capture_phase.hpp"
#include "command_text.hpp"
#include "export_writer.hpp"
#include "fault.hpp"
#include "waveform.hpp"
#include "wire.hpp"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelkor_sim {

inline constexpr std::string_view identity = "Zelkor,LA-Sim,SIM0001,1.0";

struct ApplicationConfig {
  std::uint32_t app_type = 0;
  std::size_t max_pages = 4;
  CaptureTimeline timeline;
  ExportManner export_manner;
  // The prefix of the Windows programs that send the paths, if any (host_path.hpp).
  std::optional<std::filesystem::path> wine_prefix;
  // Where what happens away from any command is logged, such as an export that stopped
  // short; none: nowhere.
  Log log;
};

enum class Delivery {
  Answer,  // send the reply, after `delay`
  Drop,    // close the connection without an answer
  Hang     // never answer; the command ends when its client goes away
};

struct Outcome {
  Reply reply;
  Delivery delivery = Delivery::Answer;
  std::chrono::milliseconds delay{0};
  // When not zero, the reply is sent in two pieces this far apart.
  std::chrono::milliseconds stall{0};
  std::string note;  // a line for the application's log, such as why a capture did not load
};

class Application {
 public:
  explicit Application(ApplicationConfig config);

  /// Runs one command line.
  Outcome execute(std::string_view command, SimTime now);

  /// Arms a fault as *SIM:FAULT does.
  void inject(const Fault& fault, SimTime now);

  /// The answer to a client's greeting. Safe to call while a command runs.
  std::int32_t greet(const Hello& hello, SimTime now) const;

 private:
  struct Page {
    std::shared_ptr<const Capture> capture;
    WaveformState waveform;
    CaptureRun run;
  };

  Reply run(std::string_view command, SimTime now, std::string& note);
  Reply load(const std::vector<Parameter>& parameters, std::string& note);
  Reply close(const std::vector<Parameter>& parameters);
  Reply capture_command(std::string_view what, Page& page, SimTime now);
  Reply la_save(const std::vector<Parameter>& parameters, const Page& page);
  Reply px_save(const std::vector<Parameter>& parameters, const Page& page);
  Reply start_export(const std::string& path, const Page& page, ExportShape shape);
  Page* front(PageKind kind);
  bool ready(SimTime now) const;

  ApplicationConfig config_;
  std::vector<Page> pages_;  // the last one is in front
  FaultState faults_;
  std::atomic<SimTime::rep> not_ready_until_{0};
  ExportWriter exports_;
};

}  // namespace zelkor_sim
