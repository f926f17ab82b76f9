// The engine adapter over the test doubles, for the unit tests of the
// adapter's operations.
#pragma once

#include <cstdint>
#include <utility>

#include "adapter.hpp"
#include "fake_visa.hpp"
#include "session.hpp"

namespace vantrel::testing {

using FakeAdapter = VantrelAdapter<FakeVisa, FakeClock>;

/// An adapter whose session is open on `visa`, timed by `clock`; the fakes
/// share their state with the caller's copies.
inline FakeAdapter fake_adapter(FakeVisa visa, FakeClock clock = {}, std::uint32_t app_type = 0) {
  auto session = Session<FakeVisa, FakeClock>::open_with(std::move(visa), std::move(clock), app_type, SessionConfig{});
  return FakeAdapter(std::move(*session));
}

}  // namespace vantrel::testing
