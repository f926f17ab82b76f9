// Check full Unicode lower-casing, including the mappings that depend on more than one character.
#include "lowercase.hpp"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

TEST(Lowercase, LowersEveryScript) {
  struct Case {
    std::string_view text;
    std::string_view expected;
  } cases[] = {
      {"5 Sec", "5 sec"},
      {"MS", "ms"},
      {"\u039CS", "\u03BCs"},  // Greek capital mu lowers to the mu the units accept
      {"\u00B5S", "\u00B5s"},  // the micro sign has no upper case and stays
      {"ÅSTRÖM ŁÓDŹ", "åström łódź"},
      {"ДЕЛЬТА", "дельта"},
      {"\u01C5", "\u01C6"},   // title-case digraph
      {"\u0130", "i\u0307"},  // dotted capital I becomes two characters
      {"ΣΑΣ", "σας"},         // a sigma that ends a word is the final sigma
      {"ΑΣ1", "ας1"},
      {"Σ", "σ"},
      {"ΣΑ", "σα"},
      {"ＡＢＣ", "ａｂｃ"},  // full-width letters
      {"\xff"
       "A\xc3",
       "\xff"
       "a\xc3"},  // undecodable bytes stay
  };
  for (const auto& c : cases) EXPECT_EQ(to_lower(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace vantrel
