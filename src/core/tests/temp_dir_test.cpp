// Tests of the private temporary folder: the process id its name carries,
// and that it is made again when it is not there.
#include "temp_dir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "expected_matchers.hpp"

namespace vantrel {
namespace {

using testing::HasValue;

// Check which names are private folders, and whose.
TEST(PrivateDirOwner, Names) {
  struct {
    const char* name;
    std::optional<std::uint64_t> pid;
  } cases[] = {
      {"vantrel-4242-Ab3xYz", 4242},
      {"vantrel-1-0123456789abcdef", 1},
      {"vantrel-4242", std::nullopt},
      {"vantrel-4242-", std::nullopt},
      {"vantrel--Ab3xYz", std::nullopt},
      {"vantrel-0-Ab3xYz", std::nullopt},
      {"vantrel-042-Ab3xYz", std::nullopt},
      {"vantrel-+42-Ab3xYz", std::nullopt},
      {"vantrel-42a-Ab3xYz", std::nullopt},
      {"vantrel-99999999999999999999-Ab3xYz", std::nullopt},
      {"vantrel-page-42-0.csv", std::nullopt},
      {"vantrel-AbCdEf", std::nullopt},
      {"Vantrel-42-Ab3xYz", std::nullopt},
      {"zelkor-sim-test-42-Ab3xYz", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(private_dir_owner(c.name), c.pid) << c.name;
}

// Check that the folder is the user's alone, named after this process, and
// made again once it was removed.
TEST(PrivateTempDir, MadeAgainWhenGone) {
  auto first = private_temp_dir();
  ASSERT_THAT(first, HasValue());
  EXPECT_EQ(private_dir_owner(first->filename().string()), process_id());
#ifndef _WIN32
  // Windows has no mode bits: a folder in the user's %TEMP% is the user's by the ACL it takes from there.
  EXPECT_EQ(std::filesystem::status(*first).permissions(), std::filesystem::perms::owner_all);
#endif
  std::filesystem::remove_all(*first);

  auto second = private_temp_dir();
  ASSERT_THAT(second, HasValue());
  EXPECT_TRUE(std::filesystem::is_directory(*second)) << second->string();
  EXPECT_EQ(private_dir_owner(second->filename().string()), process_id());
}

}  // namespace
}  // namespace vantrel
