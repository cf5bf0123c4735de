/*
 * Compiles the opener's allow and deny entries into glob patterns and checks URLs against them.
 * check parses the URL, matches its normalised href and returns that href, so the opener receives
 * the normalised form rather than the text it was given.
 */
#include "shell/plugins/opener_scope.hpp"

#include "shell/config/url.hpp"

namespace zerovo::shell {
namespace {

// Every entry must be an object whose "url" is a text. The first entry that is not, or whose
// pattern fails to compile, ends the compiling with that error.
std::expected<std::vector<GlobPattern>, std::string> compile_entries(
    const std::vector<Json>& entries) {
  std::vector<GlobPattern> patterns;
  for (const Json& entry : entries) {
    const auto url = entry.is_object() ? entry.find("url") : Json::const_iterator();
    if (!entry.is_object() || url == entry.end() || !url->is_string()) {
      return std::unexpected("an opener scope entry must be an object with a \"url\" text: " +
                             to_compact_json(entry));
    }
    auto pattern = GlobPattern::compile(url->get<std::string>());
    if (!pattern)
      return std::unexpected(pattern.error());
    patterns.push_back(std::move(*pattern));
  }
  return patterns;
}

bool any_matches(const std::vector<GlobPattern>& patterns, std::string_view subject) {
  for (const GlobPattern& pattern : patterns) {
    if (pattern.matches(subject))
      return true;
  }
  return false;
}

}  // namespace

std::string not_allowed_to_open_text(std::string_view url, const std::optional<std::string>& with) {
  std::string text = "Not allowed to open url ";
  text += url;
  if (with) {
    text += " with ";
    text += *with;
  }
  return text;
}

std::expected<OpenerScope, std::string> OpenerScope::from_entries(const std::vector<Json>& allow,
                                                                  const std::vector<Json>& deny) {
  OpenerScope scope;
  auto allowed = compile_entries(allow);
  if (!allowed)
    return std::unexpected(allowed.error());
  auto denied = compile_entries(deny);
  if (!denied)
    return std::unexpected(denied.error());
  scope.allow_ = std::move(*allowed);
  scope.deny_ = std::move(*denied);
  return scope;
}

OpenerScope OpenerScope::default_urls() {
  const std::vector<Json> allow = {
      {{"url", "mailto:*"}}, {{"url", "tel:*"}}, {{"url", "http://*"}}, {{"url", "https://*"}}};
  // The result is used without a check; all four entries have the shape compile_entries requires.
  return *from_entries(allow, {});
}

std::expected<std::string, std::string> OpenerScope::check(
    std::string_view url, const std::optional<std::string>& with) const {
  auto parsed = parse_url(url);
  if (!parsed)
    return std::unexpected(not_allowed_to_open_text(url, with));
  std::string href = parsed->href();
  // Deny takes precedence: a URL that matches both lists is refused, as is one that matches no
  // allow entry, so an empty allow list refuses every URL.
  if (any_matches(deny_, href) || !any_matches(allow_, href)) {
    return std::unexpected(not_allowed_to_open_text(url, with));
  }
  return href;
}

}  // namespace zerovo::shell
