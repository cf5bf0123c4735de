/*
 * Compiles URL pattern text into fixed components and matches parsed URLs against them. compile
 * splits scheme, authority, path, query and fragment, rejects what the matcher cannot express, and
 * fills absent parts with "*". matches then needs an equal scheme and port and a wildcard match of
 * every other component, using the same wildcard_match_items as glob patterns.
 */
#include "shell/acl/url_pattern.hpp"

#include "shell/acl/wildcard.hpp"

namespace zerovo::shell {
namespace {

bool is_scheme_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '-' || c == '.';
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return out;
}

// The constructs of the pattern syntax this matcher does not implement: named groups, regular
// expression groups, optional/repeat modifiers and escapes. Refusing them keeps a pattern from
// silently meaning something else.
bool has_unsupported_syntax(std::string_view s) {
  return s.find_first_of(":(){}+\\") != std::string_view::npos;
}

}  // namespace

bool wildcard_match(std::string_view p, std::string_view s) {
  return wildcard_match_items(
      p.size(), [&](size_t i) { return p[i] == '*'; }, [&](size_t i, char c) { return p[i] == c; },
      s);
}

std::expected<UrlPattern, std::string> UrlPattern::compile(std::string_view text) {
  auto fail = [&](std::string_view why) {
    return std::unexpected("invalid URL pattern \"" + std::string(text) +
                           "\": " + std::string(why));
  };
  UrlPattern p;
  p.text_ = std::string(text);
  size_t sep = text.find("://");
  // A missing "://" or an empty scheme such as "://host" is rejected first.
  if (sep == std::string_view::npos || sep == 0) {
    return fail("expected \"<scheme>://<host>\"");
  }
  std::string_view protocol = text.substr(0, sep);
  for (char c : protocol) {
    if (!is_scheme_char(c)) {
      return fail("invalid scheme");
    }
  }
  Components& c = p.parts_;
  c.protocol = lower(protocol);
  if (c.protocol != "http" && c.protocol != "https" && c.protocol != "ws" && c.protocol != "wss") {
    return fail("only http, https, ws and wss patterns are supported");
  }
  std::string_view rest = text.substr(sep + 3);
  std::optional<std::string_view> hash, search;
  // The fragment is cut off before the query, so a '?' after '#' stays in the fragment.
  if (size_t h = rest.find('#'); h != rest.npos) {
    hash = rest.substr(h + 1);
    rest = rest.substr(0, h);
  }
  if (size_t q = rest.find('?'); q != rest.npos) {
    search = rest.substr(q + 1);
    rest = rest.substr(0, q);
  }
  size_t slash = rest.find('/');
  // The authority runs to the first '/'. Without one, the whole rest is authority and the pathname
  // is absent.
  std::string_view authority = rest.substr(0, slash);
  std::optional<std::string_view> pathname;
  if (slash != rest.npos) {
    pathname = rest.substr(slash);
  }
  if (authority.find('@') != authority.npos) {
    return fail("credentials are not supported in patterns");
  }
  std::string_view host = authority;
  // The last ':' starts the port. Since neither ':' nor brackets are host characters, a bracketed
  // IPv6 host fails as an invalid port or host.
  if (size_t colon = authority.rfind(':'); colon != authority.npos) {
    host = authority.substr(0, colon);
    std::string_view port = authority.substr(colon + 1);
    if (port.empty() || port.size() > 5 ||
        port.find_first_not_of("0123456789") != std::string_view::npos ||
        std::stoul(std::string(port)) > 65535) {
      return fail("invalid port");
    }
    c.port = std::string(port);
    // A port equal to default_port of the scheme is stored empty, so it compares equal to a URL
    // with no port.
    if (auto def = default_port(c.protocol); def && std::to_string(*def) == c.port) {
      c.port.clear();
    }
  }
  if (host.empty()) {
    return fail("empty host");
  }
  for (char ch : host) {
    // '*' is allowed in hosts, so "*.example.com" matches any subdomain. The check runs before
    // lowering.
    bool ok = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
              ch == '-' || ch == '.' || ch == '*';
    if (!ok) {
      return fail("invalid host");
    }
  }
  c.hostname = lower(host);
  // Credentials are refused above, so both are always "*" and any URL credentials pass.
  c.username.assign(1, '*');
  c.password.assign(1, '*');
  c.pathname = (!pathname || pathname->empty() || *pathname == "/") ? "*" : std::string(*pathname);
  c.search = (!search || search->empty()) ? "*" : std::string(*search);
  c.hash = (!hash || hash->empty()) ? "*" : std::string(*hash);
  for (const std::string* part : {&c.pathname, &c.search, &c.hash}) {
    if (has_unsupported_syntax(*part)) {
      return fail("groups, modifiers and escapes are not supported");
    }
  }
  return p;
}

bool UrlPattern::matches(const Url& url) const {
  // A URL without a port compares as an empty string. The scheme and port must be equal, and an
  // absent query or fragment is matched as "".
  const std::string port = url.port ? std::to_string(*url.port) : std::string();
  return url.scheme == parts_.protocol && wildcard_match(parts_.username, url.username) &&
         wildcard_match(parts_.password, url.password) &&
         wildcard_match(parts_.hostname, url.host) && port == parts_.port &&
         wildcard_match(parts_.pathname, url.path) &&
         wildcard_match(parts_.search, url.query.value_or("")) &&
         wildcard_match(parts_.hash, url.fragment.value_or(""));
}

bool UrlPattern::matches(std::string_view text) const {
  auto url = parse_url(text);
  return url && matches(*url);
}

}  // namespace zerovo::shell
