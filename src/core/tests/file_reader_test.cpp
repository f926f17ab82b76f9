// Check the local file readers on real files.
#include "file_reader.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "temp_dir.hpp"

namespace vantrel {
namespace {

// The bytes `file` reads from `offset` into a buffer of `size`, absent when it cannot.
std::optional<std::string> read(const OpenedFile& file, std::uint64_t offset, std::size_t size) {
  std::string bytes(size, '.');
  const auto got = file.read(offset, bytes);
  if (!got) return std::nullopt;
  bytes.resize(*got);
  return bytes;
}

// Check the sizes and bytes that looks give, by path and by name in the
// private folder, and that what is not there is not opened.
TEST(LocalFiles, GiveSizesAndBytesOrAbsent) {
  auto folder = private_temp_dir();
  ASSERT_TRUE(folder);
  const std::filesystem::path dir = (*folder)->path();
  {
    std::ofstream(dir / "good.csv", std::ios::binary) << "a,\xc3\xa4\n";
    std::ofstream(dir / "bad.csv", std::ios::binary) << "a\xff";
  }
  const struct {
    FileReader files;
    std::filesystem::path dir;  // what names are in
  } readers[] = {{local_files(), dir}, {files_in(*folder), {}}};
  for (const auto& [files, in] : readers) {
    const auto good = files.open(in / "good.csv");
    ASSERT_TRUE(good) << in;
    EXPECT_EQ(good->size, 5u);
    EXPECT_EQ(read(*good, 0, 16), "a,\xc3\xa4\n");
    EXPECT_EQ(read(*good, 2, 2), "\xc3\xa4");
    EXPECT_EQ(read(*good, 5, 4), "");
    const auto bad = files.open(in / "bad.csv");
    ASSERT_TRUE(bad) << in;
    EXPECT_EQ(read(*bad, 1, 1), "\xff");
    EXPECT_FALSE(files.open(in / "missing.csv")) << in;
  }
  std::filesystem::remove(dir / "good.csv");
  std::filesystem::remove(dir / "bad.csv");
}

#ifndef _WIN32

// Check that a look reads the file it opened, though another took its name
// since, and that the next look finds the other. (Windows lets no file take
// the name of one that is open.)
TEST(LocalFiles, ALookReadsWhatItOpened) {
  auto folder = private_temp_dir();
  ASSERT_TRUE(folder);
  const std::filesystem::path dir = (*folder)->path();
  std::ofstream(dir / "export.csv", std::ios::binary) << "first\n";
  const FileReader files = files_in(*folder);
  const auto first = files.open("export.csv");
  ASSERT_TRUE(first);
  std::ofstream(dir / "next.csv", std::ios::binary) << "second\n";
  std::filesystem::rename(dir / "next.csv", dir / "export.csv");
  EXPECT_EQ(read(*first, 0, 16), "first\n");
  const auto second = files.open("export.csv");
  ASSERT_TRUE(second);
  EXPECT_EQ(read(*second, 0, 16), "second\n");
  std::filesystem::remove(dir / "export.csv");
}

#endif

}  // namespace
}  // namespace vantrel
