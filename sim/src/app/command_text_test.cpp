// Check how command lines split into header and parameters.
#include "command_text.hpp"

#include <gtest/gtest.h>

namespace zelkor_sim {
namespace {

TEST(CommandTextTest, SplitsHeaderAndParameters) {
  const struct {
    std::string_view line;
    CommandText expected;
  } cases[] = {
      {"*idn?", {"*IDN?", {}}},
      {"  *STB?  \r\n", {"*STB?", {}}},
      {"*FILE:LOAD \"C:\\caps\\my capture.zcap\"", {"*FILE:LOAD", {{"C:\\caps\\my capture.zcap", true}}}},
      {"*LA:DECODEREPORT:SAVE \"r.csv\" -NOTS -usesec",
       {"*LA:DECODEREPORT:SAVE", {{"r.csv", true}, {"-NOTS", false}, {"-usesec", false}}}},
      {"*PX:REPORT:SAVE \"\" -SAVERANGE 0 9 0 3",
       {"*PX:REPORT:SAVE", {{"", true}, {"-SAVERANGE", false}, {"0", false}, {"9", false}, {"0", false}, {"3", false}}}},
  };
  for (const auto& c : cases) {
    const auto got = split_command(c.line);
    ASSERT_TRUE(got.has_value()) << c.line;
    EXPECT_EQ(*got, c.expected) << c.line;
  }
}

TEST(CommandTextTest, RefusesWhatTheParserCannotRead) {
  const std::string_view bad[] = {"", "   ", "*FILE:LOAD \"open", "*FILE:LOAD \"a\"b\"", "*FILE:LOAD \"a\"x"};
  for (const auto line : bad) EXPECT_FALSE(split_command(line).has_value()) << '[' << line << ']';
}

TEST(CommandTextTest, WordsMatchInAnyCaseButNeverQuoted) {
  EXPECT_TRUE(is_word({"-current", false}, "-CURRENT"));
  EXPECT_FALSE(is_word({"-CURRENT", true}, "-CURRENT"));
  EXPECT_FALSE(is_word({"-CURRENTX", false}, "-CURRENT"));
}

}  // namespace
}  // namespace zelkor_sim
