// The HTTP server behind serve_http, on Boost.Asio and Boost.Beast: the only
// unit that includes them (their headers take long to compile). Beast reads
// each request within its limits; the answers are written as text.
#include "http_transport.hpp"

// Beast's string_view is the standard one, which the rest of the program speaks.
#define BOOST_BEAST_USE_STD_STRING_VIEW

#include <boost/asio/defer.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>

#include <atomic>
#include <cstdio>
#include <deque>
#include <exception>
#include <memory>
#include <string_view>
#include <thread>
#include <utility>

#include "listen_socket.hpp"

namespace vantrel {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

// Two threads serve the connections: while one runs the engine's queue, the
// other goes on reading requests and writing answers.
constexpr int io_threads = 2;

/// What every connection shares.
struct Endpoint {
  VantrelMcpServer& server;
  const HttpSettings& settings;
  net::io_context& io;
  ServerLog* log;
  std::atomic<std::size_t> connections{0};
};

/// Where a client connects from, as the log and the trace name it:
/// "127.0.0.1:40312", "[::1]:40312".
std::string peer_text(const tcp::socket& socket) {
  beast::error_code error;
  const tcp::endpoint peer = socket.remote_endpoint(error);
  if (error) return "unknown";
  const std::string address = peer.address().to_string();
  const std::string port = std::to_string(peer.port());
  return peer.address().is_v6() ? "[" + address + "]:" + port : address + ":" + port;
}

std::string reason_phrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 202: return "Accepted";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Content Too Large";
    case 415: return "Unsupported Media Type";
    case 431: return "Request Header Fields Too Large";
    default: return "Service Unavailable";
  }
}

/// A whole response: its status, the extra header lines (each ending in
/// CRLF), and a JSON body, if any.
std::string response_text(int status, std::string_view extra_headers, std::string_view body, bool keep_alive) {
  std::string text = "HTTP/1.1 " + std::to_string(status) + " " + reason_phrase(status) + "\r\n";
  if (!body.empty()) text += "Content-Type: application/json\r\n";
  text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  if (!keep_alive) text += "Connection: close\r\n";
  text += extra_headers;
  text += "\r\n";
  text += body;
  return text;
}

/// A JSON-RPC error without an id, the body of a refusal.
std::string refusal_body(std::int32_t code, std::string_view message) {
  return compact(Json{{"jsonrpc", "2.0"}, {"id", nullptr}, {"error", {{"code", code}, {"message", message}}}});
}

/// One piece of a chunked body.
std::string chunk(std::string_view data) {
  char size[20];
  const int n = std::snprintf(size, sizeof size, "%zx\r\n", data.size());
  std::string text(size, static_cast<std::size_t>(n));
  text += data;
  text += "\r\n";
  return text;
}

std::string event(std::string_view message) { return chunk("event: message\ndata: " + std::string(message) + "\n\n"); }

bool media_type_is(std::string_view value, std::string_view type) {
  const auto end = value.find(';');
  std::string_view essence = value.substr(0, end);
  while (essence.ends_with(' ')) essence.remove_suffix(1);
  while (essence.starts_with(' ')) essence.remove_prefix(1);
  if (essence.size() != type.size()) return false;
  for (std::size_t i = 0; i < type.size(); ++i) {
    const char c = essence[i] >= 'A' && essence[i] <= 'Z' ? static_cast<char>(essence[i] - 'A' + 'a') : essence[i];
    if (c != type[i]) return false;
  }
  return true;
}

/// Whether an Accept header takes an event stream (no header takes anything).
bool accepts_events(std::string_view accept) {
  if (accept.empty()) return true;
  for (std::size_t at = 0; at <= accept.size();) {
    const std::size_t end = std::min(accept.find(',', at), accept.size());
    const std::string_view item = accept.substr(at, end - at);
    if (media_type_is(item, "text/event-stream") || media_type_is(item, "*/*") || media_type_is(item, "text/*")) {
      return true;
    }
    at = end + 1;
  }
  return false;
}

bool wants_progress(const Message& message) {
  const auto meta = message.params.find("_meta");
  if (meta == message.params.end() || !meta->is_object()) return false;
  const auto token = meta->find("progressToken");
  return token != meta->end() && (token->is_string() || token->is_number_integer());
}

