// How fast a 200 000-row report export, as the simulated application writes
// it, is read (every line split, every row's cells found) and filtered,
// against the floor of a bare line scan over the same bytes: in this process
// after a warm-up, and each in a fresh process of its own, as the CLI reads
// it. Rounds alternate between the floor and what is measured; the ratios of
// the medians are printed at the end.
//   bench_report [rounds]
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "generator.hpp"
#include "report.hpp"
#include "report_format.hpp"
#include "utf8.hpp"

extern char** environ;

namespace vantrel {
namespace {

constexpr std::uint64_t transactions = 199999;  // and the annotation row: 200 000 rows

// The export file's bytes, as the application writes them for a generated
// I2C capture (its last chunk: no unfinished mark).
std::string sample_export() {
  const zelkor_sim::Capture capture =
      zelkor_sim::generate_capture({zelkor_sim::Protocol::I2c, transactions, 1});
  zelkor_sim::ExportShape shape;
  for (std::size_t c = 0; c < capture.report.header.size(); ++c) shape.columns.push_back(c);
  shape.end_row = capture.report.rows.size();
  std::string text = zelkor_sim::header_line(capture.report, shape);
  for (std::size_t row = 0; row < shape.end_row; ++row) zelkor_sim::append_row_line(text, capture, row, shape);
  return text;
}

// The floor: find every line and look at its first byte.
std::size_t line_scan(const std::string& text) {
  std::size_t lines = 0, cells = 0;
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    if (lf == nullptr) lf = end;
    cells += (*p == '=');
    ++lines;
    p = lf + 1;
  }
  return lines + cells;
}

// Every row as the reader hands it over, its cells counted; with a filter,
// the rows it keeps.
struct Visit {
  std::optional<std::size_t> column;
  std::optional<LowerCaseMatcher> matcher;
  std::size_t cells = 0;
  std::size_t kept = 0;
  void header(const std::vector<std::string>&) {}
  void row(Row row) {
    cells += row.size();
    if (matcher && row_matches(row, column, *matcher)) ++kept;
  }
};

std::size_t read_export(const std::string& text, const char* needle = nullptr,
                        std::optional<std::size_t> column = std::nullopt) {
  ExportReader reader;
  Visit visit{column, needle ? std::optional<LowerCaseMatcher>(LowerCaseMatcher(needle)) : std::nullopt};
  const std::size_t used = reader.read_lines(text, visit);
  if (used < text.size()) reader.read_last_line(std::string_view(text).substr(used), visit);
  return visit.cells + visit.kept + reader.unreadable();
}

struct Subject {
  const char* name;
  std::function<std::size_t(const std::string&)> run;
};

const Subject subjects[] = {
    {"scan", line_scan},
    {"parse", [](const std::string& t) { return read_export(t); }},
    {"utf8", [](const std::string& t) { return static_cast<std::size_t>(is_utf8(t)); }},
    {"filter_any_ascii", [](const std::string& t) { return read_export(t, "nak"); }},
    {"filter_column_ascii", [](const std::string& t) { return read_export(t, "READ", 2); }},
    {"filter_any_non_ascii", [](const std::string& t) { return read_export(t, "ÜBER"); }},
};

// How long a run took: on the clock, and on the processor for this thread
// alone, which leaves out the time other programs on a busy machine take it
// away (the longer a run, the more often that happens).
struct Took {
  double wall_ms;
  double cpu_ms;
};

double thread_cpu_ms() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

Took time_once(const Subject& subject, const std::string& text) {
  const auto start = std::chrono::steady_clock::now();
  const double cpu_start = thread_cpu_ms();
  volatile std::size_t sink = subject.run(text);
  (void)sink;
  const double cpu = thread_cpu_ms() - cpu_start;
  return {std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count(), cpu};
}

// The median of one of the two times of `runs`.
double median_of(const std::vector<Took>& runs, double Took::*time) {
  std::vector<double> values;
  for (const Took& run : runs) values.push_back(run.*time);
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One run of `subject` in a fresh copy of this program, which reads the file
// first and prints how long the run took.
Took time_in_fresh_process(const char* subject, const std::filesystem::path& file) {
  int out[2];
  if (::pipe(out) != 0) std::exit(1);
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  ::posix_spawn_file_actions_addclose(&actions, out[0]);
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string mode = "--fresh", name = subject, path = file.string();
  char* argv[] = {self.data(), mode.data(), name.data(), path.data(), nullptr};
  pid_t pid = 0;
  if (::posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, environ) != 0) std::exit(1);
  ::posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  char buffer[128] = {};
  const ssize_t n = ::read(out[0], buffer, sizeof buffer - 1);
  ::close(out[0]);
  ::waitpid(pid, nullptr, 0);
  if (n <= 0) return {0, 0};
  char* cpu = nullptr;
  const double wall = std::strtod(buffer, &cpu);
  return {wall, std::strtod(cpu, nullptr)};
}

int fresh(const char* name, const char* file) {
  const std::string text = read_file(file);
  for (const Subject& subject : subjects) {
    if (std::strcmp(subject.name, name) == 0) {
      const Took took = time_once(subject, text);
      std::printf("%.6f %.6f\n", took.wall_ms, took.cpu_ms);
    }
  }
  return 0;
}

}  // namespace
}  // namespace vantrel

int main(int argc, char** argv) {
  using namespace vantrel;
  if (argc == 4 && std::strcmp(argv[1], "--fresh") == 0) return fresh(argv[2], argv[3]);
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 31;
  const std::string text = sample_export();
  const auto file = std::filesystem::temp_directory_path() / ("bench_report-" + std::to_string(::getpid()) + ".csv");
  std::ofstream(file, std::ios::binary) << text;
  std::printf("export: %zu bytes, %d rounds\n", text.size(), rounds);

  std::vector<std::vector<Took>> warm(std::size(subjects));
  for (const Subject& subject : subjects) (void)time_once(subject, text);
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t s = 0; s < std::size(subjects); ++s) warm[s].push_back(time_once(subjects[s], text));
  }
  std::vector<Took> fresh_scan, fresh_parse;
  for (int round = 0; round < rounds; ++round) {
    fresh_scan.push_back(time_in_fresh_process("scan", file));
    fresh_parse.push_back(time_in_fresh_process("parse", file));
  }
  std::filesystem::remove(file);

  std::printf("%-28s %10s %10s %12s %12s\n", "", "wall ms", "cpu ms", "wall ratio", "cpu ratio");
  const auto line = [](const char* kind, const char* name, const std::vector<Took>& runs,
                       const std::vector<Took>& floor) {
    const double wall = median_of(runs, &Took::wall_ms), cpu = median_of(runs, &Took::cpu_ms);
    std::printf("%-5s %-22s %10.3f %10.3f %11.2fx %11.2fx\n", kind, name, wall, cpu,
                wall / median_of(floor, &Took::wall_ms), cpu / median_of(floor, &Took::cpu_ms));
  };
  for (std::size_t s = 0; s < std::size(subjects); ++s) line("warm", subjects[s].name, warm[s], warm[0]);
  line("fresh", "scan", fresh_scan, fresh_scan);
  line("fresh", "parse", fresh_parse, fresh_scan);
  return 0;
}
