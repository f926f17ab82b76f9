// The engine adapter over the test doubles, for the unit tests of the
// operations run through it.
#pragma once

#include <cstdint>
#include <utility>

#include "adapter.hpp"
#include "adapter_definitions.hpp"
#include "fake_session.hpp"
#include "fake_visa.hpp"
#include "file_reader.hpp"

namespace vantrel::testing {

using FakeAdapter = VantrelAdapter<FakeVisa, FakeClock>;

/// An adapter over fake_session, reading export files with `reader`.
inline FakeAdapter fake_adapter(FakeVisa visa, FakeClock clock = {}, std::uint32_t app_type = 0,
                                FileReader reader = local_files(), CommandTrace* trace = nullptr) {
  return FakeAdapter(fake_session(std::move(visa), std::move(clock), app_type, trace), std::move(reader));
}

}  // namespace vantrel::testing
