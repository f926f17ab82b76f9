// Check that a table of tools lists them in their order, finds each by its
// name, and refuses two of one name.
#include "tool_table.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantrel {
namespace {

ToolEntry named(std::string_view name) { return ToolEntry{.name = name, .listing = {{"name", name}}}; }

TEST(ToolTable, ToolsAreListedInTheirOrderAndFoundByName) {
  auto table = ToolTable::make({named("stop"), named("start"), named("status")});
  ASSERT_TRUE(table) << table.error();
  EXPECT_EQ(table->list().dump(), R"({"tools":[{"name":"stop"},{"name":"start"},{"name":"status"}]})");
  for (std::string_view name : {"stop", "start", "status"}) {
    const ToolEntry* found = table->find(name);
    ASSERT_NE(found, nullptr) << name;
    EXPECT_EQ(found->name, name);
  }
  EXPECT_EQ(table->find("sta"), nullptr);
  EXPECT_EQ(table->find(""), nullptr);
}

TEST(ToolTable, TwoToolsOfOneNameAreRefused) {
  auto table = ToolTable::make({named("open"), named("close"), named("open")});
  ASSERT_FALSE(table);
  EXPECT_EQ(table.error(), "two tools are named open");
}

}  // namespace
}  // namespace vantrel
