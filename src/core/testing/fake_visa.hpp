// Test doubles below the session: a scripted fake of the client library and
// a virtual clock whose sleeps advance time instantly. Both keep their state
// behind a shared pointer so a test can inspect it after the session took
// ownership of the fake.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

namespace vantrel::testing {

struct FakeClockState {
  std::chrono::nanoseconds now{0};
  std::vector<std::chrono::nanoseconds> sleeps;
  std::uint64_t spins = 0;
};

class FakeClock {
 public:
  FakeClock() : state(std::make_shared<FakeClockState>()) {}
  std::chrono::nanoseconds elapsed() const { return state->now; }
  void sleep(std::chrono::nanoseconds d) const {
    state->now += d;
    state->sleeps.push_back(d);
  }
  /// Virtual time has no "during": the whole time passes, then the stop is
  /// looked at.
  bool sleep(std::chrono::nanoseconds d, std::stop_token stop) const {
    sleep(d);
    return stop.stop_requested();
  }
  void spin() const { ++state->spins; }

  std::shared_ptr<FakeClockState> state;
};

/// How the fake application answers one command.
struct FakeReply {
  struct None {};           // finished without a reply (result 0)
  struct Fails {            // failed (result 2) with this status code
    std::int32_t code;
  };
  struct Result {           // get_command_result answers this raw value
    std::int32_t value;
  };
  std::variant<None, std::string, Fails, Result> outcome = None{};
  std::uint64_t running_polls = 0;  // get_command_result says 3 this often first

  static FakeReply none() { return {}; }
  static FakeReply text(std::string t) { return {std::move(t)}; }
  static FakeReply fails(std::int32_t code) { return {Fails{code}}; }
  static FakeReply forever() { return {None{}, UINT64_MAX}; }
};

struct FakeVisaState {
  // Failure hooks: return a status code to make the call fail with it, or
  // nothing to let it succeed.
  std::function<std::optional<std::int32_t>(std::int32_t)> on_select = [](std::int32_t) { return std::nullopt; };
  std::function<std::optional<std::int32_t>()> on_open = [] { return std::nullopt; };
  std::function<std::optional<std::int32_t>(const std::string&)> on_write = [](const std::string&) {
    return std::nullopt;
  };
  std::deque<std::int32_t> read_failures;  // each read fails with the front code first

  // Answers, front first, one per written command; when empty, `respond`.
  std::deque<FakeReply> replies;
  std::function<FakeReply(const std::string&)> respond = [](const std::string&) { return FakeReply::none(); };

  // What happened.
  std::vector<std::string> sent;        // commands that were written successfully
  std::vector<std::string> calls;       // every library call, e.g. "select 0", "open", "write *IDN?", "read 4096"
  std::int32_t last_error = 0;
  std::optional<FakeReply> current;     // the command in flight
  std::string pending_reply;            // reply waiting for read
};

class FakeVisa {
 public:
  FakeVisa() : state(std::make_shared<FakeVisaState>()) {}

  std::int32_t select_app_type(std::int32_t code) {
    state->calls.push_back("select " + std::to_string(code));
    return succeed_unless(state->on_select(code));
  }
  std::int32_t open_rm() {
    state->calls.push_back("open");
    return succeed_unless(state->on_open());
  }
  std::int32_t close_rm() {
    state->calls.push_back("close");
    state->current.reset();
    return 1;
  }
  std::int32_t write(const char* command) {
    std::string text(command);
    state->calls.push_back("write " + text);
    if (auto code = state->on_write(text)) return fail(*code);
    state->sent.push_back(text);
    if (!state->replies.empty()) {
      state->current = std::move(state->replies.front());
      state->replies.pop_front();
    } else {
      state->current = state->respond(text);
    }
    return 1;
  }
  std::int32_t get_command_result() {
    state->calls.push_back("result");
    if (!state->current) return fail(4);
    FakeReply& r = *state->current;
    if (r.running_polls > 0) {
      if (r.running_polls != UINT64_MAX) --r.running_polls;
      return 3;
    }
    if (std::holds_alternative<FakeReply::None>(r.outcome)) return 0;
    if (auto* text = std::get_if<std::string>(&r.outcome)) {
      state->pending_reply = *text;
      return 1;
    }
    if (auto* f = std::get_if<FakeReply::Fails>(&r.outcome)) {
      state->last_error = f->code;
      return 2;
    }
    return std::get<FakeReply::Result>(r.outcome).value;
  }
  std::int32_t read(std::span<char> buffer) {
    state->calls.push_back("read " + std::to_string(buffer.size()));
    if (!state->read_failures.empty()) {
      std::int32_t code = state->read_failures.front();
      state->read_failures.pop_front();
      return fail(code);
    }
    const std::string& reply = state->pending_reply;
    if (reply.empty()) return fail(0);
    if (reply.size() > buffer.size()) return fail(9);  // DataBufferTooSmall: the reply stays waiting
    std::memcpy(buffer.data(), reply.data(), reply.size());
    return static_cast<std::int32_t>(reply.size());
  }
  std::int32_t err_code() {
    state->calls.push_back("err");
    return state->last_error;
  }

  std::shared_ptr<FakeVisaState> state;

 private:
  std::int32_t succeed_unless(std::optional<std::int32_t> code) { return code ? fail(*code) : 1; }
  std::int32_t fail(std::int32_t code) {
    state->last_error = code;
    return 0;
  }
};

}  // namespace vantrel::testing
