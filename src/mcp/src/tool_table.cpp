// The table of tools: the list made once, the names indexed.
#include "tool_table.hpp"

#include <utility>

namespace vantrel {

std::expected<ToolTable, std::string> ToolTable::make(std::vector<ToolEntry> tools) {
  ToolTable table;
  Json list = Json::array();
  for (std::size_t i = 0; i < tools.size(); ++i) {
    if (!table.by_name_.emplace(tools[i].name, i).second) {
      return std::unexpected("two tools are named " + std::string(tools[i].name));
    }
    list.push_back(tools[i].listing);
  }
  table.tools_ = std::move(tools);
  table.list_ = {{"tools", std::move(list)}};
  return table;
}

std::vector<std::string_view> ToolTable::names() const {
  std::vector<std::string_view> names;
  names.reserve(tools_.size());
  for (const ToolEntry& tool : tools_) names.push_back(tool.name);
  return names;
}

const ToolEntry* ToolTable::find(std::string_view name) const {
  const auto found = by_name_.find(name);
  return found == by_name_.end() ? nullptr : &tools_[found->second];
}

}  // namespace vantrel
