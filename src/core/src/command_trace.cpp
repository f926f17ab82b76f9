// Command trace: the records as JSON lines, and the file they are appended to.
#include "command_trace.hpp"

#include <cstdio>
#include <utility>

#include "overload.hpp"
#include "platform_text.hpp"
#include "utc_time.hpp"
#include "utf8.hpp"

namespace vantrel {
namespace {

// The longest last line, which the limit keeps room for.
constexpr std::uint64_t stop_line_room = 256;

void append_escaped(std::string& out, std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  out += '"';
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      const Utf8Char decoded = utf8_char_at(text, i);
      if (decoded.valid) {
        out.append(text.substr(i, decoded.length));
      } else {
        (((out += "\\\\x") += hex[c >> 4]) += hex[c & 15]);
      }
      i += decoded.length;
      continue;
    }
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          ((out += "\\u00") += hex[c >> 4]) += hex[c & 15];
        } else {
          out += static_cast<char>(c);
        }
    }
    ++i;
  }
  out += '"';
}

// The first `most` bytes of `text`, not cutting a character in two.
std::string_view cut(std::string_view text, std::size_t most) {
  if (text.size() <= most) return text;
  std::size_t end = 0;
  while (end < text.size()) {
    const std::size_t length = utf8_char_at(text, end).length;
    if (end + length > most) break;
    end += length;
  }
  return text.substr(0, end);
}

// The members of one record, each after a comma.
class Members {
 public:
  explicit Members(std::string& out) : out_(out) {}

  Members& number(std::string_view name, std::int64_t value) {
    key(name) += std::to_string(value);
    return *this;
  }
  Members& text(std::string_view name, std::string_view value) {
    append_escaped(key(name), value);
    return *this;
  }
  Members& flag(std::string_view name, bool value) {
    key(name) += value ? "true" : "false";
    return *this;
  }
  Members& result(const CallResult& call) {
    number("result", call.result);
    if (call.status) text("status", call.status->text()).number("code", call.status->code());
    return *this;
  }
  Members& took(std::chrono::nanoseconds took) {
    return number("us", std::chrono::duration_cast<std::chrono::microseconds>(took).count());
  }

 private:
  std::string& key(std::string_view name) {
    ((out_ += ",\"") += name) += "\":";
    return out_;
  }
  std::string& out_;
};

std::string_view op_name(const TraceEntry& entry) {
  return std::visit(Overload{
                        [](const SelectCalls&) { return "select"; },
                        [](const OpenCall&) { return "open"; },
                        [](const CloseCall&) { return "close"; },
                        [](const WriteCalls&) { return "write"; },
                        [](const PollCalls&) { return "poll"; },
                        [](const ReadCalls&) { return "read"; },
                        [](const ExportWait&) { return "export_wait"; },
                        [](const CaptureWaitPoll&) { return "wait_poll"; },
                    },
                    entry);
}

void add_members(Members& out, const TraceEntry& entry) {
  std::visit(Overload{
                 [&](const SelectCalls& e) {
                   out.number("app_type", e.app_type).result(e.last).number("attempts", e.attempts).took(e.took);
                 },
                 [&](const OpenCall& e) {
                   out.result(e.call);
                   if (e.after_timeout) out.text("after", "timeout");
                   out.took(e.took);
                 },
                 [&](const CloseCall& e) {
                   out.number("result", e.result);
                   if (e.after_timeout) out.text("after", "timeout");
                   out.took(e.took);
                 },
                 [&](const WriteCalls& e) {
                   out.text("command", e.command).result(e.last).number("attempts", e.attempts).took(e.took);
                 },
                 [&](const PollCalls& e) { out.result(e.last).number("polls", e.polls).took(e.took); },
                 [&](const ReadCalls& e) {
                   out.result(e.last);
                   if (e.reply) {
                     out.number("length", static_cast<std::int64_t>(e.reply->size()))
                         .text("reply", cut(*e.reply, trace_reply_bytes));
                   }
                   out.number("buffer", static_cast<std::int64_t>(e.buffer))
                       .number("attempts", e.attempts)
                       .took(e.took);
                 },
                 [&](const ExportWait& e) {
                   out.text("path", path_text(e.path))
                       .number("rows", static_cast<std::int64_t>(e.rows))
                       .number("looks", e.looks)
                       .number("size", static_cast<std::int64_t>(e.size));
                   if (e.error) out.text("error", *e.error);
                   out.took(e.took);
                 },
                 [&](const CaptureWaitPoll& e) {
                   out.number("polls", e.polls)
                       .flag("ready", e.ready)
                       .number("waited_us", std::chrono::duration_cast<std::chrono::microseconds>(e.waited).count());
                 },
             },
             entry);
}

