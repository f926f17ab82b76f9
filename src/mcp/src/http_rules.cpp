// The HTTP endpoint's rules: listen addresses, Host, Origin and token.
#include "http_rules.hpp"

#include <algorithm>
#include <charconv>
#include <utility>

namespace vantrel {
namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return lower(x) == lower(y);
         });
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && same_ignoring_case(text.substr(0, prefix.size()), prefix);
}

/// The host of "host[:port]" or "[v6][:port]", without brackets; nothing
/// when the form is wrong.
std::optional<std::string_view> host_of(std::string_view authority) {
  if (authority.starts_with('[')) {
    const auto end = authority.find(']');
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view rest = authority.substr(end + 1);
    if (!rest.empty() && !rest.starts_with(':')) return std::nullopt;
    return authority.substr(1, end - 1);
  }
  const auto colon = authority.find(':');
  if (colon != std::string_view::npos && authority.find(':', colon + 1) != std::string_view::npos) return std::nullopt;
  return authority.substr(0, colon);
}

bool is_loopback_name(std::string_view host) {
  return same_ignoring_case(host, "localhost") || is_loopback(host);
}

}  // namespace

std::expected<ListenAddress, std::string> parse_listen_address(std::string_view text) {
  const auto refuse = [&] {
    return std::unexpected("--http takes [ADDRESS:]PORT, such as 8080, 127.0.0.1:8080 or [::1]:8080, not '" +
                           std::string(text) + "'");
  };
  ListenAddress address;
  std::string_view port = text;
  if (const auto colon = text.rfind(':'); colon != std::string_view::npos) {
    port = text.substr(colon + 1);
    std::string_view host = text.substr(0, colon);
    if (host.starts_with('[')) {
      if (!host.ends_with(']') || host.size() < 3) return refuse();
      host = host.substr(1, host.size() - 2);
      if (host.find(':') == std::string_view::npos) return refuse();
    } else if (host.empty() || host.find(':') != std::string_view::npos) {
      return refuse();
    }
    address.host = same_ignoring_case(host, "localhost") ? "127.0.0.1" : std::string(host);
  }
  unsigned value = 0;
  const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
  if (port.empty() || error != std::errc() || end != port.data() + port.size() || value > 65535) return refuse();
  address.port = static_cast<std::uint16_t>(value);
  return address;
}

bool is_loopback(std::string_view host) {
  if (host == "::1") return true;
  // 127.0.0.0/8, written as four decimal parts.
  if (!host.starts_with("127.")) return false;
  int parts = 0;
  for (std::size_t at = 0; at <= host.size(); ++parts) {
    const std::size_t end = std::min(host.find('.', at), host.size());
    unsigned value = 0;
    const auto [stop, error] = std::from_chars(host.data() + at, host.data() + end, value);
    if (end == at || error != std::errc() || stop != host.data() + end || value > 255) return false;
    at = end + 1;
  }
  return parts == 4;
}

bool is_any_address(std::string_view host) { return host == "0.0.0.0" || host == "::"; }

std::optional<std::string> refused_without_token(const ListenAddress& listen, bool has_token) {
  if (has_token || is_loopback(listen.host)) return std::nullopt;
  return "--http " + listen.host + " is an address that other machines can reach: give a token (--token-file FILE or "
         "VANTREL_MCP_TOKEN) so that only clients that know it can drive the instrument, or listen on 127.0.0.1 and "
         "reach it through an SSH tunnel";
}

std::string endpoint_url(std::string_view host, std::uint16_t port) {
  const bool v6 = host.find(':') != std::string_view::npos;
  return "http://" + (v6 ? "[" + std::string(host) + "]" : std::string(host)) + ":" + std::to_string(port) + "/mcp";
}

bool origin_allowed(std::string_view origin, std::span<const std::string> allowed) {
  for (const std::string& named : allowed) {
    if (same_ignoring_case(origin, named)) return true;
  }
  for (std::string_view scheme : {"http://", "https://"}) {
    if (!starts_with_ignoring_case(origin, scheme)) continue;
    const auto host = host_of(origin.substr(scheme.size()));
    return host && is_loopback_name(*host);
  }
  return false;
}

