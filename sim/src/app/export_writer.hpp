// Writes report exports in the background: the file is created when the export is asked
// for, and its lines follow in chunks over time, as a busy application writes them. Until
// the last chunk is written the file ends in a 0xFF byte, so it never reads as finished text
// (unless told to write as an application without that mark would).
#pragma once

#include "capture.hpp"
#include "report_format.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace zelkor_sim {

// How the application writes its export files.
struct ExportManner {
  std::size_t rows_per_chunk = 4096;
  std::chrono::milliseconds pause{1};  // between chunks
  bool unfinished_mark = true;         // end a half-written file in 0xFF
  bool byte_order_mark = false;        // start the file with EF BB BF, as many Windows programs do
};

enum class ExportEnd {
  Finish,      // stop after the last row
  GrowForever  // then keep appending rows again, one per pause, until shut down
};

// Thread-safe. Destroying it stops every export, leaving files as far as they got.
class ExportWriter {
 public:
  explicit ExportWriter(ExportManner manner) : manner_(manner) {}
  ~ExportWriter();
  ExportWriter(const ExportWriter&) = delete;
  ExportWriter& operator=(const ExportWriter&) = delete;

  /// Creates or empties `path` now and writes the export in the background. Returns 0, or
  /// InputFileDirInvalid when the path's directory does not exist, FileAccessError when the
  /// file cannot be created; nothing is written then.
  std::int32_t start(const std::filesystem::path& path, std::shared_ptr<const Capture> capture,
                     ExportShape shape, ExportEnd end);

  /// True while any export is still being written.
  bool writing() const { return active_.load() > 0; }

 private:
  struct Job {
    std::thread thread;
    std::atomic<bool> done{false};
  };

  void write(std::FILE* file, const Capture& capture, const ExportShape& shape, ExportEnd end);
  /// Sleeps for `wait`; false when shutting down.
  bool pause(std::chrono::milliseconds wait);
  void reap_finished();

  ExportManner manner_;
  std::atomic<int> active_{0};
  std::mutex mutex_;
  std::condition_variable stop_wake_;
  bool stopping_ = false;
  std::list<Job> jobs_;
};

}  // namespace zelkor_sim