// The start of every line: `t`, `at` and `op`.
std::string line_head(const TraceStamp& stamp, std::string_view op) {
  std::string out = "{\"t\":" + std::to_string(stamp.micros) + ",\"at\":";
  append_escaped(out, stamp.at);
  out += ",\"op\":";
  append_escaped(out, op);
  return out;
}

// A size in the largest unit that divides it: "64 MiB", "4 KiB", "1000 bytes".
std::string size_text(std::uint64_t bytes) {
  if (bytes > 0 && bytes % (1024 * 1024) == 0) return std::to_string(bytes / (1024 * 1024)) + " MiB";
  if (bytes > 0 && bytes % 1024 == 0) return std::to_string(bytes / 1024) + " KiB";
  return std::to_string(bytes) + " bytes";
}

std::string json_string(std::string_view text) {
  std::string out;
  append_escaped(out, text);
  return out;
}

}  // namespace

std::string trace_line(const TraceEntry& entry, const TraceStamp& stamp, std::string_view call) {
  std::string out = line_head(stamp, op_name(entry));
  out += call;
  Members members(out);
  add_members(members, entry);
  out += "}\n";
  return out;
}

std::optional<std::filesystem::path> trace_path(const std::optional<std::string>& option) {
  if (option) return path_from_utf8(*option);
  const auto value = environment_variable("VANTREL_TRACE");
  if (!value || value->empty()) return std::nullopt;
  return path_from_utf8(*value);
}

std::expected<CommandTrace, std::string> CommandTrace::open(const std::filesystem::path& path, Warn warn,
                                                            std::uint64_t limit) {
  const std::string shown = path_text(path);
  auto file = open_regular_file_to_append(path);
  if (!file) {
    return std::unexpected("could not open the trace file " + shown + ": " + file.error().reason + "; tracing is off");
  }
  if (file->size() + stop_line_room > limit) {
    return std::unexpected("the trace file " + shown + " already holds its limit of " + size_text(limit) +
                           "; tracing is off");
  }
  return CommandTrace(path, std::move(*file), std::move(warn), limit);
}

CommandTrace::CommandTrace(std::filesystem::path path, AppendedFile file, Warn warn, std::uint64_t limit)
    : path_(std::move(path)), file_(std::move(file)), warn_(std::move(warn)), limit_(limit), size_(file_->size()) {}

void CommandTrace::serve_call(std::string_view tool, std::string_view id_json, std::string_view client) {
  call_.clear();
  if (tool.empty()) return;
  (call_ += ",\"tool\":") += json_string(tool);
  (call_ += ",\"id\":") += id_json;
  if (!client.empty()) (call_ += ",\"client\":") += json_string(client);
}

void CommandTrace::record(const TraceEntry& entry) {
  if (!file_) return;
  const auto micros =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start_).count();
  const std::string at = utc_time_text(std::chrono::system_clock::now());
  const TraceStamp stamp{micros, at};
  const std::string line = trace_line(entry, stamp, call_);
  if (size_ + line.size() + stop_line_room > limit_) {
    const std::string reason = "the trace file reached its limit of " + size_text(limit_);
    (void)file_->append(line_head(stamp, "stopped") + ",\"reason\":" + json_string(reason) + "}\n");
    stop("the trace file " + path_text(path_) + " reached its limit of " + size_text(limit_) + "; tracing stops");
    return;
  }
  if (auto written = file_->append(line); !written) {
    stop("could not write to the trace file " + path_text(path_) + ": " + written.error() + "; tracing stops");
    return;
  }
  size_ += line.size();
}

void CommandTrace::stop(const std::string& message) {
  file_.reset();
  if (warn_) warn_(message);
}

}  // namespace vantrel
