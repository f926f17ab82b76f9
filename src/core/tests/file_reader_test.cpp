// Check the local file reader on real files.
#include "file_reader.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "temp_dir.hpp"

namespace vantrel {
namespace {

// The bytes `files` reads from `offset` into a buffer of `size`, absent when it cannot.
std::optional<std::string> read(const FileReader& files, const std::filesystem::path& path, std::uint64_t offset,
                                std::size_t size) {
  std::string bytes(size, '.');
  const auto got = files.read(path, offset, bytes);
  if (!got) return std::nullopt;
  bytes.resize(*got);
  return bytes;
}

TEST(LocalFiles, GiveSizesAndBytesOrAbsent) {
  auto dir = std::filesystem::temp_directory_path() / ("vantrel-file-reader-test-" + std::to_string(process_id()));
  std::filesystem::create_directories(dir);
  {
    std::ofstream(dir / "good.csv", std::ios::binary) << "a,\xc3\xa4\n";
    std::ofstream(dir / "bad.csv", std::ios::binary) << "a\xff";
  }
  const FileReader files = local_files();
  EXPECT_EQ(files.size(dir / "good.csv"), 5u);
  EXPECT_EQ(read(files, dir / "good.csv", 0, 16), "a,\xc3\xa4\n");
  EXPECT_EQ(read(files, dir / "good.csv", 2, 2), "\xc3\xa4");
  EXPECT_EQ(read(files, dir / "good.csv", 5, 4), "");
  EXPECT_EQ(read(files, dir / "bad.csv", 1, 1), "\xff");
  EXPECT_EQ(files.size(dir / "missing.csv"), std::nullopt);
  EXPECT_EQ(read(files, dir / "missing.csv", 0, 4), std::nullopt);
  EXPECT_EQ(files.size(dir), std::nullopt);
  EXPECT_EQ(read(files, dir, 0, 4), std::nullopt);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace vantrel
