// Background writing of report exports.
#include "export_writer.hpp"

#include "status_codes.hpp"

#include <cstdio>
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
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return status::FileAccessError;

  std::lock_guard lock(mutex_);
  reap_finished();
  Job& job = jobs_.emplace_back();
  ++active_;
  job.thread = std::thread([this, &job, file, capture = std::move(capture), shape = std::move(shape), end] {
    write(file, *capture, shape, end);
    std::fclose(file);
    --active_;
    job.done = true;
  });
  return status::NoError;
}

void ExportWriter::write(std::FILE* file, const Capture& capture, const ExportShape& shape, ExportEnd end) {
  std::string chunk = header_line(capture.report, shape);
  const std::size_t per_chunk = pace_.rows_per_chunk == 0 ? 1 : pace_.rows_per_chunk;
  for (std::size_t row = shape.first_row; row < shape.end_row;) {
    for (std::size_t n = 0; n < per_chunk && row < shape.end_row; ++n) append_row_line(chunk, capture, row++, shape);
    std::fwrite(chunk.data(), 1, chunk.size(), file);
    std::fflush(file);
    chunk.clear();
    if (row < shape.end_row && !pause()) return;
  }
  if (!chunk.empty()) {
    std::fwrite(chunk.data(), 1, chunk.size(), file);
    std::fflush(file);
  }
  if (end != ExportEnd::GrowForever || shape.first_row >= shape.end_row) return;
  for (std::size_t row = shape.first_row; pause(); row = row + 1 < shape.end_row ? row + 1 : shape.first_row) {
    chunk.clear();
    append_row_line(chunk, capture, row, shape);
    std::fwrite(chunk.data(), 1, chunk.size(), file);
    std::fflush(file);
  }
}

bool ExportWriter::pause() {
  std::unique_lock lock(mutex_);
  const auto wait = pace_.pause.count() > 0 ? pace_.pause : std::chrono::milliseconds(0);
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
