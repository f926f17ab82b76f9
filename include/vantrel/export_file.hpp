// Export file: the file the application writes a report export to, read
// while it is written until it is complete. Its lines go to a report visitor
// as they arrive, each read once, so that a report of any size is read in the
// memory of one piece of the file.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "clock.hpp"
#include "error.hpp"
#include "file_reader.hpp"
#include "report.hpp"
#include "utf8.hpp"

namespace vantrel {

/// How long a file that stays the same but holds fewer rows than the report
/// is given to go on before the wait gives up on it.
inline constexpr std::chrono::seconds export_quiet_period{2};

enum class ExportFile { Growing, Complete, Short };

/// How long an export file has read the same.
enum class Unchanged { Briefly, ForTheQuietPeriod, UntilTheTimeLimit };

/// What an export file that read the same twice is, from its lines read so
/// far (`lines`) and `last_line`, the bytes after its last line feed: Complete
/// once it holds `rows` data lines that end in a line feed. A last line
/// without one may be half-written: it counts only once the file is no longer
/// Briefly unchanged, and before the quiet period is over it makes the file
/// Growing when it is not UTF-8 (cut inside a character, or an application's
/// mark of an unfinished file). Short when too few rows are there by then;
/// Growing otherwise.
ExportFile judge_export_file(const ExportReader& lines, std::string_view last_line, std::uint64_t rows,
                             Unchanged unchanged);

/// Where `lines` (complete lines that start at byte `offset` of a file) stop
/// being UTF-8, if they do: the error names the line decoding stopped in and
/// the index from the file's start.
[[nodiscard]] std::optional<Utf8Error> utf8_error_in_lines(std::string_view lines, std::uint64_t offset);

/// How often the file is looked at: `first` after it grew, doubling while it
/// does not, up to `max`, or up to twice `first` while it lacks rows.
struct FilePolls {
  std::chrono::nanoseconds first;
  std::chrono::nanoseconds max;
};

/// What reading a file up to a size found.
enum class ReadUpTo { Failed, Ends, GoesOn };

/// The visitor that read a complete export, and the data lines it did not
/// get because they do not parse.
template <typename V>
struct ReadExport {
  V visitor;
  std::uint64_t unreadable = 0;
};

/// An export file read from its start while it grows, one look at it at a
/// time. Every line that ends in a line feed is read once and handed on; the
/// bytes after the last one are read again each time, since the writer may
/// not be done with them. Holds one piece of the file, or the longest line
/// when that is longer. A file found shorter than what was read of it was
/// written anew: it is read again from its start, to a visitor made afresh.
template <typename MakeVisitor>
class GrowingExport {
 public:
  using Visitor = std::invoke_result_t<MakeVisitor&>;

  explicit GrowingExport(MakeVisitor make_visitor)
      : make_visitor_(std::move(make_visitor)), visitor_(make_visitor_()) {}

  /// Reads `file`, the file as this look opened it, on to its size: whether
  /// it ends there, or goes on (a writer went on meanwhile, and may have
  /// changed the last bytes read), or could not be read so far.
  ReadUpTo read_to(const OpenedFile& file) {
    const std::uint64_t size = file.size;
    if (size < taken_) restart();
    // The bytes after the last line feed are read again: when they differ
    // from last time, the writer rewrote them (its mark of an unfinished
    // file, say) and is going on, even if the new size is not seen yet.
    tail_.assign(last_line());
    held_ = 0;
    bool rewritten = false;
    const std::uint64_t from = taken_;
    for (std::uint64_t at = from; at < size;) {
      if (held_ == capacity_) grow();
      const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(capacity_ - held_, size - at));
      // One byte more at the end tells whether the file goes on.
      const bool last = at + want == size;
      const auto got = file.read(at, std::span<char>(buffer_.get() + held_, want + (last ? 1 : 0)));
      if (!got || *got < want) return ReadUpTo::Failed;
      if (at == from) {
        const std::size_t again = std::min(tail_.size(), want);
        rewritten = std::string_view(buffer_.get(), again) != std::string_view(tail_).substr(0, again);
      }
      at += want;
      held_ += want;
      const std::string_view bytes(buffer_.get(), held_);
      const std::size_t used = lines_.read_lines(bytes, visitor_);
      if (!utf8_error_ && !is_utf8(bytes.substr(0, used))) utf8_error_ = utf8_error_in_lines(bytes.substr(0, used), taken_);
      std::memmove(buffer_.get(), buffer_.get() + used, held_ - used);
      held_ -= used;
      taken_ += used;
      if (last && *got > want) return ReadUpTo::GoesOn;
    }
    return rewritten ? ReadUpTo::GoesOn : ReadUpTo::Ends;
  }

