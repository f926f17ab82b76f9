// Check who the HTTP endpoint lets in, rule by rule: the listen address
// given, the Host and Origin a request names, its bearer token, and the
// tokens and addresses refused at start-up.
#include "http_rules.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantrel {
namespace {

TEST(HttpRules, ListenAddresses) {
  struct Case {
    const char* text;
    const char* host;  // null: refused
    std::uint16_t port;
  } cases[] = {
      {"8080", "127.0.0.1", 8080},       {"0", "127.0.0.1", 0},
      {"127.0.0.1:8080", "127.0.0.1", 8080}, {"0.0.0.0:80", "0.0.0.0", 80},
      {"[::1]:8080", "::1", 8080},       {"localhost:9", "127.0.0.1", 9},
      {"65535", "127.0.0.1", 65535},     {"65536", nullptr, 0},
      {"-1", nullptr, 0},                {"", nullptr, 0},
      {":8080", nullptr, 0},             {"::1:8080", nullptr, 0},
      {"[::1]", nullptr, 0},             {"[127.0.0.1]:80", nullptr, 0},
      {"127.0.0.1:", nullptr, 0},        {"80x", nullptr, 0},
  };
  for (const auto& c : cases) {
    const auto address = parse_listen_address(c.text);
    if (!c.host) {
      ASSERT_FALSE(address) << c.text;
      EXPECT_EQ(address.error(), "--http takes [ADDRESS:]PORT, such as 8080, 127.0.0.1:8080 or [::1]:8080, not '" +
                                     std::string(c.text) + "'");
      continue;
    }
    ASSERT_TRUE(address) << c.text << ": " << address.error();
    EXPECT_EQ(address->host, c.host) << c.text;
    EXPECT_EQ(address->port, c.port) << c.text;
  }
}

TEST(HttpRules, HostMustNameTheBoundAddress) {
  struct Case {
    const char* host_header;
    const char* bound;
    bool allowed;
  } cases[] = {
      {"127.0.0.1:8080", "127.0.0.1", true},
      {"127.0.0.1", "127.0.0.1", true},
      {"localhost:1234", "127.0.0.1", true},  // an SSH tunnel's own port
      {"LOCALHOST", "127.0.0.1", true},
      {"[::1]:8080", "127.0.0.1", true},
      {"127.0.0.2:8080", "127.0.0.1", true},
      {"evil.example.com:8080", "127.0.0.1", false},
      {"127.0.0.1.evil.example.com", "127.0.0.1", false},
      {"", "127.0.0.1", false},
      {"[::1", "::1", false},
      {"[::1]:8080", "::1", true},
      {"192.168.1.5:8080", "192.168.1.5", true},
      {"localhost:8080", "192.168.1.5", false},
      {"bench.lab:8080", "192.168.1.5", false},
      {"bench.lab:8080", "0.0.0.0", true},
  };
  for (const auto& c : cases) EXPECT_EQ(host_allowed(c.host_header, c.bound), c.allowed) << c.host_header << " / " << c.bound;
}

TEST(HttpRules, OriginMustBeLoopbackOrAllowed) {
  const std::vector<std::string> allowed = {"https://agent.example.com"};
  struct Case {
    const char* origin;
    bool allowed;
  } cases[] = {
      {"http://localhost", true},           {"http://localhost:3000", true},
      {"https://127.0.0.1:8443", true},     {"http://[::1]:80", true},
      {"HTTP://LOCALHOST", true},           {"https://agent.example.com", true},
      {"https://AGENT.example.com", true},  {"https://agent.example.com:444", false},
      {"http://evil.example.com", false},   {"http://localhost.evil.example.com", false},
      {"null", false},                      {"file://", false},
      {"http://127.0.0.1@evil.com", false},
  };
  for (const auto& c : cases) EXPECT_EQ(origin_allowed(c.origin, allowed), c.allowed) << c.origin;
}

TEST(HttpRules, BearerTokens) {
  struct Case {
    std::optional<std::string_view> authorization;
    bool accepted;
  } cases[] = {
      {"Bearer s3cret-Token", true},  {"bearer s3cret-Token", true}, {"Bearer  s3cret-Token ", true},
      {"Bearer s3cret-token", false}, {"Bearer s3cret-Token2", false}, {"Bearer s3cret", false},
      {"Basic s3cret-Token", false},  {"s3cret-Token", false},        {"Bearer ", false},
      {std::nullopt, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(bearer_accepted(c.authorization, "s3cret-Token"), c.accepted) << c.authorization.value_or("(none)");
  }
  EXPECT_TRUE(same_secret("", ""));
  EXPECT_FALSE(same_secret("a", ""));
  EXPECT_FALSE(same_secret("", "a"));
  EXPECT_FALSE(same_secret(std::string("a\0", 2), "a"));
}

TEST(HttpRules, AStatelessRequestsHeadersMustAgreeWithItsBody) {
  const MirroredHeaders right{"2026-07-28", "tools/call", "list_devices"};
  struct Case {
    MirroredHeaders headers;
    const char* method;
    std::optional<std::string_view> name;
    const char* mismatch;  // null: they agree
  } cases[] = {
      {right, "tools/call", "list_devices", nullptr},
      {{"2026-07-28", "tools/call", "=?base64?bGlzdF9kZXZpY2Vz?="}, "tools/call", "list_devices", nullptr},
      {{"2026-07-28", "tools/list", std::nullopt}, "tools/list", std::nullopt, nullptr},
      {{std::nullopt, "tools/call", "list_devices"}, "tools/call", "list_devices",
       "Header mismatch: the MCP-Protocol-Version header is missing"},
      {{"2025-11-25", "tools/call", "list_devices"}, "tools/call", "list_devices",
       "Header mismatch: MCP-Protocol-Version header value '2025-11-25' does not match body value '2026-07-28'"},
      {{"2026-07-28", std::nullopt, "list_devices"}, "tools/call", "list_devices",
       "Header mismatch: the Mcp-Method header is missing"},
      {{"2026-07-28", "tools/list", "list_devices"}, "tools/call", "list_devices",
       "Header mismatch: Mcp-Method header value 'tools/list' does not match body value 'tools/call'"},
      {{"2026-07-28", "tools/call", std::nullopt}, "tools/call", "list_devices",
       "Header mismatch: the Mcp-Name header is missing"},
      {{"2026-07-28", "tools/call", "open_capture"}, "tools/call", "list_devices",
       "Header mismatch: Mcp-Name header value 'open_capture' does not match body value 'list_devices'"},
      {{"2026-07-28", "tools/call", "=?base64?!!!?="}, "tools/call", "list_devices",
       "Header mismatch: Mcp-Name header value '=?base64?!!!?=' does not match body value 'list_devices'"},
  };
  for (const auto& c : cases) {
    const auto mismatch = header_mismatch(c.headers, "2026-07-28", c.method, c.name);
    EXPECT_EQ(mismatch.value_or("(agree)"), c.mismatch ? c.mismatch : "(agree)");
  }
  EXPECT_EQ(decoded_header_value("=?base64?SGVsbG8sIOS4lueVjA==?="), "Hello, \xe4\xb8\x96\xe7\x95\x8c");
  EXPECT_EQ(decoded_header_value("plain"), "plain");
  EXPECT_EQ(decoded_header_value("=?base64?abc?="), std::nullopt);
}

TEST(HttpRules, TokensAndAddressesRefusedAtStartUp) {
  EXPECT_EQ(checked_token("abc\r", "the token file t").value(), "abc");
  EXPECT_EQ(checked_token("", "VANTREL_MCP_TOKEN").error(), "VANTREL_MCP_TOKEN holds no token");
  EXPECT_EQ(checked_token("a b", "the token file t").error(),
            "the token file t holds a token with a space or a character that is not visible ASCII, which a header "
            "cannot carry");
  EXPECT_FALSE(checked_token("caf\xc3\xa9", "t"));
  EXPECT_EQ(refused_without_token({"127.0.0.1", 80}, false), std::nullopt);
  EXPECT_EQ(refused_without_token({"::1", 80}, false), std::nullopt);
  EXPECT_EQ(refused_without_token({"0.0.0.0", 80}, true), std::nullopt);
  EXPECT_EQ(refused_without_token({"0.0.0.0", 80}, false),
            "--http 0.0.0.0 is an address that other machines can reach: give a token (--token-file FILE or "
            "VANTREL_MCP_TOKEN) so that only clients that know it can drive the instrument, or listen on 127.0.0.1 "
            "and reach it through an SSH tunnel");
  EXPECT_EQ(endpoint_url("::1", 8080), "http://[::1]:8080/mcp");
  EXPECT_EQ(endpoint_url("127.0.0.1", 8080), "http://127.0.0.1:8080/mcp");
}

}  // namespace
}  // namespace vantrel
