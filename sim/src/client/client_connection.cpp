// libVantrel64's connection to zelkor-sim.
#include "client_connection.hpp"

#include "local_socket.hpp"
#include "status_codes.hpp"

#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <expected>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

namespace zelkor_sim {
namespace {

constexpr std::chrono::milliseconds probe_wait{1000};
constexpr std::chrono::milliseconds greeting_wait{2000};

bool valid_app_type(std::int32_t type) { return (type >= 0 && type <= 4) || type == 100 || type == 101; }

// The application's socket, and the secret its hello must carry.
struct Reached {
  Socket socket;
  std::string secret;
};

// Connects to the application ZELKOR_SIM_SOCKET names, else to the default one; the status
// of what went wrong when it cannot.
std::expected<Reached, std::int32_t> reach_application() {
  const char* from_env = std::getenv("ZELKOR_SIM_SOCKET");
  if (from_env == nullptr || from_env[0] == '\0') {
    auto local = connect_local(std::nullopt);
    if (!local) return std::unexpected(local.error());
    return Reached{std::move(*local), ""};
  }
  const auto address = parse_address(from_env);
  if (!address) return std::unexpected(status::FailedToConnect);
  if (const auto* tcp = std::get_if<TcpAddress>(&*address)) {
    auto connected = connect_tcp(*tcp);
    if (!connected) {
      return std::unexpected(connected.error() == ConnectFailure::NotListening ? status::ApplicationNotStarted
                                                                               : status::FailedToConnect);
    }
    return Reached{std::move(*connected), tcp->secret};
  }
  auto local = connect_local(std::get<std::filesystem::path>(*address));
  if (!local) return std::unexpected(local.error());
  return Reached{std::move(*local), ""};
}

// Connects and greets; the application's answer, or the status of what went wrong.
std::int32_t greet(Socket& socket, Hello hello, std::chrono::milliseconds wait) {
  auto reached = reach_application();
  if (!reached) return reached.error();
  socket = std::move(reached->socket);
  hello.secret = std::move(reached->secret);
  // An application that refuses the connection answers before reading the hello, and may have
  // closed before the hello got there: its answer is read all the same.
  send_all(socket, encode_frame(hello));
  FrameReader reader;
  std::array<char, 64> buffer;
  const auto deadline = std::chrono::steady_clock::now() + wait;
  const std::array<Socket::Handle, 1> handles{socket.handle()};
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !wait_readable(handles, left)) return status::FailedToConnect;
    const Received got = receive(socket, buffer, false);
    if (got.status == ReceiveStatus::Closed) return status::ApplicationNotStarted;
    if (got.status == ReceiveStatus::WouldBlock) continue;
    reader.feed(std::string_view(buffer.data(), got.size));
    if (auto frame = reader.next()) {
      const auto* reply = message_if<HelloReply>(*frame);
      return reply != nullptr ? reply->status : status::FailedToConnect;
    }
    if (reader.broken()) return status::FailedToConnect;
  }
}

}  // namespace

std::int32_t ClientConnection::fail(std::int32_t status) {
  error_ = status;
  return 0;
}

std::int32_t ClientConnection::select_app_type(std::int32_t type) {
  if (!valid_app_type(type)) return fail(status::SelAppTypeInvalid);
  if (socket_.valid()) return fail(status::SelAppAfterVmOpened);
  // Ask a running application whether it is ready to be selected. Nobody listening is not
  // a failure here: opening reports it.
  Socket probe;
  const std::int32_t answer = greet(probe, Hello{wire_version, static_cast<std::uint32_t>(type), HelloPurpose::Probe, ""},
                                    probe_wait);
  if (answer == status::DllNotReady) return fail(status::DllNotReady);
  app_type_ = static_cast<std::uint32_t>(type);
  return 1;
}