  /// The data lines read so far.
  std::uint64_t data_lines() const { return lines_.data_lines(); }

  /// Whether the lines read so far hold fewer than `rows` data lines.
  bool lacks_rows(std::uint64_t rows) const { return lines_.data_lines() < rows; }

  /// What the file read so far is (judge_export_file).
  ExportFile judge(std::uint64_t rows, Unchanged unchanged) const {
    return judge_export_file(lines_, last_line(), rows, unchanged);
  }

  /// Reads the last line, which has no line feed, and gives the visitor;
  /// fails with NotUtf8 when the file is not UTF-8.
  [[nodiscard]] std::expected<ReadExport<Visitor>, Error> finish() && {
    const std::string_view last = last_line();
    if (!last.empty()) lines_.read_last_line(last, visitor_);
    if (!utf8_error_ && !is_utf8(last)) {
      auto bad = check_utf8(last);
      bad->valid_up_to += static_cast<std::size_t>(taken_);
      utf8_error_ = std::move(bad);
    }
    if (utf8_error_) return std::unexpected(Error::NotUtf8{std::move(*utf8_error_)});
    return ReadExport<Visitor>{std::move(visitor_), lines_.unreadable()};
  }

 private:
  static constexpr std::size_t piece = 256 * 1024;

  std::string_view last_line() const { return std::string_view(buffer_.get(), held_); }

  void restart() {
    visitor_ = make_visitor_();
    lines_ = ExportReader();
    utf8_error_.reset();
    taken_ = 0;
    held_ = 0;
  }

  // Room for a longer line than the buffer holds, keeping what it holds,
  // and for the byte read past the end.
  void grow() {
    const std::size_t capacity = std::max(piece, capacity_ * 2);
    auto buffer = std::make_unique_for_overwrite<char[]>(capacity + 1);
    if (held_ > 0) std::memcpy(buffer.get(), buffer_.get(), held_);
    buffer_ = std::move(buffer);
    capacity_ = capacity;
  }

  MakeVisitor make_visitor_;
  Visitor visitor_;
  ExportReader lines_;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
  std::size_t held_ = 0;      // bytes of the buffer after the last line feed read
  std::uint64_t taken_ = 0;   // bytes of the file up to that line feed
  std::string tail_;          // the held bytes as the previous read found them
  std::optional<Utf8Error> utf8_error_;
};

/// One look at an export file while it is waited for, for a caller that
/// shows the wait as it goes.
struct ExportLook {
  std::chrono::nanoseconds waited;  // since the wait began
  std::uint64_t size;               // the file's size; 0 while there is none
  std::uint64_t rows_read = 0;      // the data lines read of it so far
  std::uint64_t rows = 0;           // the data lines the whole file holds
};

/// How the caller of a wait for an export file follows it: `on_look`, when
/// set, is told of every look; a stop requested through `stop` ends the wait.
struct FileWatch {
  std::function<void(const ExportLook&)> on_look;
  std::stop_token stop;
};

