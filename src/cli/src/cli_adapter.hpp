// The adapter the command line drives: it owns the loaded library outright.
#pragma once

#include "adapter.hpp"
#include "clock.hpp"
#include "visa.hpp"

namespace vantrel {

using CliAdapter = VantrelAdapter<DynVisa, SystemClock>;

// Instantiated once, in cli_adapter.cpp.
extern template class VantrelAdapter<DynVisa, SystemClock>;

}  // namespace vantrel