bool host_allowed(std::string_view host_header, std::string_view bound_host) {
  if (is_any_address(bound_host)) return true;
  const auto host = host_of(host_header);
  if (!host || host->empty()) return false;
  if (same_ignoring_case(*host, bound_host)) return true;
  return is_loopback(bound_host) && is_loopback_name(*host);
}

bool bearer_accepted(std::optional<std::string_view> authorization, std::string_view token) {
  constexpr std::string_view scheme = "Bearer ";
  if (!authorization || !starts_with_ignoring_case(*authorization, scheme)) return false;
  std::string_view given = authorization->substr(scheme.size());
  while (given.starts_with(' ')) given.remove_prefix(1);
  while (given.ends_with(' ')) given.remove_suffix(1);
  return same_secret(given, token);
}

bool same_secret(std::string_view a, std::string_view b) {
  // Every byte of the longer one is looked at, whatever the others hold; the
  // lengths take part in the answer, not in when it is known.
  const std::size_t longest = std::max(a.size(), b.size());
  unsigned difference = a.size() == b.size() ? 0 : 1;
  for (std::size_t i = 0; i < longest; ++i) {
    const auto x = static_cast<unsigned char>(i < a.size() ? a[i] : 0);
    const auto y = static_cast<unsigned char>(i < b.size() ? b[i] : 0);
    difference |= static_cast<unsigned>(x ^ y);
  }
  return difference == 0;
}

std::optional<std::string> header_mismatch(const MirroredHeaders& headers, std::string_view revision,
                                           std::string_view method, std::optional<std::string_view> name) {
  const auto check = [](std::string_view header, std::optional<std::string_view> sent,
                        std::string_view body) -> std::optional<std::string> {
    if (!sent) return "Header mismatch: the " + std::string(header) + " header is missing";
    const auto value = header == "Mcp-Name" ? decoded_header_value(*sent) : std::optional<std::string>(*sent);
    if (value && *value == body) return std::nullopt;
    return "Header mismatch: " + std::string(header) + " header value '" + std::string(*sent) +
           "' does not match body value '" + std::string(body) + "'";
  };
  if (auto wrong = check("MCP-Protocol-Version", headers.protocol_version, revision)) return wrong;
  if (auto wrong = check("Mcp-Method", headers.method, method)) return wrong;
  if (method == "tools/call" && name) return check("Mcp-Name", headers.name, *name);
  return std::nullopt;
}

std::optional<std::string> decoded_header_value(std::string_view value) {
  constexpr std::string_view prefix = "=?base64?";
  constexpr std::string_view suffix = "?=";
  if (!value.starts_with(prefix) || !value.ends_with(suffix) || value.size() < prefix.size() + suffix.size()) {
    return std::string(value);
  }
  const std::string_view data = value.substr(prefix.size(), value.size() - prefix.size() - suffix.size());
  std::string out;
  unsigned bits = 0;
  int count = 0;
  std::size_t padding = 0;
  for (const char c : data) {
    int digit;
    if (c >= 'A' && c <= 'Z') digit = c - 'A';
    else if (c >= 'a' && c <= 'z') digit = c - 'a' + 26;
    else if (c >= '0' && c <= '9') digit = c - '0' + 52;
    else if (c == '+') digit = 62;
    else if (c == '/') digit = 63;
    else if (c == '=') {
      ++padding;
      continue;
    } else {
      return std::nullopt;
    }
    if (padding > 0) return std::nullopt;  // nothing after the padding
    bits = (bits << 6) | static_cast<unsigned>(digit);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xff);
    }
  }
  if ((data.size() % 4) != 0 || padding > 2) return std::nullopt;
  return out;
}

std::expected<std::string, std::string> checked_token(std::string text, std::string_view source) {
  if (text.ends_with('\r')) text.pop_back();
  if (text.empty()) return std::unexpected(std::string(source) + " holds no token");
  for (const char c : text) {
    if (c < 0x21 || c > 0x7e) {
      return std::unexpected(std::string(source) +
                             " holds a token with a space or a character that is not visible ASCII, which a header "
                             "cannot carry");
    }
  }
  return text;
}

}  // namespace vantrel
