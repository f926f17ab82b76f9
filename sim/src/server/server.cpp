// The connection threads of zelkor-sim.
#include "server.hpp"

#include "address.hpp"
#include "status_codes.hpp"
#include "wire.hpp"

#include <array>
#include <chrono>
#include <string>
#include <vector>

namespace zelkor_sim {

std::string command_log_line(std::string_view command, const Outcome& outcome) {
  std::string line;
  for (const char c : command) {
    switch (c) {
      case '\\':
        line += "\\\\";
        break;
      case '\t':
        line += "\\t";
        break;
      case '\n':
        line += "\\n";
        break;
      case '\r':
        line += "\\r";
        break;
      default:
        line += c;
    }
  }
  switch (outcome.delivery) {
    case Delivery::Drop:
      return line + "\tdropped";
    case Delivery::Hang:
      return line + "\thung";
    case Delivery::Answer:
      break;
  }
  line += "\t" + std::to_string(outcome.reply.status) + "\t";
  return line + (outcome.reply.data ? std::to_string(outcome.reply.data->size()) : "-");
}

void Server::run(const Socket& listener, Socket::Handle stop_handle) {
  const std::array<Socket::Handle, 2> handles{listener.handle(), stop_handle};
  for (;;) {
    const auto ready = wait_readable(handles, std::chrono::milliseconds(-1));
    if (ready == 1) break;
    if (ready != 0) continue;
    auto socket = accept_connection(listener);
    if (!socket) continue;
    reap_finished();
    if (connections_.size() >= max_connections) {
      refuse(*socket);
      continue;
    }
    Connection& connection = connections_.emplace_back();
    connection.socket = std::move(*socket);
    connection.thread = std::thread([this, &connection] {
      serve(connection);
      connection.done = true;
    });
  }
  for (Connection& connection : connections_) shut_down(connection.socket);
  for (Connection& connection : connections_) connection.thread.join();
  connections_.clear();
}

void Server::reap_finished() {
  for (auto it = connections_.begin(); it != connections_.end();) {
    if (it->done) {
      it->thread.join();
      it = connections_.erase(it);
    } else {
      ++it;
    }
  }
}

void Server::refuse(const Socket& socket) {
  // Answered before its hello is read: the client takes the answer in whatever became of the hello.
  log_("refused a connection: " + std::to_string(max_connections) + " are open");
  send_all(socket, encode_frame(HelloReply{status::FailedToConnect}));
}

void Server::serve(Connection& connection) {
  const Socket& socket = connection.socket;
  FrameReader reader(1 + max_command_length);  // the tag byte and the text
  std::vector<char> buffer(64 * 1024);
  bool greeted = false;
  for (;;) {
    const Received got = receive(socket, buffer, true);
    if (got.status != ReceiveStatus::Data) break;
    reader.feed(std::string_view(buffer.data(), got.size));
    while (auto frame = reader.next()) {
      if (!greeted) {
        const auto* hello = message_if<Hello>(*frame);
        if (hello == nullptr) {
          shut_down(socket);
          return;
        }
        if (!same_secret(hello->secret, secret_)) {
          log_("refused a connection: its hello does not carry the secret");
          send_all(socket, encode_frame(HelloReply{status::FailedToConnect}));
          shut_down(socket);
          return;
        }
        const std::int32_t status = application_.greet(*hello, SimClock::now());
        if (!send_all(socket, encode_frame(HelloReply{status})) || status != status::NoError ||
            hello->purpose == HelloPurpose::Probe) {
          shut_down(socket);
          return;
        }
        greeted = true;
        continue;
      }
      // A command too long to take is answered, not run; the connection goes on after it.
      const auto* command = message_if<Command>(*frame);
      const bool answered =
          std::holds_alternative<OversizedFrame>(*frame)
              ? send_all(socket, encode_frame(Reply{status::InputCommandFormatError, std::nullopt}))
              : command != nullptr && handle(socket, command->text);
      if (!answered) {
        shut_down(socket);
        return;
      }
    }
    if (reader.broken()) break;
  }
  shut_down(socket);
}

bool Server::handle(const Socket& socket, const std::string& command) {
  const std::array<Socket::Handle, 1> client{socket.handle()};
  std::unique_lock lock(command_mutex_);
  Outcome outcome = application_.execute(command, SimClock::now());
  if (!outcome.note.empty()) log_(outcome.note);
  if (command_log_) command_log_(command_log_line(command, outcome));
  switch (outcome.delivery) {
    case Delivery::Drop:
      return false;
    case Delivery::Hang:
      // A client never writes while its command runs, so anything readable means it has
      // gone (or we are shutting down): only then does the hung command end.
      wait_readable(client, std::chrono::milliseconds(-1));
      return false;
    case Delivery::Answer:
      break;
  }
  if (outcome.delay.count() > 0 && wait_readable(client, outcome.delay)) return false;
  lock.unlock();
  const std::string frame = encode_frame(outcome.reply);
  if (outcome.stall.count() > 0) {
    // Its first byte now and the rest after the pause: the client library,
    // which reads a reply whole once it has begun, waits inside its call.
    if (!send_all(socket, std::string_view(frame).substr(0, 1))) return false;
    if (wait_readable(client, outcome.stall)) return false;
    return send_all(socket, std::string_view(frame).substr(1));
  }
  return send_all(socket, frame);
}

}  // namespace zelkor_sim
