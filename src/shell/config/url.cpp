/*
 * Parses absolute URLs into the Url record and writes them back out, using the WHATWG URL
 * Standard's special schemes and percent-encode sets. parse_url trims the input, reads the scheme
 * and peels fragment and query off the end, then takes one of three routes: an opaque path for
 * other schemes without "//", an opaque host and resolved path for other schemes with "//", or
 * full authority handling for special schemes through parse_host, parse_ipv4 and
 * normalise_special_path. Each component is encoded with its own EncodeSet; href and origin
 * serialise the stored parts.
 */
#include "shell/config/url.hpp"

#include <algorithm>
#include <charconv>
#include <vector>

namespace zerovo::shell {
namespace {

constexpr std::string_view kHex = "0123456789ABCDEF";

bool is_alpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
char to_lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool is_special_scheme(std::string_view s) {
  return s == "http" || s == "https" || s == "ws" || s == "wss" || s == "ftp" || s == "file";
}

// Which bytes a component keeps as they are; the rest is percent-encoded.
enum class EncodeSet { fragment, query, special_query, path, userinfo, opaque };

bool needs_encoding(unsigned char c, EncodeSet set) {
  if (c <= 0x20 || c >= 0x7f) {
    // C0 controls, space and everything outside ASCII; the opaque-path set keeps the space.
    return !(set == EncodeSet::opaque && c == 0x20);
  }
  // Beyond the shared control and non-ASCII rule each set adds printable characters; userinfo
  // encodes everything path does plus "/", ":", "@" and more, so "a@b" in a username becomes
  // "a%40b".
  switch (set) {
    case EncodeSet::opaque:
      return false;
    case EncodeSet::fragment:
      return c == '"' || c == '<' || c == '>' || c == '`';
    case EncodeSet::query:
      return c == '"' || c == '#' || c == '<' || c == '>';
    case EncodeSet::special_query:
      return c == '"' || c == '#' || c == '<' || c == '>' || c == '\'';
    case EncodeSet::path:
      return c == '"' || c == '#' || c == '<' || c == '>' || c == '?' || c == '`' || c == '{' ||
             c == '}';
    case EncodeSet::userinfo:
      return c == '"' || c == '#' || c == '<' || c == '>' || c == '?' || c == '`' || c == '{' ||
             c == '}' || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' || c == '[' ||
             c == '\\' || c == ']' || c == '^' || c == '|';
  }
  return false;
}

// Each encoded byte becomes "%" and two uppercase hex digits: a space gives "%20", the first byte
// of a UTF-8 "é" gives "%C3". Bytes are read as unsigned so values above 0x7f index kHex
// correctly.
std::string percent_encode(std::string_view text, EncodeSet set) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (needs_encoding(c, set)) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xf];
    } else {
      out += ch;
    }
  }
  return out;
}

bool is_single_dot(std::string_view s) {
  return s == "." || s == "%2e" || s == "%2E";
}
bool is_double_dot(std::string_view s) {
  std::string lower;
  for (char c : s) {
    lower += to_lower(c);
  }
  return lower == ".." || lower == ".%2e" || lower == "%2e." || lower == "%2e%2e";
}

// A special URL's path: segments split at "/" (and "\"), dot segments resolved.
std::string normalise_special_path(std::string_view raw) {
  std::vector<std::string> segments;
  size_t start = raw.empty() ? 0 : 1;  // raw starts with "/" when not empty
  if (raw.empty()) {
    return "/";
  }
  while (true) {
    size_t end = raw.find('/', start);
    std::string_view seg =
        raw.substr(start, end == std::string_view::npos ? raw.npos : end - start);
    bool last = end == std::string_view::npos;
    // ".." drops the previous segment (nothing at the root) and "." is skipped; when either is the
    // last segment an empty one is pushed to keep the trailing slash: "/a/b/.." gives "/a/",
    // "/a/./b" gives "/a/b".
    if (is_double_dot(seg)) {
      if (!segments.empty()) {
        segments.pop_back();
      }
      if (last) {
        segments.emplace_back();
      }
    } else if (is_single_dot(seg)) {
      if (last) {
        segments.emplace_back();
      }
    } else {
      segments.push_back(percent_encode(seg, EncodeSet::path));
    }
    if (last) {
      break;
    }
    start = end + 1;
  }
  std::string out;
  for (const auto& s : segments) {
    out += '/';
    out += s;
  }
  return out.empty() ? "/" : out;
}

std::expected<std::string, std::string> parse_ipv4(std::string_view host) {
  std::string out;
  int parts = 0;
  size_t start = 0;
  while (true) {
    size_t dot = host.find('.', start);
    std::string_view part = host.substr(start, dot == host.npos ? host.npos : dot - start);
    if (part.empty() || part.size() > 3 || !std::all_of(part.begin(), part.end(), is_digit) ||
        (part.size() > 1 && part.front() == '0')) {
      return std::unexpected(std::string("invalid IPv4 address"));
    }
    int value = 0;
    std::from_chars(part.data(), part.data() + part.size(), value);
    if (value > 255) {
      return std::unexpected(std::string("invalid IPv4 address"));
    }
    if (parts)
      out += '.';
    out += std::to_string(value);
    ++parts;
    if (dot == host.npos) {
      break;
    }
    start = dot + 1;
  }
  if (parts != 4) {
    return std::unexpected(std::string("invalid IPv4 address"));
  }
  return out;
}

