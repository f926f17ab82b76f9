// Check that the token file is its first line, read only from a regular file
// of the user's own that no one else may read or change.
#include "token_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace vantrel {
namespace {

TEST(TokenFile, OnlyAPrivateFileOfTheUsersOwnIsRead) {
  char pattern[] = "/tmp/vantrel-token-test-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::filesystem::path directory = pattern;
  const std::filesystem::path file = directory / "token";
  struct Case {
    const char* text;
    mode_t mode;
    const char* token;  // null: refused with `refusal`
    std::string refusal;
  } cases[] = {
      {"s3cret\nsecond line\n", 0600, "s3cret", ""},
      {"s3cret\r\n", 0400, "s3cret\r", ""},
      {"s3cret", 0600, "s3cret", ""},
      {"", 0600, "", ""},
      {"s3cret\n", 0644, nullptr,
       "the token file " + file.string() + " may be read or changed by other users (mode 0644); make it private "
                                           "with chmod 600 " + file.string()},
      {"s3cret\n", 0640, nullptr,
       "the token file " + file.string() + " may be read or changed by other users (mode 0640); make it private "
                                           "with chmod 600 " + file.string()},
      {"s3cret\n", 0602, nullptr,
       "the token file " + file.string() + " may be read or changed by other users (mode 0602); make it private "
                                           "with chmod 600 " + file.string()},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(file);
    std::ofstream(file) << c.text;
    ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
    const auto token = read_token_file(file);
    if (c.token) {
      ASSERT_TRUE(token) << token.error();
      EXPECT_EQ(*token, c.token);
    } else {
      ASSERT_FALSE(token) << c.text;
      EXPECT_EQ(token.error(), c.refusal);
    }
  }
  EXPECT_EQ(read_token_file(directory).error(), "the token file " + directory.string() + " is not a regular file");
  EXPECT_EQ(read_token_file(directory / "missing").error(),
            "cannot open the token file " + (directory / "missing").string() + ": No such file or directory");
  std::filesystem::remove_all(directory);
}

}  // namespace
}  // namespace vantrel
