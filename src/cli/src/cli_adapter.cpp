// The one instantiation of the command line's adapter (cli_adapter.hpp declares it extern).
#include "cli_adapter.hpp"

#include "adapter_definitions.hpp"

namespace vantrel {

template class VantrelAdapter<DynVisa, SystemClock>;

}  // namespace vantrel
