// A session over the test doubles, for the unit tests of the operations
// that run on one.
#pragma once

#include <cstdint>
#include <utility>

#include "fake_visa.hpp"
#include "session.hpp"

namespace vantrel::testing {

using FakeSession = Session<FakeVisa, FakeClock>;

/// A session open on `visa`, timed by `clock`, recording in `trace` when
/// given; the fakes share their state with the caller's copies.
inline FakeSession fake_session(FakeVisa visa, FakeClock clock = {}, std::uint32_t app_type = 0,
                                CommandTrace* trace = nullptr) {
  return std::move(*FakeSession::open_with(std::move(visa), std::move(clock), app_type, SessionConfig{}, trace));
}

}  // namespace vantrel::testing
