// Check which known name a mistyped one is taken for.
#include "nearest_name.hpp"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string_view>

namespace vantrel {
namespace {

TEST(NearestName, TakesTheNearestByEditsThenAUniquePrefix) {
  constexpr std::array<std::string_view, 5> known{"filters", "offset", "limit", "source", "timeout_seconds"};
  struct Case {
    std::string_view typed;
    std::optional<std::string_view> nearest;
  } cases[] = {
      {"filter", "filters"},          // a letter dropped
      {"ofsfet", "offset"},           // neighbours swapped
      {"limti", "limit"},
      {"timeout", "timeout_seconds"}, // too far by edits, but begins exactly one
      {"colour", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(nearest_name(c.typed, known), c.nearest) << c.typed;
}

TEST(NearestName, APrefixOfSeveralNamesIsNone) {
  constexpr std::array<std::string_view, 2> known{"export-report", "export-image"};
  EXPECT_EQ(nearest_name("exp", known), std::nullopt);
  EXPECT_EQ(nearest_name("export-imag", known), "export-image");
}

}  // namespace
}  // namespace vantrel
