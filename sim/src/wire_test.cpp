// Check that frames survive the trip through the socket however the bytes are split.
#include "wire.hpp"

#include <gtest/gtest.h>

namespace zelkor_sim {
namespace {

TEST(WireTest, EveryMessageComesBackWhole) {
  const Message messages[] = {
      Hello{wire_version, 101, HelloPurpose::Probe},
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
    while (auto m = reader.next()) got.push_back(*m);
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
      {"frame longer than any reply", std::string("\xff\xff\xff\x7f", 4)},
  };
  for (const auto& c : cases) {
    FrameReader reader;
    reader.feed(c.bytes);
    EXPECT_FALSE(reader.next().has_value()) << c.what;
    EXPECT_TRUE(reader.broken()) << c.what;
  }
}

}  // namespace
}  // namespace zelkor_sim