std::int32_t ClientConnection::open() {
  if (socket_.valid()) return fail(status::AlreadyOpen);
  Socket socket;
  const std::int32_t answer =
      greet(socket, Hello{wire_version, app_type_.value_or(0), HelloPurpose::Open, ""}, greeting_wait);
  if (answer != status::NoError) return fail(answer);
  socket_ = std::move(socket);
  reader_ = FrameReader{};
  state_ = State::Idle;
  reply_.clear();
  return 1;
}

std::int32_t ClientConnection::close() {
  const bool was_open = socket_.valid();
  socket_.close();
  state_ = State::Idle;
  reply_.clear();
  return was_open ? 1 : 0;
}

bool ClientConnection::take_in() {
  for (;;) {
    const Received got = receive(socket_, buffer_, false);
    if (got.status == ReceiveStatus::WouldBlock) return true;
    if (got.status == ReceiveStatus::Closed) return false;
    reader_.feed(std::string_view(buffer_.data(), got.size));
  }
}

std::int32_t ClientConnection::write(const char* command) {
  if (command == nullptr) return fail(status::InputNullPointer);
  if (!socket_.valid()) return fail(status::ConnectionNotValid);
  if (state_ == State::Running) return fail(status::PreviousCmdProcessing);
  if (!take_in() || !send_all(socket_, encode_frame(Command{command}))) {
    socket_.close();
    return fail(status::ConnectionNotValid);
  }
  state_ = State::Running;
  reply_.clear();
  return 1;
}

bool ClientConnection::wait_for_more() {
  const Received got = receive(socket_, buffer_, true);
  if (got.status == ReceiveStatus::Closed) return false;
  if (got.status == ReceiveStatus::Data) reader_.feed(std::string_view(buffer_.data(), got.size));
  return true;
}

std::int32_t ClientConnection::command_result() {
  if (state_ == State::Running) {
    bool alive = take_in();
    bool broken = reader_.broken();
    std::optional<Frame> frame = reader_.next();
    // A reply that has begun to arrive is read whole before the call answers,
    // however long the rest takes.
    while (!frame && alive && !reader_.broken() && reader_.buffered() > 0) {
      alive = wait_for_more();
      frame = reader_.next();
    }
    if (frame) {
      if (auto* reply = message_if<Reply>(*frame)) {
        command_status_ = reply->status;
        state_ = reply->status != status::NoError ? State::Failed
                 : reply->data                    ? State::ReplyWaiting
                                                  : State::Finished;
        reply_ = std::move(reply->data).value_or("");
      } else {
        broken = true;
      }
    }
    broken = broken || reader_.broken();
    if (broken || !alive) socket_.close();
    // The connection ended before the answer: the command is lost with it. An answer
    // that arrived just before the end still counts; the next write then fails.
    if (state_ == State::Running && !socket_.valid()) {
      state_ = State::Idle;
      error_ = status::ConnectionNotValid;
      return 2;
    }
  }
  switch (state_) {
    case State::Running: return 3;
    case State::ReplyWaiting: return 1;
    case State::Failed: error_ = command_status_; return 2;
    case State::Finished: return 0;
    case State::Idle: break;
  }
  if (!socket_.valid()) {
    error_ = status::ConnectionNotValid;
    return 2;
  }
  return 0;
}

std::int32_t ClientConnection::read(char* buffer, std::int32_t size) {
  if (buffer == nullptr) return fail(status::InputNullPointer);
  if (state_ == State::Running) return fail(status::PreviousCmdProcessing);
  if (state_ != State::ReplyWaiting) return fail(status::NoReturnData);
  if (reply_.empty()) {
    state_ = State::Finished;
    error_ = status::NoError;
    return 0;
  }
  if (size <= 0 || reply_.size() > static_cast<std::size_t>(size)) return fail(status::DataBufferTooSmall);
  std::memcpy(buffer, reply_.data(), reply_.size());
  state_ = State::Finished;
  const auto length = static_cast<std::int32_t>(reply_.size());
  reply_.clear();
  return length;
}

}  // namespace zelkor_sim