template <std::size_t N>
bool speaks(const std::string_view (&revisions)[N], std::string_view revision) {
  for (const std::string_view known : revisions) {
    if (known == revision) return true;
  }
  return false;
}

/// Why a request was answered with the status of `kind`, for the log.
std::string_view refusal_reason(Response kind) {
  switch (kind) {
    case Response::Answer: break;
    case Response::Malformed: return "it is not a JSON-RPC message";
    case Response::UnknownMethod: return "its method is not one of its protocol revision's";
    case Response::UnsupportedRevision: return "it names a protocol revision the server does not speak";
  }
  return "";
}

int status_of(Response kind) {
  switch (kind) {
    case Response::Answer: return 200;
    case Response::UnknownMethod: return 404;
    case Response::Malformed:
    case Response::UnsupportedRevision: break;
  }
  return 400;
}

class Connection;

/// One request's answer: a JSON body, or with progress an event stream.
class Exchange : public Client {
 public:
  Exchange(std::weak_ptr<Connection> connection, bool streaming, std::string peer)
      : Client(true, std::move(peer)), connection_(std::move(connection)), streaming_(streaming) {}

  void notify(std::string message) override;
  void respond(std::string message, Response kind) override;
  void unanswered() override;

 private:
  std::weak_ptr<Connection> connection_;
  bool streaming_;
};

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(tcp::socket socket, Endpoint& endpoint)
      : stream_(std::move(socket)),
        idle_(stream_.get_executor()),
        endpoint_(endpoint),
        peer_(peer_text(stream_.socket())) {
    ++endpoint_.connections;
    if (endpoint_.log) endpoint_.log->http_connected(peer_);
  }
  ~Connection() {
    --endpoint_.connections;
    if (endpoint_.log) endpoint_.log->http_disconnected(peer_);
  }

  void start() { read_request(); }

  /// Says no at once and closes: the server has too many connections.
  void refuse_busy() {
    refuse(503, "Retry-After: 1\r\n", rpc_code::internal_error,
           "too many connections at once (" + std::to_string(max_connections) + "); retry shortly");
  }

  /// From the exchange, on any thread: the connection's part is done on its strand.
  void send_event(std::string message) {
    net::post(stream_.get_executor(), [self = shared_from_this(), message = std::move(message)]() mutable {
      if (self->answering_) self->write(event(message));
    });
  }

  /// The response, or for a batch without one, 202 with no body.
  void send_response(std::optional<std::string> message, Response kind, bool streaming) {
    net::post(stream_.get_executor(), [self = shared_from_this(), message = std::move(message), kind, streaming] {
      if (!self->answering_) return;
      if (streaming) {
        self->write((message ? event(*message) : std::string()) + chunk(""));
      } else if (message) {
        self->write(response_text(status_of(kind), "", *message, self->keep_alive_));
        if (kind != Response::Answer) self->log_refusal(status_of(kind), refusal_reason(kind));
      } else {
        self->write(response_text(202, "", "", self->keep_alive_));
      }
      self->answering_ = false;
      self->answered_ = true;
    });
  }

 private:
  void read_request() {
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(max_header_bytes));
    parser_->body_limit(max_message_bytes);
    stream_.expires_after(endpoint_.settings.idle_timeout);
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code error, std::size_t) { self->on_request(error); });
  }

  void on_request(beast::error_code error) {
    if (error == http::error::header_limit) {
      return refuse(431, "", rpc_code::invalid_request,
                    "request headers too large: more than " + std::to_string(max_header_bytes) + " bytes");
    }
    if (error == http::error::body_limit) {
      return refuse(413, "", rpc_code::invalid_request,
                    "request too large: more than " + std::to_string(max_message_bytes) + " bytes");
    }
    // A request that is not HTTP is answered; a client gone, or silent past
    // the idle limit, is not.
    if (error && error != http::error::end_of_stream &&
        error.category() == beast::error_code(http::error::header_limit).category()) {
      return refuse(400, "", rpc_code::invalid_request, "bad request: " + error.message());
    }
    if (error) return close();
    stream_.expires_never();
    handle(parser_->release());
  }

  void handle(http::request<http::string_body> request) {
    const HttpSettings& settings = endpoint_.settings;
    // Against DNS rebinding, before anything else: a page of another site
    // that reaches this port names that site as Host and as Origin.
    if (!host_allowed(request[http::field::host], settings.listen.host)) {
      return refuse(403, "", rpc_code::invalid_request,
                    "forbidden: the Host header names another server than this one");
    }
    if (const auto origin = request.find(http::field::origin);
        origin != request.end() && !origin_allowed(origin->value(), settings.allowed_origins)) {
      return refuse(403, "", rpc_code::invalid_request,
                    "forbidden: requests from that origin are not allowed (see --allow-origin)");
    }
    if (settings.token) {
      const auto authorization = request.find(http::field::authorization);
      const std::optional<std::string_view> given =
          authorization == request.end() ? std::nullopt : std::optional<std::string_view>(authorization->value());
      if (!bearer_accepted(given, *settings.token)) {
        return refuse(401, "WWW-Authenticate: Bearer\r\n", rpc_code::invalid_request,
                      "unauthorized: send the server's token as Authorization: Bearer TOKEN");
      }
    }
    const std::string_view target = request.target();
    if (target.substr(0, target.find('?')) != "/mcp") {
      return refuse(404, "", rpc_code::invalid_request, "not found: the MCP endpoint is /mcp");
    }
    if (request.method() != http::verb::post) {
      return refuse(405, "Allow: POST\r\n", rpc_code::invalid_request,
                    "method not allowed: the MCP endpoint takes POST only");
    }
    if (!media_type_is(request[http::field::content_type], "application/json")) {
      return refuse(415, "", rpc_code::invalid_request,
                    "unsupported media type: a request's body must be application/json");
    }
    keep_alive_ = request.keep_alive();
    Read read = read_message(request.body());
    if (read.refusal) {
      log_refusal(400, read.refusal->reason);
      return finish(response_text(400, "", read.refusal->response, keep_alive_));
    }
    if (auto refusal = refused_headers(request, read.message)) return finish(std::move(*refusal));
    if (!read.batch && (!read.message || !read.message->id)) {
      // A notification, or a response of the client's: accepted, nothing to answer.
      if (read.message) {
        auto client = std::make_shared<Exchange>(weak_from_this(), false, peer_);
        (void)endpoint_.server.dispatch(client, std::move(*read.message));
      }
      return finish(response_text(202, "", "", keep_alive_));
    }
    // Streamed only once it is sure to be a call: a refusal has a status of
    // its own. A batch is answered as one JSON array.
    const bool streaming = read.message && read.message->method == "tools/call" && wants_progress(*read.message) &&
                           (!read.message->revision || speaks(modern_revisions, *read.message->revision)) &&
                           accepts_events(request[http::field::accept]);
    exchange_ = std::make_shared<Exchange>(weak_from_this(), streaming, peer_);
    // Taken for 2025-03-26 when the header is absent, as refused_headers does.
    const auto version = request.find("MCP-Protocol-Version");
    exchange_->legacy_revision = version == request.end() ? std::string(batch_revision) : std::string(version->value());
    answering_ = true;
    answered_ = false;
    if (streaming) {
      write(
          "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-cache\r\nX-Accel-Buffering: "
          "no\r\nTransfer-Encoding: chunked\r\n" +
          std::string(keep_alive_ ? "" : "Connection: close\r\n") + "\r\n");
    }
    watch();
    bool run_engine = false;
    try {
      run_engine = read.batch ? endpoint_.server.dispatch_batch(exchange_, std::move(*read.batch))
                              : endpoint_.server.dispatch(exchange_, std::move(*read.message));
    } catch (const std::exception& e) {
      exchange_->respond(VantrelMcpServer::internal_error(e.what()), Response::Answer);
    }
    // Run once this handler has left the connection's strand, on this
    // thread: the other goes on serving the connections meanwhile.
    if (run_engine) net::defer(endpoint_.io, [&server = endpoint_.server] { server.queue().run_queued(); });
  }

  /// The answer to a request whose headers the server cannot take, or
  /// nothing. A stateless revision's request mirrors its revision, method
  /// and tool in headers, which must agree with its body; a request of the
  /// initialize era may name one of its revisions, and without the header is
  /// taken for 2025-03-26.
  std::optional<std::string> refused_headers(const http::request<http::string_body>& request,
                                             const std::optional<Message>& message) const {
    const auto header = [&](std::string_view name) -> std::optional<std::string_view> {
      const auto found = request.find(name);
      return found == request.end() ? std::nullopt : std::optional<std::string_view>(found->value());
    };
    const auto version = header("MCP-Protocol-Version");
    if (message && message->id && message->revision) {
      std::optional<std::string_view> name;
      if (const auto tool = message->params.find("name"); tool != message->params.end() && tool->is_string()) {
        name = tool->get_ref<const std::string&>();
      }
      const auto mismatch =
          header_mismatch({version, header("Mcp-Method"), header("Mcp-Name")}, *message->revision, message->method, name);
      if (!mismatch) return std::nullopt;
      // The mismatch quotes the headers: the log says less.
      log_refusal(400, "a header that mirrors its body is missing or disagrees with it");
      return response_text(
          400, "",
          compact(Json{{"jsonrpc", "2.0"}, {"id", *message->id}, {"error", {{"code", rpc_code::header_mismatch}, {"message", *mismatch}}}}),
          keep_alive_);
    }
    if (!version || speaks(supported_revisions, *version)) return std::nullopt;
    log_refusal(400, "it names an MCP-Protocol-Version the server does not speak");
    std::string supported;
    for (const std::string_view revision : supported_revisions) {
      supported += supported.empty() ? "" : ", ";
      supported += revision;
    }
    return response_text(400, "",
                         refusal_body(rpc_code::invalid_request, "unsupported MCP-Protocol-Version " +
                                                                     std::string(*version) + "; this server speaks " +
                                                                     supported + " (and, named in `_meta`, 2026-07-28)"),
                         keep_alive_);
  }

  /// Reads while the answer is under way: the client's end of the stream
  /// closing cancels the call. Bytes that come instead are the client's next
  /// request, kept for when this one is answered.
  void watch() {
    watching_ = true;
    stream_.async_read_some(buffer_.prepare(4096), [self = shared_from_this()](beast::error_code error, std::size_t n) {
      self->watching_ = false;
      self->idle_.cancel();
      if (!error) self->buffer_.commit(n);
      if (self->answering_ && error) {
        self->cancel_calls();
        self->answering_ = false;
        return self->close();
      }
      if (error) return self->close();
      if (!self->answered_ || self->writing_) return;
      if (self->keep_alive_) return self->read_request();
      self->drain();
    });
  }

  /// The client is gone while its request runs: the calls it made are cancelled.
  void cancel_calls() {
    for (const Client::Stopped& call : exchange_->cancel_all()) {
      if (endpoint_.log) endpoint_.log->cancelled(call.key, call.tool, peer_);
    }
  }

  void log_refusal(int status, std::string_view reason) const {
    if (endpoint_.log) endpoint_.log->http_refused(peer_, status, reason);
  }

  void refuse(int status, std::string_view extra_headers, std::int32_t code, const std::string& message) {
    log_refusal(status, message);
    keep_alive_ = false;
    finish(response_text(status, extra_headers, refusal_body(code, message), false));
  }

  /// Writes a whole answer, after which the connection reads its next request.
  void finish(std::string text) {
    answered_ = true;
    write(std::move(text));
  }

  void write(std::string text) {
    out_.push_back(std::move(text));
    if (!writing_) write_next();
  }

  void write_next() {
    writing_ = true;
    // A client that stops reading its answer for the idle limit is gone.
    stream_.expires_after(endpoint_.settings.idle_timeout);
    net::async_write(stream_, net::buffer(out_.front()),
                     [self = shared_from_this()](beast::error_code error, std::size_t) { self->on_written(error); });
  }

  void on_written(beast::error_code error) {
    out_.pop_front();
    if (error) {
      if (answering_) cancel_calls();
      answering_ = false;
      return close();
    }
    if (!out_.empty()) return write_next();
    writing_ = false;
    stream_.expires_never();
    if (!answered_) return;
    if (!keep_alive_) return linger();
    exchange_.reset();
    // The next request: already begun in what the watch read, or to come
    // to the watch's read, within the idle limit as any request.
    if (!watching_) return read_request();
    idle_.expires_after(endpoint_.settings.idle_timeout);
    idle_.async_wait([self = shared_from_this()](beast::error_code error) {
      if (!error && self->watching_) self->close();
    });
  }

  /// Closes after an answer that ends the connection, letting the client
  /// finish sending first: closed with its request unread, the connection
  /// would be reset, and the client see that rather than the answer (a body
  /// too large, say). What comes is read and dropped, for the idle limit at
  /// most.
  void linger() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    buffer_.clear();
    stream_.expires_after(endpoint_.settings.idle_timeout);
    if (!watching_) return drain();
    // The watch's read is still pending (an answer to a request that asked
    // to close): a second read beside it would break the stream, so it
    // drains in its turn, within the idle limit.
    idle_.expires_after(endpoint_.settings.idle_timeout);
    idle_.async_wait([self = shared_from_this()](beast::error_code error) {
      if (!error && self->watching_) self->close();
    });
  }

  void drain() {
    stream_.async_read_some(buffer_.prepare(65536), [self = shared_from_this()](beast::error_code error, std::size_t) {
      if (error) return self->close();
      self->drain();
    });
  }

  void close() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.close();
  }

  beast::tcp_stream stream_;
  // The idle limit between an answer and the next request, which the watch
  // begins to read (the stream's own limit is set when a read begins).
  net::steady_timer idle_;
  Endpoint& endpoint_;
  std::string peer_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::deque<std::string> out_;
  bool writing_ = false;
  bool watching_ = false;
  bool keep_alive_ = true;
  // The request being answered: answering_ until its response is queued,
  // answered_ from then on.
  std::shared_ptr<Exchange> exchange_;
  bool answering_ = false;
  bool answered_ = false;
};

