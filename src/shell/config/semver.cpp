/*
 * parse_semver splits off build metadata at the first "+", then the pre-release at the first "-",
 * checks each with check_identifiers, and reads exactly three dot-separated numbers with
 * parse_numeric. compare_precedence orders the numeric triple first, then walks the two
 * pre-release texts one identifier at a time through next_identifier and compare_identifier. Build
 * metadata is stored for to_string but plays no part in ordering.
 */
#include "shell/config/semver.hpp"

#include <charconv>
#include <tuple>

namespace zerovo::shell {
namespace {

bool is_identifier_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}
// True for the empty string; parse_numeric and check_identifiers rule that case out before relying
// on it.
bool all_digits(std::string_view s) {
  for (char c : s) {
    if (c < '0' || c > '9') {
      return false;
    }
  }
  return true;
}

// Checks run in the order empty, non-digit, leading zero, range: "007" fails on the leading zero
// and "18446744073709551616" (2^64) on from_chars' out-of-range result.
std::expected<uint64_t, std::string> parse_numeric(std::string_view part, std::string_view what) {
  if (part.empty()) {
    return std::unexpected("empty " + std::string(what) + " version number");
  }
  if (!all_digits(part)) {
    return std::unexpected("invalid character in " + std::string(what) + " version number");
  }
  if (part.size() > 1 && part.front() == '0') {
    return std::unexpected("invalid leading zero in " + std::string(what) + " version number");
  }
  uint64_t value = 0;
  auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
  if (ec != std::errc() || end != part.data() + part.size()) {
    return std::unexpected("value of " + std::string(what) + " version number exceeds u64");
  }
  return value;
}

// Dot-separated identifiers; numeric ones of the pre-release may not have leading zeros.
std::expected<void, std::string> check_identifiers(std::string_view text, bool pre_release) {
  const std::string what = pre_release ? "pre-release" : "build metadata";
  size_t start = 0;
  while (true) {
    size_t dot = text.find('.', start);
    std::string_view ident =
        text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // An empty text, a leading or trailing dot, or ".." each produce an empty segment and fail
    // here, e.g. "alpha..1".
    if (ident.empty()) {
      return std::unexpected("empty identifier segment in " + what);
    }
    for (char c : ident) {
      if (!is_identifier_char(c)) {
        return std::unexpected("unexpected character in " + what);
      }
    }
    // Only the pre-release refuses "01"; build metadata such as "001" is accepted, and a lone "0"
    // passes in both.
    if (pre_release && ident.size() > 1 && ident.front() == '0' && all_digits(ident)) {
      return std::unexpected("invalid leading zero in " + what + " identifier");
    }
    if (dot == std::string_view::npos) {
      return {};
    }
    start = dot + 1;
  }
}

// One pre-release identifier against another.
std::strong_ordering compare_identifier(std::string_view a, std::string_view b) {
  const bool a_numeric = all_digits(a);
  const bool b_numeric = all_digits(b);
  if (a_numeric && b_numeric) {
    // No leading zeros: the longer number is the larger one.
    if (a.size() != b.size()) {
      // Equal lengths then compare as text, which matches numeric order for digit strings: "10"
      // against "9" is decided by size, "10" against "12" by characters.
      return a.size() <=> b.size();
    }
    return a.compare(b) <=> 0;
  }
  if (a_numeric != b_numeric) {
    // A numeric identifier ranks below an alphanumeric one: "1" < "alpha".
    return a_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
  }
  return a.compare(b) <=> 0;
}

// Returns the identifier before the next dot and advances rest past it; the last identifier leaves
// rest empty.
std::string_view next_identifier(std::string_view& rest) {
  const size_t dot = rest.find('.');
  std::string_view ident = rest.substr(0, dot);
  rest = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
  return ident;
}

}  // namespace

std::strong_ordering compare_precedence(const SemVer& a, const SemVer& b) {
  if (auto order = std::tie(a.major, a.minor, a.patch) <=> std::tie(b.major, b.minor, b.patch);
      order != 0) {
    return order;
  }
  if (a.pre_release.empty() || b.pre_release.empty()) {
    // Without a pre-release a version ranks above the same version with one.
    return a.pre_release.empty() <=> b.pre_release.empty();
  }
  std::string_view rest_a = a.pre_release;
  std::string_view rest_b = b.pre_release;
  while (!rest_a.empty() && !rest_b.empty()) {
    if (auto order = compare_identifier(next_identifier(rest_a), next_identifier(rest_b));
        order != 0) {
      return order;
    }
  }
  // When all compared identifiers matched and one list ran out first, the longer ranks higher:
  // "alpha" < "alpha.1".
  return !rest_a.empty() <=> !rest_b.empty();
}

std::string SemVer::to_string() const {
  std::string out =
      std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!pre_release.empty()) {
    out += "-" + pre_release;
  }
  if (!build_metadata.empty()) {
    out += "+" + build_metadata;
  }
  return out;
}

std::expected<SemVer, std::string> parse_semver(std::string_view text) {
  if (text.empty()) {
    return std::unexpected(std::string("empty string, expected a semver version"));
  }
  SemVer v;
  std::string_view rest = text;
  // Build metadata is split off first because it may hold a "-" ("1.0.0+build-7"); after that the
  // first "-" starts the pre-release, which may itself contain dashes: "1.0.0-rc-1" gives "rc-1".
  if (size_t plus = rest.find('+'); plus != std::string_view::npos) {
    std::string_view build = rest.substr(plus + 1);
    if (auto ok = check_identifiers(build, false); !ok) {
      return std::unexpected(ok.error());
    }
    v.build_metadata = std::string(build);
    rest = rest.substr(0, plus);
  }
  if (size_t dash = rest.find('-'); dash != std::string_view::npos) {
    std::string_view pre = rest.substr(dash + 1);
    if (auto ok = check_identifiers(pre, true); !ok) {
      return std::unexpected(ok.error());
    }
    v.pre_release = std::string(pre);
    rest = rest.substr(0, dash);
  }
  size_t d1 = rest.find('.');
  size_t d2 = d1 == std::string_view::npos ? d1 : rest.find('.', d1 + 1);
  if (d1 == std::string_view::npos || d2 == std::string_view::npos) {
    return std::unexpected(std::string("unexpected end of input while parsing version number"));
  }
  if (rest.find('.', d2 + 1) != std::string_view::npos) {
    return std::unexpected(std::string("unexpected character '.' after patch version number"));
  }
  auto major = parse_numeric(rest.substr(0, d1), "major");
  if (!major) {
    return std::unexpected(major.error());
  }
  auto minor = parse_numeric(rest.substr(d1 + 1, d2 - d1 - 1), "minor");
  if (!minor) {
    return std::unexpected(minor.error());
  }
  auto patch = parse_numeric(rest.substr(d2 + 1), "patch");
  if (!patch) {
    return std::unexpected(patch.error());
  }
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  return v;
}

}  // namespace zerovo::shell
