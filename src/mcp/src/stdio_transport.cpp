// The stdio transport: lines in, lines out, and the turns at the input.
#include "stdio_transport.hpp"

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace vantrel {
namespace {

/// The client at the other end of the streams: every message a line.
class StdioClient : public Client {
 public:
  explicit StdioClient(std::ostream& out) : Client(false), out_(out) {}

  void notify(std::string message) override { send(std::move(message)); }
  void respond(std::string message, Response) override { send(std::move(message)); }

 private:
  /// Writes one message and its line feed in one piece.
  void send(std::string message) {
    message += '\n';
    std::lock_guard lock(mutex_);
    out_.write(message.data(), static_cast<std::streamsize>(message.size()));
    out_.flush();
  }

  std::ostream& out_;
  std::mutex mutex_;
};

/// The turn at the input, which a session's two threads pass between them.
/// Reading takes no lock: only the thread holding the turn reads, and the
/// turn passes under the mutex.
class Turn {
 public:
  explicit Turn(std::istream& in) : reader(in, max_message_bytes) {}

  /// Waits for the turn; false once the input has ended.
  bool take() {
    std::unique_lock lock(mutex_);
    free_.wait(lock, [&] { return !taken_ || ended_; });
    if (ended_) return false;
    taken_ = true;
    return true;
  }

  /// Gives the turn to the other thread, which reads on while this one runs
  /// the engine's queue.
  void give() {
    {
      std::lock_guard lock(mutex_);
      taken_ = false;
    }
    free_.notify_one();
  }

  /// The input ended: neither thread takes the turn again.
  void end() {
    {
      std::lock_guard lock(mutex_);
      ended_ = true;
    }
    free_.notify_all();
  }

  LineReader reader;
  LineReader::Line line;

 private:
  std::mutex mutex_;
  std::condition_variable free_;
  bool taken_ = false;
  bool ended_ = false;
};

/// What each of the session's two threads does: read while it has the turn,
/// and when it hands a call to an idle engine, give the turn to the other
/// thread before it runs the engine's queue. So reading never waits for a
/// job, however long the client library takes inside one of its calls.
void take_turns(VantrelMcpServer& server, const std::shared_ptr<StdioClient>& shared_client, Turn& turn) {
  StdioClient& client = *shared_client;
  while (turn.take()) {
    for (;;) {
      if (!turn.reader.next(turn.line)) {
        turn.end();
        return;
      }
      const auto refuse = [&](Refusal refusal) {
        client.respond(std::move(refusal.response), Response::Malformed);
        if (ServerLog* log = server.log()) log->refused(refusal.reason);
      };
      bool run_engine = false;
      try {
        if (turn.line.too_long) {
          refuse(too_large_refusal());
        } else if (Read read = read_message(turn.line.text); read.refusal) {
          refuse(std::move(*read.refusal));
        } else if (read.batch) {
          run_engine = server.dispatch_batch(shared_client, std::move(*read.batch));
        } else if (read.message) {
          run_engine = server.dispatch(shared_client, std::move(*read.message));
        }
      } catch (const std::exception& e) {
        client.respond(VantrelMcpServer::internal_error(e.what()), Response::Answer);
      }
      if (run_engine) {
        turn.give();
        server.queue().run_queued();
        break;
      }
    }
  }
}

}  // namespace

bool LineReader::next(Line& line) {
  // Straight from the stream's buffer: get() would build a sentry for each byte.
  std::streambuf& buffer = *in_.rdbuf();
  using Traits = std::istream::traits_type;
  line.text.clear();
  line.too_long = false;
  bool seen = false;
  for (;;) {
    int c;
    try {
      c = buffer.sbumpc();
    } catch (...) {
      failed_ = true;
      in_.setstate(std::ios::badbit);
      return false;
    }
    if (Traits::eq_int_type(c, Traits::eof())) return seen;
    seen = true;
    if (c == '\n') return true;
    if (line.too_long) continue;
    if (line.text.size() >= max_bytes_) {
      line.too_long = true;
      std::string().swap(line.text);
      continue;
    }
    line.text.push_back(static_cast<char>(c));
  }
}

std::expected<void, std::string> serve_stdio(VantrelMcpServer& server, std::istream& in, std::ostream& out) {
  // Reading must not flush `out` behind the jobs' backs.
  in.tie(nullptr);
  const auto client = std::make_shared<StdioClient>(out);
  Turn turn(in);
  std::thread other;
  try {
    other = std::thread([&] { take_turns(server, client, turn); });
  } catch (const std::system_error& e) {
    return std::unexpected("Failed building the Runtime: " + std::string(e.what()));
  }
  take_turns(server, client, turn);
  // Each thread runs the queue to its end before it waits for the turn, so
  // once both are done every call read has ended.
  other.join();
  // Once set up, the session ends normally however its input ends.
  if (client->set_up) return {};
  if (turn.reader.failed()) return std::unexpected(std::string("reading the input failed"));
  return std::unexpected(std::string("the input closed before the session was initialised"));
}

}  // namespace vantrel
