// Encoding and decoding of the socket frames.
#include "wire.hpp"

#include <algorithm>

namespace zelkor_sim {
namespace {

// Turns messages into length-prefixed frames and cuts a byte stream back into messages. payload_of
// and decode_payload mirror each other, so a change to a field's order or size must be made in
// both. A FrameReader is fed whatever arrived, then asked for frames until none comes back; start_
// marks how much of its buffer is consumed, and skipping_ how much of an oversized payload is
// still to come.
enum Tag : char { TagHello = 'H', TagHelloReply = 'h', TagCommand = 'C', TagReply = 'R' };

void put_u32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

std::uint32_t get_u32(std::string_view in) {
  std::uint32_t value = 0;
  // Going through unsigned char keeps a byte such as 0xFF from being sign-extended over the higher
  // bits.
  for (int i = 0; i < 4; ++i) value |= std::uint32_t{static_cast<unsigned char>(in[i])} << (8 * i);
  return value;
}

std::string payload_of(const Message& message) {
  std::string out;
  if (const auto* hello = std::get_if<Hello>(&message)) {
    out.push_back(TagHello);
    out.push_back(static_cast<char>(hello->version));
    put_u32(out, hello->app_type);
    out.push_back(static_cast<char>(hello->purpose));
    out += hello->secret;
  } else if (const auto* hello_reply = std::get_if<HelloReply>(&message)) {
    out.push_back(TagHelloReply);
    put_u32(out, static_cast<std::uint32_t>(hello_reply->status));
  } else if (const auto* command = std::get_if<Command>(&message)) {
    out.push_back(TagCommand);
    out += command->text;
  } else {
    const auto& reply = std::get<Reply>(message);
    out.push_back(TagReply);
    put_u32(out, static_cast<std::uint32_t>(reply.status));
    out.push_back(reply.data ? 1 : 0);
    if (reply.data) out += *reply.data;
  }
  return out;
}

std::optional<Message> decode_payload(std::string_view p) {
  if (p.empty()) return std::nullopt;
  const std::string_view body = p.substr(1);
  switch (p[0]) {
    case TagHello:
      // Six bytes are fixed: one of version, four of application type, one of purpose. What
      // follows is the secret, which may be empty.
      if (body.size() < 6 || static_cast<unsigned char>(body[5]) > 1) return std::nullopt;
      return Hello{static_cast<std::uint8_t>(body[0]), get_u32(body.substr(1)),
                   static_cast<HelloPurpose>(body[5]), std::string(body.substr(6))};
    case TagHelloReply:
      if (body.size() != 4) return std::nullopt;
      return HelloReply{static_cast<std::int32_t>(get_u32(body))};
    case TagCommand:
      return Command{std::string(body)};
    case TagReply: {
      if (body.size() < 5 || static_cast<unsigned char>(body[4]) > 1) return std::nullopt;
      Reply reply{static_cast<std::int32_t>(get_u32(body)), std::nullopt};
      // The flag keeps an empty reply apart from no reply; without data, nothing may follow it.
      if (body[4] == 1) reply.data = std::string(body.substr(5));
      else if (body.size() != 5) return std::nullopt;
      return reply;
    }
    default:
      return std::nullopt;
  }
}

}  // namespace

std::string encode_frame(const Message& message) {
  const std::string payload = payload_of(message);
  std::string frame;
  frame.reserve(4 + payload.size());
  put_u32(frame, static_cast<std::uint32_t>(payload.size()));
  frame += payload;
  return frame;
}

void FrameReader::feed(std::string_view bytes) {
  if (broken_) return;
  const std::size_t passed_over = static_cast<std::size_t>(std::min<std::uint64_t>(skipping_, bytes.size()));
  skipping_ -= passed_over;
  bytes.remove_prefix(passed_over);
  // Drop what has been consumed before growing, so a long session does not accumulate.
  buffer_.erase(0, start_);
  start_ = 0;
  buffer_.append(bytes);
}

std::optional<Frame> FrameReader::next() {
  // While part of an oversized payload is outstanding, the next bytes are not a length and must
  // not be read as one.
  if (broken_ || skipping_ > 0) return std::nullopt;
  const std::string_view pending = std::string_view(buffer_).substr(start_);
  if (pending.size() < 4) return std::nullopt;
  const std::uint32_t length = get_u32(pending);
  std::optional<Frame> frame;
  if (length > max_payload_) {
    // What has arrived of it is passed over now, the rest as it comes.
    const std::size_t here = std::min<std::size_t>(length, pending.size() - 4);
    skipping_ = length - here;
    start_ += 4 + here;
    frame = OversizedFrame{length};
  } else {
    // Nothing is consumed yet, so the next call reads the same length again with more bytes behind
    // it.
    if (pending.size() - 4 < length) return std::nullopt;
    auto message = decode_payload(pending.substr(4, length));
    start_ += 4 + length;
    if (!message) {
      broken_ = true;
      return std::nullopt;
    }
    frame = std::move(*message);
  }
  if (start_ == buffer_.size()) {
    buffer_.clear();
    start_ = 0;
  }
  return frame;
}

}  // namespace zelkor_sim
