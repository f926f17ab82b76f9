// Check that a job's own fault is an internal error without a data object.
#include "job_fault.hpp"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

TEST(JobFault, AJobsOwnFaultCarriesNoData) {
  struct Case {
    ToolFailure failure;
    McpError mapped;
  } cases[] = {
      {JobFault{JobFault::Threw{"the job ended by an exception: x"}},
       {-32603, "the command task failed: the job ended by an exception: x", std::nullopt}},
      {JobFault{JobFault::Poisoned{}}, {-32603, "the engine lock was poisoned by an earlier panic", std::nullopt}},
  };
  for (const auto& c : cases) {
    for (bool unsafe_to_repeat : {false, true}) {
      EXPECT_EQ(to_mcp_error(c.failure, unsafe_to_repeat), c.mapped) << c.mapped.message;
      EXPECT_EQ(c.failure.message(), c.mapped.message);
    }
  }
}

}  // namespace
}  // namespace vantrel