void Exchange::notify(std::string message) {
  if (!streaming_) return;
  if (auto connection = connection_.lock()) connection->send_event(std::move(message));
}

void Exchange::respond(std::string message, Response kind) {
  if (auto connection = connection_.lock()) connection->send_response(std::move(message), kind, streaming_);
}

void Exchange::unanswered() {
  if (auto connection = connection_.lock()) connection->send_response(std::nullopt, Response::Answer, streaming_);
}

void accept(tcp::acceptor& acceptor, net::steady_timer& pause, Endpoint& endpoint) {
  acceptor.async_accept(net::make_strand(endpoint.io), [&acceptor, &pause, &endpoint](beast::error_code error,
                                                                                     tcp::socket socket) {
    if (error) {
      // Out of file handles, say: taken up again a little later, not at once and again and again.
      pause.expires_after(std::chrono::milliseconds(100));
      pause.async_wait([&acceptor, &pause, &endpoint](beast::error_code) { accept(acceptor, pause, endpoint); });
      return;
    }
    const bool full = endpoint.connections.load() >= max_connections;
    auto connection = std::make_shared<Connection>(std::move(socket), endpoint);
    if (full) {
      connection->refuse_busy();
    } else {
      connection->start();
    }
    accept(acceptor, pause, endpoint);
  });
}

}  // namespace

