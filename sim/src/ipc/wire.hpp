// The frames that travel between libVantrel64.so and zelkor-sim over their socket.
//
// Every frame is a 4-byte little-endian payload length followed by the payload, whose
// first byte names the message. The client opens with a Hello and the application
// answers with a HelloReply; after that each Command gets exactly one Reply.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace zelkor_sim {

inline constexpr std::uint8_t wire_version = 1;
// Replies up to the client's largest buffer (64 MiB) must fit, with room for the header.
inline constexpr std::size_t max_frame_payload = (std::size_t{64} << 20) + 64;

// What the application takes. A program holds one connection; this leaves room for many side by
// side. One more is answered FailedToConnect in place of its greeting and closed.
inline constexpr std::size_t max_connections = 64;

// The longest real command is a path or a search value, far shorter than this. A longer one is
// answered InputCommandFormatError without being run or held in memory.
inline constexpr std::size_t max_command_length = std::size_t{4} << 20;

enum class HelloPurpose : std::uint8_t { Probe = 0, Open = 1 };

// Sent first on every connection. A probe only asks whether the application is ready
// to be selected; an open asks to become a session of that application type. Over TCP,
// which every local user can reach, it carries the secret the application printed.
struct Hello {
  std::uint8_t version = wire_version;
  std::uint32_t app_type = 0;
  HelloPurpose purpose = HelloPurpose::Open;
  std::string secret;  // empty on a Unix-domain socket
  friend bool operator==(const Hello&, const Hello&) = default;
};

// NoError when accepted; ApplicationNotStarted for another application type,
// DllNotReady while not ready, FailedToConnect for a version it does not speak or a
// secret that is not its own.
struct HelloReply {
  std::int32_t status = 0;
  friend bool operator==(const HelloReply&, const HelloReply&) = default;
};

struct Command {
  std::string text;
  friend bool operator==(const Command&, const Command&) = default;
};

// status 0 with data: finished with a reply; status 0 without: finished, nothing to
// read; any other status: the command failed with it.
struct Reply {
  std::int32_t status = 0;
  std::optional<std::string> data;
  friend bool operator==(const Reply&, const Reply&) = default;
};

using Message = std::variant<Hello, HelloReply, Command, Reply>;

// A frame longer than the reader takes: its payload is passed over as it arrives, never held.
struct OversizedFrame {
  std::uint32_t length = 0;
  friend bool operator==(const OversizedFrame&, const OversizedFrame&) = default;
};

using Frame = std::variant<Message, OversizedFrame>;

/// The frame's message when it is a T, else null.
template <typename T>
T* message_if(Frame& frame) {
  Message* message = std::get_if<Message>(&frame);
  return message != nullptr ? std::get_if<T>(message) : nullptr;
}
template <typename T>
const T* message_if(const Frame& frame) {
  const Message* message = std::get_if<Message>(&frame);
  return message != nullptr ? std::get_if<T>(message) : nullptr;
}

/// The whole frame (length prefix included) of a message.
std::string encode_frame(const Message& message);

/// Collects bytes as they arrive and cuts them into frames, holding at most one frame of up to
/// `max_payload` bytes (plus what one feed brings) at a time.
class FrameReader {
 public:
  FrameReader() = default;
  explicit FrameReader(std::size_t max_payload) : max_payload_(max_payload) {}

  void feed(std::string_view bytes);

  /// The next complete message, an OversizedFrame as soon as a frame's length says it is longer
  /// than `max_payload` (the stream goes on after it), or absent when more bytes are needed. After
  /// a frame that does not decode, `broken` turns true and stays so.
  std::optional<Frame> next();

  bool broken() const { return broken_; }

  /// The bytes held for frames not yet complete.
  std::size_t buffered() const { return buffer_.size() - start_; }

 private:
  std::size_t max_payload_ = max_frame_payload;
  std::string buffer_;
  std::size_t start_ = 0;
  std::uint64_t skipping_ = 0;  // bytes of an oversized frame still to pass over
  bool broken_ = false;
};

}  // namespace zelkor_sim
