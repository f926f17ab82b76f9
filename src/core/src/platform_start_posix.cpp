// Start-up on POSIX: nothing to do, the loader and the streams already do
// what the programs need.
#include "platform_start.hpp"

namespace vantrel {

void start_platform() {}

}  // namespace vantrel
