// The client library's name on POSIX: the simulated application's library,
// which the programs' RUNPATH finds beside them.
#include "loader.hpp"

namespace vantrel {

std::filesystem::path default_library_name() { return "libVantrel64.so"; }

}  // namespace vantrel