std::expected<std::string, std::string> parse_host(std::string_view raw) {
  if (raw.empty()) {
    return std::unexpected(std::string("empty host"));
  }
  if (raw.front() == '[') {
    // "[::]" is the shortest accepted form; the contents are only checked for hex digits, ":" and
    // "." and lowercased.
    if (raw.back() != ']' || raw.size() < 4) {
      return std::unexpected(std::string("invalid IPv6 address"));
    }
    std::string out = "[";
    for (char c : raw.substr(1, raw.size() - 2)) {
      if (!(is_digit(c) || (to_lower(c) >= 'a' && to_lower(c) <= 'f') || c == ':' || c == '.')) {
        return std::unexpected(std::string("invalid IPv6 address"));
      }
      out += to_lower(c);
    }
    return out + "]";
  }
  std::string host;
  for (char c : raw) {
    auto u = static_cast<unsigned char>(c);
    if (u >= 0x80) {
      return std::unexpected(std::string("non-ASCII host names are not supported"));
    }
    if (!(is_alpha(c) || is_digit(c) || c == '-' || c == '.' || c == '_')) {
      return std::unexpected(std::string("invalid host character"));
    }
    host += to_lower(c);
  }
  // A host with an empty label inside or at the start is refused; a single trailing dot, as in
  // "example.com.", is kept in the result.
  if (host.find("..") != std::string::npos || host.front() == '.') {
    return std::unexpected(std::string("empty host label"));
  }
  // A host whose last label is numeric is an IPv4 address.
  std::string_view trimmed = host;
  if (trimmed.back() == '.') {
    trimmed.remove_suffix(1);
  }
  size_t last_dot = trimmed.rfind('.');
  std::string_view last = trimmed.substr(last_dot == trimmed.npos ? 0 : last_dot + 1);
  if (!last.empty() && std::all_of(last.begin(), last.end(), is_digit)) {
    return parse_ipv4(trimmed);
  }
  return host;
}

}  // namespace

// Ports that parse_url leaves out of the Url when the input names them; file and non-special
// schemes have none.
std::optional<uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") {
    return 80;
  }
  if (scheme == "https" || scheme == "wss") {
    return 443;
  }
  if (scheme == "ftp") {
    return 21;
  }
  return std::nullopt;
}

bool Url::special() const {
  return is_special_scheme(scheme);
}

std::string Url::href() const {
  std::string out = scheme + ":";
  // An authority is written for special schemes and for other schemes that had "//"; credentials
  // only when one is set, with ":" and the password only when the password is non-empty.
  if (special() || opaque_authority) {
    out += "//";
    if (!username.empty() || !password.empty()) {
      out += username;
      if (!password.empty()) {
        out += ":" + password;
      }
      out += "@";
    }
    out += host;
    if (port) {
      out += ':';
      out += std::to_string(*port);
    }
  }
  out += path;
  if (query) {
    out += "?" + *query;
  }
  if (fragment) {
    out += "#" + *fragment;
  }
  return out;
}

std::string Url::origin() const {
  if (!special() || scheme == "file") {
    return "null";
  }
  std::string out = scheme + "://" + host;
  if (port) {
    out += ':';
    out += std::to_string(*port);
  }
  return out;
}

