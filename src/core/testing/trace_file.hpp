// A command trace written to a real file of its own for a test, and its
// lines as tests compare them: without the time stamps no test can know.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "command_trace.hpp"
#include "temp_dir.hpp"

namespace vantrel::testing {

class TraceFile {
 public:
  /// A fresh file in this process's private folder, and the trace open on it.
  explicit TraceFile(std::uint64_t limit = trace_limit) {
    static std::atomic<int> next{0};
    auto made = private_temp_dir();
    EXPECT_TRUE(made) << made.error().message();
    if (!made) return;
    folder_ = *made;
    path = folder_->path() / ("trace-" + std::to_string(next++) + ".jsonl");
    auto opened = CommandTrace::open(
        path, [this](const std::string& message) { warnings.push_back(message); }, limit);
    EXPECT_TRUE(opened) << opened.error();
    if (opened) trace.emplace(std::move(*opened));
  }
  TraceFile(const TraceFile&) = delete;
  TraceFile& operator=(const TraceFile&) = delete;
  /// Closes the trace, then removes its file.
  ~TraceFile() {
    trace.reset();
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
  }

  CommandTrace* get() { return trace ? &*trace : nullptr; }

  /// The lines written so far, "t" and "at" taken out.
  std::vector<std::string> lines() const {
    static const std::regex stamp(R"(^\{"t":\d+,"at":"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z",)");
    std::vector<std::string> out;
    std::ifstream in(path, std::ios::binary);
    for (std::string line; std::getline(in, line);) out.push_back(std::regex_replace(line, stamp, "{"));
    return out;
  }

  std::filesystem::path path;
  std::vector<std::string> warnings;
  std::optional<CommandTrace> trace;

 private:
  std::shared_ptr<const PrivateFolder> folder_;
};

}  // namespace vantrel::testing