/// Waits until the file `path` names (through `files`) has the same non-zero
/// size twice, one poll apart, and is complete (judge_export_file for
/// `rows`), within `timeout`, handing its lines meanwhile to a visitor that
/// `make_visitor` makes. Fails with NotUtf8 at once when a complete file is
/// not UTF-8; with UnexpectedReply ("an export file that is not a regular
/// file", "an export file of another user") at once when `files` refuses what
/// is there; with UnexpectedReply ("an export file with fewer rows than the
/// report") when it stayed short for export_quiet_period or until the time
/// limit; and with UnexpectedReply ("an export file the application never
/// finished writing") when the time limit passes while it is missing, empty
/// or still being written; and with Cancelled as soon as a stop is requested
/// through `watch`, which is told of every look.
template <Clock C, typename MakeVisitor>
[[nodiscard]] std::expected<ReadExport<std::invoke_result_t<MakeVisitor&>>, Error> wait_for_file(
    C& clock, std::chrono::nanoseconds timeout, FilePolls polls, std::uint64_t rows, const FileReader& files,
    const std::filesystem::path& path, MakeVisitor make_visitor, const FileWatch& watch = {}) {
  GrowingExport<MakeVisitor> file(std::move(make_visitor));
  // The outcome for a file that read the same twice; none while it may grow.
  using Read = std::expected<ReadExport<std::invoke_result_t<MakeVisitor&>>, Error>;
  const auto finish = [&](Unchanged unchanged) -> std::optional<Read> {
    switch (file.judge(rows, unchanged)) {
      case ExportFile::Growing:
        return std::nullopt;
      case ExportFile::Short:
        return std::unexpected(Error::UnexpectedReply{"an export file with fewer rows than the report"});
      case ExportFile::Complete:
        break;
    }
    return std::move(file).finish();
  };
  // The file's size once it was read to there (0 when it cannot be read),
  // and whether it ended there: a writer that went on meanwhile may have
  // changed the bytes read last.
  struct Look {
    std::uint64_t size;
    bool steady;
  };
  const auto start = clock.elapsed();
  const auto look = [&]() -> std::expected<Look, Error> {
    const auto waited = clock.elapsed() - start;
    const auto opened = files.open(path);
    if (!opened && watch.on_look) watch.on_look(ExportLook{waited, 0, 0, rows});
    if (!opened) {
      // Nothing there yet is looked for again; what is there but refused
      // will not turn into the export.
      const FileRefusal::Kind kind = opened.error().kind;
      if (kind == FileRefusal::Kind::CannotOpen) return Look{0, false};
      return std::unexpected(Error::UnexpectedReply{kind == FileRefusal::Kind::NotOurs
                                                        ? "an export file of another user"
                                                        : "an export file that is not a regular file"});
    }
    const ReadUpTo read = file.read_to(*opened);
    if (watch.on_look) watch.on_look(ExportLook{waited, opened->size, file.data_lines(), rows});
    switch (read) {
      case ReadUpTo::Failed:
        return Look{0, false};
      case ReadUpTo::GoesOn:
        return Look{opened->size, false};
      case ReadUpTo::Ends:
        break;
    }
    return Look{opened->size, true};
  };
  const auto deadline = start + timeout;
  const auto first = look();
  if (!first) return std::unexpected(first.error());
  std::uint64_t length = first->size;
  auto changed_at = clock.elapsed();
  auto interval = polls.first;
  bool unchanged = false;
  for (;;) {
    if (clock.elapsed() >= deadline) {
      if (unchanged) {
        if (auto done = finish(Unchanged::UntilTheTimeLimit)) return std::move(*done);
      }
      return std::unexpected(Error::UnexpectedReply{"an export file the application never finished writing"});
    }
    if (clock.sleep(interval, watch.stop)) return std::unexpected(Error::Cancelled{});
    const auto looked = look();
    if (!looked) return std::unexpected(looked.error());
    const Look again = *looked;
    unchanged = again.steady && again.size > 0 && again.size == length;
    // A file that grows is looked at often, so that its end is seen soon
    // after it comes; one that does not, less and less. One that still lacks
    // rows is only between two pieces of its writer's, and the next piece
    // may be its last: it is looked at no less often than every other first
    // interval, so that the end is not seen a whole doubled interval late.
    const auto longest = file.lacks_rows(rows) ? std::min(polls.first * 2, polls.max) : polls.max;
    interval = again.size > length ? polls.first : std::min(interval * 2, longest);
    length = again.size;
    if (!unchanged) {
      changed_at = clock.elapsed();
      continue;
    }
    // A writer that pauses longer than a poll between chunks leaves a short
    // file that looks finished; it is given a while to go on.
    const bool quiet = clock.elapsed() - changed_at >= export_quiet_period;
    if (auto done = finish(quiet ? Unchanged::ForTheQuietPeriod : Unchanged::Briefly)) return std::move(*done);
  }
}

}  // namespace vantrel
