// Tests of the private temporary folder: the process id its name carries,
// which temporary folders are safe, that it is made again when it is not
// there, and what its handle keeps from happening to it.
#include "temp_dir.hpp"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <fstream>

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
      {"vantrel-4242-Ab3xYz.stolen", 4242},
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

// Check which temporary folders are safe for this user's files: those of
// this user or root that others may not write to, or only with the sticky
// bit that keeps them from renaming what is not theirs.
TEST(UnsafeTempFolder, OwnerAndWhoMayWrite) {
  constexpr std::uint64_t user = 1000;
  struct {
    FolderAccess access;
    std::optional<std::string> reason;
  } cases[] = {
      {{user, false, false}, std::nullopt},
      {{0, false, false}, std::nullopt},
      {{0, true, true}, std::nullopt},  // /tmp
      {{user, true, true}, std::nullopt},
      {{user, true, false}, "can be written by other users and has no sticky bit"},
      {{0, true, false}, "can be written by other users and has no sticky bit"},
      {{65534, false, false}, "belongs to another user (uid 65534)"},
      {{65534, true, true}, "belongs to another user (uid 65534)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(unsafe_temp_folder(c.access, user), c.reason)
        << "owner " << c.access.owner << ", others may write " << c.access.others_may_write << ", sticky "
        << c.access.sticky;
  }
  EXPECT_EQ(unsafe_temp_folder({0, true, false}, 0), "can be written by other users and has no sticky bit");
}

#ifdef _WIN32

// Check that while the folder is held nobody can rename or remove it, and
// that it serves on.
TEST(PrivateTempDir, HeldFolderCannotBeRenamedOrRemoved) {
  auto held = private_temp_dir();
  ASSERT_THAT(held, HasValue());
  const std::filesystem::path dir = (*held)->path();
  EXPECT_EQ(private_dir_owner(dir.filename().string()), process_id());
  const std::wstring elsewhere = dir.native() + L".stolen";
  EXPECT_FALSE(MoveFileExW(dir.c_str(), elsewhere.c_str(), 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_FALSE(RemoveDirectoryW(dir.c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  auto again = private_temp_dir();
  ASSERT_THAT(again, HasValue());
  EXPECT_EQ(again->get(), held->get());
  EXPECT_TRUE(std::filesystem::is_directory(dir));
}

#else

// Check that the folder is the user's alone, named after this process, and
// made again once it was removed.
TEST(PrivateTempDir, MadeAgainWhenGone) {
  auto first = private_temp_dir();
  ASSERT_THAT(first, HasValue());
  EXPECT_EQ(private_dir_owner((*first)->path().filename().string()), process_id());
  EXPECT_EQ(std::filesystem::status((*first)->path()).permissions(), std::filesystem::perms::owner_all);
  std::filesystem::remove_all((*first)->path());

  auto second = private_temp_dir();
  ASSERT_THAT(second, HasValue());
  EXPECT_TRUE(std::filesystem::is_directory((*second)->path())) << (*second)->path();
  EXPECT_EQ(private_dir_owner((*second)->path().filename().string()), process_id());
}

// Check that a folder renamed away is not used again, but a new one made in
// its place, and that the renamed one is removed with what it holds once
// its last holder lets it go, though its name is not the one it was made
// with.
TEST(PrivateTempDir, RenamedFolderIsReplacedThenRemoved) {
  auto first = private_temp_dir();
  ASSERT_THAT(first, HasValue());
  const std::filesystem::path made = (*first)->path();
  const std::filesystem::path renamed = made.string() + ".stolen";
  std::filesystem::rename(made, renamed);
  std::ofstream(renamed / "vantrel-page-1-0.csv") << "left\n";

  auto second = private_temp_dir();
  ASSERT_THAT(second, HasValue());
  EXPECT_NE((*second)->path(), made);
  EXPECT_TRUE(std::filesystem::is_directory((*second)->path()));
  EXPECT_TRUE(std::filesystem::exists(renamed));
  first->reset();
  EXPECT_FALSE(std::filesystem::exists(renamed));
  EXPECT_TRUE(std::filesystem::is_directory((*second)->path()));
}

#endif

}  // namespace
}  // namespace vantrel
