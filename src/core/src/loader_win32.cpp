// The client library's name on Windows: the maker's, as the DLL search finds it.
#include "loader.hpp"

namespace vantrel {

std::filesystem::path default_library_name() { return "Vantrel64.dll"; }

}  // namespace vantrel