std::expected<void, std::string> serve_http(VantrelMcpServer& server, const HttpSettings& settings, std::ostream& log) {
  net::io_context io(io_threads);
  beast::error_code error;
  const auto address = net::ip::make_address(settings.listen.host, error);
  if (error) return std::unexpected("--http: '" + settings.listen.host + "' is not an IP address");
  tcp::acceptor acceptor(io);
  const tcp::endpoint where(address, settings.listen.port);
  const auto failed = [&](std::string_view what) {
    return std::unexpected("cannot listen on " + endpoint_url(settings.listen.host, settings.listen.port) + ": " +
                           std::string(what) + ": " + error.message());
  };
  if (acceptor.open(where.protocol(), error)) return failed("open");
  prepare_listening_socket(static_cast<std::intptr_t>(acceptor.native_handle()));
  if (acceptor.bind(where, error)) return failed("bind");
  if (acceptor.listen(net::socket_base::max_listen_connections, error)) return failed("listen");
  const tcp::endpoint bound = acceptor.local_endpoint(error);
  if (error) return failed("local address");
  log << "listening on " << endpoint_url(settings.listen.host, bound.port()) << '\n' << std::flush;

  Endpoint endpoint{server, settings, io, server.log()};
  net::steady_timer pause(io);
  accept(acceptor, pause, endpoint);
  std::thread other;
  try {
    other = std::thread([&io] { io.run(); });
  } catch (const std::system_error& e) {
    return std::unexpected("Failed building the Runtime: " + std::string(e.what()));
  }
  io.run();
  other.join();
  return {};
}

}  // namespace vantrel
