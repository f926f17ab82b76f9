// The socket frames as both sides read them, any bytes split anywhere: the application's reader
// (commands up to its cap), the client library's (replies up to 64 MiB) and one with a small
// limit, so that frames over it come often. However the bytes arrive the same frames come out;
// each message re-encodes to the very bytes it came from; a frame over the limit is passed over
// without being held; a broken reader stays broken.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "fuzz_input.hpp"
#include "require.hpp"
#include "wire.hpp"

namespace zelkor_sim {
namespace {

using vantrel::FuzzInput;
using vantrel::require;

struct Read {
  std::vector<Frame> frames;
  bool broken = false;
};

Read read_in_pieces(std::size_t limit, std::string_view stream, const std::array<std::size_t, 4>& pieces) {
  FrameReader reader(limit);
  Read read;
  for (std::size_t at = 0, i = 0; at < stream.size(); ++i) {
    const std::string_view piece = stream.substr(at, pieces[i % pieces.size()]);
    at += piece.size();
    reader.feed(piece);
    while (auto frame = reader.next()) read.frames.push_back(std::move(*frame));
    require(reader.broken() || reader.buffered() < 4 + limit, "a reader holds less than one frame of its limit");
  }
  read.broken = reader.broken();
  if (read.broken) {
    reader.feed(encode_frame(Command{"*IDN?"}));
    require(!reader.next() && reader.broken(), "a broken reader stays broken");
  }
  return read;
}

std::uint32_t length_at(std::string_view stream, std::size_t at) {
  std::uint32_t length = 0;
  for (int i = 3; i >= 0; --i) length = length << 8 | static_cast<unsigned char>(stream[at + static_cast<std::size_t>(i)]);
  return length;
}

void check(FuzzInput& input) {
  const std::uint8_t kind = input.ConsumeIntegral<std::uint8_t>();
  const std::size_t limit = kind % 3 == 0 ? 1 + max_command_length
                            : kind % 3 == 1 ? max_frame_payload
                                            : kind / 3 % 64;
  std::array<std::size_t, 4> pieces{};
  for (std::size_t& piece : pieces) piece = 1 + input.ConsumeIntegral<std::uint8_t>() % 64;
  const std::string stream = input.ConsumeRemainingBytesAsString();

  const Read whole = read_in_pieces(limit, stream, {stream.size() + 1, 1, 1, 1});
  const Read pieced = read_in_pieces(limit, stream, pieces);
  require(whole.frames == pieced.frames && whole.broken == pieced.broken,
          "the same frames come out however the bytes arrive");

  std::size_t at = 0;
  for (const Frame& frame : whole.frames) {
    require(stream.size() - at >= 4, "a frame comes from bytes that arrived");
    if (const auto* oversized = std::get_if<OversizedFrame>(&frame)) {
      require(oversized->length > limit && oversized->length == length_at(stream, at),
              "only a frame over the limit is passed over");
      at += 4 + static_cast<std::size_t>(oversized->length);
      continue;
    }
    const std::string encoded = encode_frame(std::get<Message>(frame));
    require(stream.substr(at, encoded.size()) == encoded, "a message re-encodes to the bytes it came from");
    at += encoded.size();
  }
  if (at >= stream.size()) return;
  // What is left is the one frame that did not decode, or the start of one still to come.
  const std::size_t left = stream.size() - at;
  if (whole.broken) {
    require(left >= 4 && length_at(stream, at) <= limit && left - 4 >= length_at(stream, at),
            "a reader breaks only on a whole frame within its limit");
  } else {
    require(left < 4 || (length_at(stream, at) <= limit && left - 4 < length_at(stream, at)),
            "a reader waits only for the rest of a frame");
  }
}

}  // namespace
}  // namespace zelkor_sim

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vantrel::FuzzInput input(data, size);
  zelkor_sim::check(input);
  return 0;
}
