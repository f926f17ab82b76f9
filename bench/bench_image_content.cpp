// What the inline picture costs export_waveform_image: the image item made
// from a PNG file (read, signature, base64) and written into the response
// line, against the floor of reading the file's bytes alone; at the sizes of
// the simulated application's screenshots of its samples and at the 2 MiB
// limit.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "image_content.hpp"
#include "json_value.hpp"
#include "temp_dir.hpp"

namespace vantrel {
namespace {

// A file of `size` bytes that starts with a PNG signature; random bytes after
// it, as compressed image data is.
std::filesystem::path png_of(std::size_t size) {
  const auto path = std::filesystem::temp_directory_path() /
                    ("vantrel-bench-image-" + std::to_string(process_id()) + "-" + std::to_string(size) + ".png");
  std::string bytes = "\x89PNG\r\n\x1a\n";
  std::mt19937 random(7);
  while (bytes.size() < size) bytes += static_cast<char>(random());
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

void BM_ReadFile(benchmark::State& state) {
  const auto path = png_of(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    std::ifstream file(path, std::ios::binary);
    std::string bytes(static_cast<std::size_t>(state.range(0)), '\0');
    file.read(bytes.data(), state.range(0));
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
  std::filesystem::remove(path);
}

void BM_ImageItemWritten(benchmark::State& state) {
  const auto path = png_of(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto item = image_content(path);
    benchmark::DoNotOptimize(item->dump());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
  std::filesystem::remove(path);
}

// 16981 and 28061 bytes: the screenshots of the I2C and SPI samples.
BENCHMARK(BM_ReadFile)->Arg(16981)->Arg(28061)->Arg(max_inline_image_bytes);
BENCHMARK(BM_ImageItemWritten)->Arg(16981)->Arg(28061)->Arg(max_inline_image_bytes);

}  // namespace
}  // namespace vantrel
