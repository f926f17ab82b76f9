// Check how the application's address is read, and the comparison of secrets.
#include "address.hpp"

#include <gtest/gtest.h>

namespace zelkor_sim {
namespace {

// Checks the address functions with fixed texts: which kind of address each gives, which are
// refused and how the refusal reads, and when two secrets count as equal. The tables drive one
// loop per test, and each assertion prints the text at hand, so a failure names its case. No
// socket is opened.
TEST(Address, PathsAndTcpAddresses) {
  struct {
    const char* text;
    Address expected;
  } cases[] = {
      {"/run/user/1000/zelkor-sim/sim.sock", std::filesystem::path("/run/user/1000/zelkor-sim/sim.sock")},
      {"sim.sock", std::filesystem::path("sim.sock")},
      {"tcp:127.0.0.1:40123:0f1e2d", TcpAddress{"127.0.0.1", 40123, "0f1e2d"}},
      {"tcp:127.0.0.1:1:a:b", TcpAddress{"127.0.0.1", 1, "a:b"}},
  };
  for (const auto& c : cases) {
    const auto address = parse_address(c.text);
    ASSERT_TRUE(address) << c.text << ": " << address.error();
    EXPECT_EQ(*address, c.expected) << c.text;
  }
  // The highest port a std::uint16_t holds goes out as text and must come back unchanged.
  const TcpAddress tcp{"127.0.0.1", 65535, "s3cret"};
  EXPECT_EQ(parse_address(address_text(tcp)), Address(tcp));
}

TEST(Address, MalformedTcpAddressesAreRefused) {
  // Each text breaks one rule, such as a missing part, an empty host or a port that is out of
  // range or not all digits.
  for (const char* text : {"tcp:", "tcp:127.0.0.1", "tcp:127.0.0.1:80", "tcp:127.0.0.1:80:", "tcp::80:s",
                           "tcp:127.0.0.1:0:s", "tcp:127.0.0.1:65536:s", "tcp:127.0.0.1:+80:s", "tcp:127.0.0.1:8x:s"}) {
    const auto address = parse_address(text);
    ASSERT_FALSE(address) << text;
    EXPECT_EQ(address.error(), std::string("not an address of the form tcp:HOST:PORT:SECRET: ") + text);
  }
}

TEST(Address, SecretsMatchOnlyWhole) {
  EXPECT_TRUE(same_secret("0123abcd", "0123abcd"));
  EXPECT_TRUE(same_secret("", ""));
  for (const char* sent : {"", "0123abc", "0123abcd0", "1123abcd", "0123abce", "0123ABCD"}) {
    EXPECT_FALSE(same_secret(sent, "0123abcd")) << sent;
  }
}

}  // namespace
}  // namespace zelkor_sim
