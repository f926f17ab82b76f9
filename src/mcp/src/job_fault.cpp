// The messages of a job's faults, and the error objects of failed calls.
#include "job_fault.hpp"

#include "overload.hpp"

namespace vantrel {

std::string JobFault::message() const {
  return std::visit(Overload{
                        [](const Threw& e) { return "the command task failed: " + e.reason; },
                        [](const Poisoned&) { return std::string("the engine lock was poisoned by an earlier panic"); },
                    },
                    kind);
}

std::string ToolFailure::message() const {
  return std::visit([](const auto& failure) { return failure.message(); }, kind_);
}

McpError to_mcp_error(const ToolFailure& failure, bool unsafe_to_repeat) {
  return std::visit(Overload{
                        [&](const Error& e) { return to_mcp_error(e, unsafe_to_repeat, failure.path_sent()); },
                        [](const JobFault& e) {
                          return McpError{rpc_code::internal_error, e.message(), std::nullopt};
                        },
                    },
                    failure.kind());
}

}  // namespace vantrel
