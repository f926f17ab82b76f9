// A tool's listing, made from its declaration.
#include "tool.hpp"

namespace vantrel {

ToolEntry entry(const Tool& tool) {
  // No tool reaches past the one application, so none is open-world.
  const Json annotations = {{"readOnlyHint", tool.read_only},
                            {"destructiveHint", tool.destructive},
                            {"idempotentHint", tool.idempotent},
                            {"openWorldHint", false}};
  Json listing = {{"name", tool.name},
                  {"title", tool.title},
                  {"description", tool.description},
                  {"annotations", annotations},
                  {"inputSchema", tool.handler.input_schema()},
                  {"outputSchema", tool.handler.output_schema()}};
  return {tool.name, std::move(listing),
          [call = tool.handler.call, unsafe_to_repeat = tool.unsafe_to_repeat](const Json& arguments, ToolCall& context) {
            return call(arguments, context, unsafe_to_repeat);
          }};
}

std::vector<ToolEntry> entries(std::span<const Tool> tools) {
  std::vector<ToolEntry> out;
  out.reserve(tools.size());
  for (const Tool& tool : tools) out.push_back(entry(tool));
  return out;
}

}  // namespace vantrel
