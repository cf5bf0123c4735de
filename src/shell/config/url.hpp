#pragma once
// The part of WHATWG URL parsing this program needs: absolute URLs of special schemes
// (http, https, ws, wss, ftp, file) and opaque-path URLs such as "mailto:x". Strict about scheme,
// host and port: a host is an ASCII domain (lower-cased) or an IPv4 address or a bracketed IPv6
// address; anything else is refused rather than guessed at.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace zerovo::shell {

struct Url {
  std::string scheme;  // lower case, without ":"
  std::string username;
  std::string password;
  std::string host;                     // lower case; empty for opaque-path URLs
  std::optional<uint16_t> port;         // absent when omitted or equal to the scheme's default
  std::string path;                     // "/..." for special schemes, the opaque text otherwise
  std::optional<std::string> query;     // without "?"
  std::optional<std::string> fragment;  // without "#"
  bool opaque_authority = false;        // "scheme://host..." of a scheme that is not special

  bool special() const;
  // The serialised URL (the href).
  std::string href() const;
  // "scheme://host[:port]" for special schemes other than file; "null" otherwise (the origin
  // of other schemes is opaque).
  std::string origin() const;
};

std::optional<uint16_t> default_port(std::string_view scheme);
std::expected<Url, std::string> parse_url(std::string_view text);

// Decodes the "%XX" escapes of a URL's path (hex digits in either case); every other byte stays
// as it is. Nothing for a broken escape (a "%" without two hex digits after it) or an escaped
// NUL byte, which no page path or command name may hold. The one decoder of both of the
// program's schemes (its pages and its command channel).
std::optional<std::string> percent_decode(std::string_view text);

}  // namespace zerovo::shell
