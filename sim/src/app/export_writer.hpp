// Writes report exports in the background: the file is created when the export is asked
// for, and its lines follow in chunks over time, as a busy application writes them. Until
// the last chunk is written the file ends in a 0xFF byte, so it never reads as finished text
// (unless told to write as an application without that mark would); a write that fails, on a
// full disk say, ends the export there with the mark kept.
#pragma once

#include "capture.hpp"
#include "named_file.hpp"
#include "report_format.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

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

// Where the application logs a line, such as why an export stopped; called from the threads
// that write.
using Log = std::function<void(std::string_view line)>;

// Thread-safe. Destroying it stops every export, leaving files as far as they got.
class ExportWriter {
 public:
  ExportWriter(ExportManner manner, Log log) : manner_(manner), log_(std::move(log)) {}
  ~ExportWriter();
  ExportWriter(const ExportWriter&) = delete;
  ExportWriter& operator=(const ExportWriter&) = delete;

  /// Creates or empties `path` now and writes the export in the background. Returns 0, or
  /// InputFileDirInvalid when the path's directory does not exist, FileAccessError when the
  /// path is not a regular file or a new one, or the file cannot be created; nothing is
  /// written then. A write that fails later is logged, and leaves the file unfinished.
  std::int32_t start(const std::filesystem::path& path, std::shared_ptr<const Capture> capture,
                     ExportShape shape, ExportEnd end);

  /// True while any export is still being written.
  bool writing() const { return active_.load() > 0; }

 private:
  struct Job {
    std::thread thread;
    std::atomic<bool> done{false};
  };

  void write(const NamedFile& file, const std::filesystem::path& path, const Capture& capture,
             const ExportShape& shape, ExportEnd end);
  /// Sleeps for `wait`; false when shutting down.
  bool pause(std::chrono::milliseconds wait);
  void reap_finished();

  ExportManner manner_;
  Log log_;
  std::atomic<int> active_{0};
  std::mutex mutex_;
  std::condition_variable stop_wake_;
  bool stopping_ = false;
  std::list<Job> jobs_;
};

}  // namespace zelkor_sim
