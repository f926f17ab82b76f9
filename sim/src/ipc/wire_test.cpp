// Check that frames survive the trip through the socket however the bytes are split.
#include "wire.hpp"

#include <gtest/gtest.h>

namespace zelkor_sim {
namespace {

TEST(WireTest, EveryMessageComesBackWhole) {
  const Message messages[] = {
      Hello{wire_version, 101, HelloPurpose::Probe, ""},
      Hello{wire_version, 0, HelloPurpose::Open, "0123456789abcdef0123456789abcdef"},
      HelloReply{9999},
      Command{"*FILE:LOAD \"C:\\caps\\a b.zcap\""},
      Reply{0, std::string("Zelkor\0,x", 9)},
      Reply{0, std::string()},
      Reply{0, std::nullopt},
      Reply{-1, std::nullopt},
  };
  std::string stream;
  for (const Message& m : messages) stream += encode_frame(m);
  // Byte by byte is the hardest split a socket can give.
  FrameReader reader;
  std::vector<Message> got;
  for (char c : stream) {
    reader.feed(std::string_view(&c, 1));
    while (auto frame = reader.next()) got.push_back(std::get<Message>(*frame));
  }
  ASSERT_FALSE(reader.broken());
  ASSERT_EQ(got.size(), std::size(messages));
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], messages[i]) << "message " << i;
}

TEST(WireTest, GarbageBreaksTheReader) {
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"unknown tag", std::string("\x01\0\0\0X", 5)},
      {"empty payload", std::string("\0\0\0\0", 4)},
      {"short hello", std::string("\x02\0\0\0H\x01", 6)},
      {"reply flag not 0 or 1", std::string("\x06\0\0\0R\0\0\0\0\x07", 10)},
      {"reply without data but with bytes", std::string("\x07\0\0\0R\0\0\0\0\0z", 11)},
  };
  for (const auto& c : cases) {
    FrameReader reader;
    reader.feed(c.bytes);
    EXPECT_FALSE(reader.next().has_value()) << c.what;
    EXPECT_TRUE(reader.broken()) << c.what;
  }
}

TEST(WireTest, AFrameOverTheLimitIsPassedOverWithoutBeingHeld) {
  constexpr std::size_t limit = 16;  // payload bytes: the tag and 15 of text
  const std::string at_limit = encode_frame(Command{std::string(limit - 1, 'a')});
  const std::string over = encode_frame(Command{std::string(limit, 'b')});
  const std::string after = encode_frame(Command{"*IDN?"});
  const std::string stream = at_limit + over + after;
  for (const std::size_t split : {std::size_t{1}, std::size_t{5}, stream.size()}) {
    FrameReader reader(limit);
    std::vector<Frame> got;
    for (std::size_t at = 0; at < stream.size(); at += split) {
      reader.feed(std::string_view(stream).substr(at, split));
      while (auto frame = reader.next()) got.push_back(*frame);
      EXPECT_LT(reader.buffered(), 4 + limit) << "split " << split;
    }
    EXPECT_FALSE(reader.broken()) << "split " << split;
    EXPECT_EQ(got, (std::vector<Frame>{Message{Command{std::string(limit - 1, 'a')}}, OversizedFrame{limit + 1},
                                        Message{Command{"*IDN?"}}}))
        << "split " << split;
  }

  // The longest length a frame can give: none of its bytes are kept.
  FrameReader reader(limit);
  reader.feed(std::string("\xff\xff\xff\xff", 4));
  EXPECT_EQ(reader.next(), Frame{OversizedFrame{0xFFFFFFFF}});
  const std::string chunk(1 << 16, 'z');
  for (int i = 0; i < 256; ++i) {
    reader.feed(chunk);
    ASSERT_FALSE(reader.next().has_value());
    ASSERT_EQ(reader.buffered(), 0u);
  }
}

}  // namespace
}  // namespace zelkor_sim
