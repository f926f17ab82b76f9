// Background writing of report exports.
#include "export_writer.hpp"

#include "status_codes.hpp"

#include <algorithm>
#include <string>
#include <system_error>

namespace zelkor_sim {

ExportWriter::~ExportWriter() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stop_wake_.notify_all();
  for (Job& job : jobs_) job.thread.join();
}

std::int32_t ExportWriter::start(const std::filesystem::path& path, std::shared_ptr<const Capture> capture,
                                 ExportShape shape, ExportEnd end) {
  std::error_code error;
  const std::filesystem::path directory = path.parent_path();
  if (path.filename().empty() || (!directory.empty() && !std::filesystem::is_directory(directory, error))) {
    return status::InputFileDirInvalid;
  }
  auto file = open_to_write(path);
  if (!file) return file.error().status;

  std::lock_guard lock(mutex_);
  reap_finished();
  Job& job = jobs_.emplace_back();
  ++active_;
  job.thread = std::thread(
      [this, &job, file = std::move(*file), path, capture = std::move(capture), shape = std::move(shape), end] {
        write(file, path, *capture, shape, end);
        --active_;
        job.done = true;
      });
  return status::NoError;
}

void ExportWriter::write(const NamedFile& file, const std::filesystem::path& path, const Capture& capture,
                         const ExportShape& shape, ExportEnd end) {
  // Until its last chunk the file ends in a byte that is never text, overwritten by the
  // next chunk: a reader that catches the writer paused (a thread stalled on a loaded
  // machine) never mistakes a half-written file for a finished one.
  std::uint64_t written = 0;  // bytes of the export in the file, without the mark after them
  const auto emit = [&](std::string& text, bool last) {
    const std::size_t size = text.size();
    if (!last && manner_.unfinished_mark) text += '\xFF';
    const auto put = file.write_at(written, text);
    if (put) {
      written += size;
      return true;
    }
    // What an application that fails in the middle of a write leaves: a file that never
    // finished. The failed write may have put part of a row where the mark was, so the
    // file's last byte becomes the mark again.
    const auto reached = file.size();
    if (manner_.unfinished_mark && reached && *reached > 0) static_cast<void>(file.write_at(*reached - 1, "\xFF"));
    if (log_) {
      log_("export to " + path.string() + " stopped after " + std::to_string(reached.value_or(written)) +
           " bytes: " + put.error().message() + "; the file is left unfinished");
    }
    return false;
  };
  const bool forever = end == ExportEnd::GrowForever;
  const std::size_t per_chunk = manner_.rows_per_chunk == 0 ? 1 : manner_.rows_per_chunk;
  std::string chunk = manner_.byte_order_mark ? "\xEF\xBB\xBF" : "";
  chunk += header_line(capture.report, shape);
  std::size_t row = shape.first_row;
  do {
    for (std::size_t n = 0; n < per_chunk && row < shape.end_row; ++n) append_row_line(chunk, capture, row++, shape);
    const bool all_rows = row >= shape.end_row;
    if (!emit(chunk, all_rows && !forever)) return;
    chunk.clear();
    if (all_rows) break;
  } while (pause(manner_.pause));
  if (!forever) return;
  // At least a millisecond apart, so that a file that never ends does not fill the disk.
  for (row = shape.first_row; pause(std::max(manner_.pause, std::chrono::milliseconds(1)));) {
    chunk.clear();
    if (row < shape.end_row) append_row_line(chunk, capture, row, shape);
    else chunk = "\r\n";
    if (!emit(chunk, false)) return;
    row = row + 1 < shape.end_row ? row + 1 : shape.first_row;
  }
}

bool ExportWriter::pause(std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  return !stop_wake_.wait_for(lock, wait, [this] { return stopping_; });
}

void ExportWriter::reap_finished() {
  for (auto it = jobs_.begin(); it != jobs_.end();) {
    if (it->done) {
      it->thread.join();
      it = jobs_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace zelkor_sim