std::expected<Url, std::string> parse_url(std::string_view input) {
  // Leading and trailing C0 controls and spaces are dropped, tabs and newlines removed.
  while (!input.empty() && static_cast<unsigned char>(input.front()) <= 0x20) {
    input.remove_prefix(1);
  }
  while (!input.empty() && static_cast<unsigned char>(input.back()) <= 0x20) {
    input.remove_suffix(1);
  }
  std::string text;
  for (char c : input) {
    if (c != '\t' && c != '\n' && c != '\r') {
      text += c;
    }
  }

  Url url;
  size_t colon = text.find(':');
  if (colon == std::string::npos || colon == 0 || !is_alpha(text[0])) {
    return std::unexpected(std::string("relative URL without a base"));
  }
  for (size_t i = 0; i < colon; ++i) {
    char c = text[i];
    if (!(is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.')) {
      return std::unexpected(std::string("relative URL without a base"));
    }
    url.scheme += to_lower(c);
  }
  std::string_view rest = std::string_view(text).substr(colon + 1);

  // Fragment and query come off the end first.
  if (size_t hash = rest.find('#'); hash != rest.npos) {
    url.fragment = percent_encode(rest.substr(hash + 1), EncodeSet::fragment);
    rest = rest.substr(0, hash);
  }
  const bool special = url.special();
  std::optional<std::string_view> raw_query;
  if (size_t q = rest.find('?'); q != rest.npos) {
    raw_query = rest.substr(q + 1);
    rest = rest.substr(0, q);
  }
  if (raw_query) {
    url.query = percent_encode(*raw_query, special ? EncodeSet::special_query : EncodeSet::query);
  }

  // Another scheme without "//", such as "mailto:x@y", keeps everything after the colon as an
  // opaque path in which spaces stay as they are.
  if (!special && !rest.starts_with("//")) {
    url.path = percent_encode(rest, EncodeSet::opaque);
    return url;
  }
  if (!special) {
    // "scheme://host/path" of another scheme (our own "zerovo://localhost/..."): an opaque host,
    // ASCII only, and a path with its dot segments resolved.
    std::string_view after = rest.substr(2);
    size_t auth_end = after.find('/');
    std::string_view authority = after.substr(0, auth_end);
    if (authority.find('@') != authority.npos) {
      return std::unexpected(std::string("credentials are not supported here"));
    }
    std::string_view host_text = authority;
    // The port follows the last ":"; unlike in special URLs it is kept even when it equals a
    // scheme's default, and an empty port is an error.
    if (size_t c = authority.rfind(':'); c != authority.npos) {
      std::string_view port = authority.substr(c + 1);
      host_text = authority.substr(0, c);
      unsigned long value = 0;
      auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
      if (port.empty() || ec != std::errc() || end != port.data() + port.size() || value > 65535) {
        return std::unexpected(std::string("invalid port number"));
      }
      url.port = static_cast<uint16_t>(value);
    }
    for (char c : host_text) {
      if (!(is_alpha(c) || is_digit(c) || c == '-' || c == '.' || c == '_')) {
        return std::unexpected(std::string("invalid host character"));
      }
      url.host += to_lower(c);
    }
    if (auth_end != after.npos) {
      url.path = normalise_special_path(after.substr(auth_end));
    }
    url.opaque_authority = true;
    return url;
  }

  std::string slashed(rest);
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  std::string_view after = slashed;
  size_t slashes = 0;
  while (slashes < after.size() && after[slashes] == '/') {
    ++slashes;
  }
  if (url.scheme == "file") {
    if (slashes < 2) {
      return std::unexpected(std::string("file URLs need an absolute path"));
    }
    after.remove_prefix(2);
  } else {
    if (slashes == 0) {
      return std::unexpected(std::string("missing \"//\" after the scheme"));
    }
    after.remove_prefix(slashes);
  }
  size_t auth_end = after.find('/');
  std::string_view authority = after.substr(0, auth_end);
  std::string_view raw_path = auth_end == after.npos ? std::string_view() : after.substr(auth_end);

  if (size_t at = authority.rfind('@'); at != authority.npos) {
    std::string_view userinfo = authority.substr(0, at);
    authority = authority.substr(at + 1);
    size_t pc = userinfo.find(':');
    url.username = percent_encode(userinfo.substr(0, pc), EncodeSet::userinfo);
    if (pc != userinfo.npos) {
      url.password = percent_encode(userinfo.substr(pc + 1), EncodeSet::userinfo);
    }
  }
  std::string_view host_text = authority;
  std::optional<std::string_view> port_text;
  // The last ":" starts a port unless it lies inside a bracketed host: in "[::1]:8080" the colon
  // after "]" counts, in "[::1]" none does.
  size_t port_colon = authority.rfind(':');
  if (port_colon != authority.npos &&
      (authority.front() != '[' || authority.find(']') < port_colon)) {
    host_text = authority.substr(0, port_colon);
    port_text = authority.substr(port_colon + 1);
  }
  if (host_text.empty()) {
    if (url.scheme != "file") {
      return std::unexpected(std::string("empty host"));
    }
  } else {
    auto host = parse_host(host_text);
    if (!host) {
      return std::unexpected(host.error());
    }
    url.host = *host;
  }
  if (port_text && !port_text->empty()) {
    if (!std::all_of(port_text->begin(), port_text->end(), is_digit)) {
      return std::unexpected(std::string("invalid port number"));
    }
    unsigned long value = 0;
    auto [end, ec] =
        std::from_chars(port_text->data(), port_text->data() + port_text->size(), value);
    if (ec != std::errc() || value > 65535) {
      return std::unexpected(std::string("invalid port number"));
    }
    if (default_port(url.scheme) != static_cast<uint16_t>(value)) {
      url.port = static_cast<uint16_t>(value);
    }
  }
  url.path = normalise_special_path(raw_path);
  return url;
}

// Replaces each "%" followed by two hex digits with that byte and copies the other bytes, a "+"
// included; a "%" without two hex digits after it, or "%00", makes the whole text undecodable.
std::optional<std::string> percent_decode(std::string_view text) {
  const auto hex_value = [](char c) {
    if (c >= '0' && c <= '9')
      return c - '0';
    if (c >= 'a' && c <= 'f')
      return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
      return c - 'A' + 10;
    return -1;
  };
  std::string decoded;
  decoded.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      decoded.push_back(text[i]);
      continue;
    }
    const int high = i + 2 < text.size() ? hex_value(text[i + 1]) : -1;
    const int low = i + 2 < text.size() ? hex_value(text[i + 2]) : -1;
    if (high < 0 || low < 0 || (high == 0 && low == 0))
      return std::nullopt;
    decoded.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  return decoded;
}

}  // namespace zerovo::shell
