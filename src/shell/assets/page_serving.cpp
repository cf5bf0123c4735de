/*
 * Answers local-scheme requests from an asset provider. page_lookup_candidates turns a request
 * path into keys to try. serve_local_page takes the first key held, types it by extension, and for
 * HTML completes the content security policy and replaces the style-nonce placeholder. Its one
 * nonce argument feeds both the policy's 'nonce-' source and the body, so the two agree.
 */
#include "shell/assets/page_serving.hpp"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <cstdlib>

namespace zerovo::shell {
namespace {

// The dot must follow the last '/', so "/a.b/c" has no extension while "/x.tar.gz" gives "gz".
std::string_view extension_of(std::string_view key) {
  size_t slash = key.rfind('/');
  size_t dot = key.rfind('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
    return {};
  }
  return key.substr(dot + 1);
}

struct Directive {
  std::string name;
  std::string sources;  // everything after the name, as written
};

std::vector<Directive> split_policy(std::string_view policy) {
  std::vector<Directive> out;
  size_t start = 0;
  // "<=" lets the part after the last ';' be read. An empty policy gives no directives, and empty
  // parts such as ";;" are dropped.
  while (start <= policy.size()) {
    size_t semi = policy.find(';', start);
    std::string_view part = policy.substr(start, semi == policy.npos ? policy.npos : semi - start);
    // Only spaces are trimmed. The name ends at the first space, and the sources keep their inner
    // spacing as written.
    while (!part.empty() && part.front() == ' ') {
      part.remove_prefix(1);
    }
    while (!part.empty() && part.back() == ' ') {
      part.remove_suffix(1);
    }
    if (!part.empty()) {
      size_t space = part.find(' ');
      out.push_back({std::string(part.substr(0, space)),
                     space == part.npos ? std::string() : std::string(part.substr(space + 1))});
    }
    if (semi == policy.npos) {
      break;
    }
    start = semi + 1;
  }
  return out;
}

void add_sources(std::vector<Directive>& directives, std::string_view name,
                 const std::vector<std::string>& sources) {
  if (sources.empty()) {
    return;
  }
  // Sources join the first directive of that name. When the policy has none, a new directive is
  // appended last.
  auto it = std::find_if(directives.begin(), directives.end(),
                         [&](const Directive& d) { return d.name == name; });
  if (it == directives.end()) {
    directives.push_back({std::string(name), ""});
    it = directives.end() - 1;
  }
  for (const auto& s : sources) {
    if (!it->sources.empty()) {
      it->sources += ' ';
    }
    it->sources += s;
  }
}

}  // namespace

// For example, "/docs/" becomes "/docs", giving "/docs", "/docs.html", "/docs/index.html",
// "/index.html". "" and "/" both start from "/index.html".
std::vector<std::string> page_lookup_candidates(std::string_view request_path) {
  std::string path(request_path);
  if (!path.empty() && path.back() == '/') {
    path.pop_back();
  }
  if (path.empty() || path == "/") {
    path = "index.html";
  }
  if (path.front() != '/') {
    path.insert(path.begin(), '/');
  }
  // The last candidate lets any path whose own keys are missing fall back to the root index page,
  // when it is held.
  return {path, path + ".html", path + "/index.html", "/index.html"};
}

std::string mime_type_for_key(std::string_view key) {
  // The extension is lowercased, so "/LOGO.PNG" is served as image/png. An unknown or missing
  // extension gives application/octet-stream.
  std::string ext(extension_of(key));
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> kTypes{{
      {"html", "text/html"},
      {"htm", "text/html"},
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"css", "text/css"},
      {"json", "application/json"},
      {"svg", "image/svg+xml"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"ico", "image/vnd.microsoft.icon"},
      {"woff2", "font/woff2"},
      {"txt", "text/plain"},
      {"wasm", "application/wasm"},
  }};
  for (auto [e, type] : kTypes) {
    if (e == ext) {
      return std::string(type);
    }
  }
  return "application/octet-stream";
}

std::string complete_policy(std::string_view policy, const std::vector<CspHash>& hashes,
                            std::string_view nonce) {
  // Example: policy "default-src 'self'; script-src 'self'" with one script hash H and nonce N
  // gives "default-src 'self'; script-src 'self' H; style-src 'nonce-N'".
  std::vector<Directive> directives = split_policy(policy);
  std::vector<std::string> script, style;
  for (const CspHash& h : hashes) {
    (h.kind == CspHash::Kind::script ? script : style).push_back(h.value);
  }
  // An empty nonce adds no style source, but style hashes are still added.
  if (!nonce.empty()) {
    style.push_back("'nonce-" + std::string(nonce) + "'");
  }
  add_sources(directives, "script-src", script);
  add_sources(directives, "style-src", style);
  std::string out;
  // Directives are rejoined with "; " in their original order, with added ones last.
  for (const Directive& d : directives) {
    if (!out.empty()) {
      out += "; ";
    }
    out += d.name;
    if (!d.sources.empty()) {
      out += ' ' + d.sources;
    }
  }
  return out;
}

std::optional<ServedPage> serve_local_page(const AssetProvider& assets,
                                           std::string_view request_path, std::string_view policy,
                                           std::string_view nonce) {
  // The first held candidate wins, and its key, not the request path, is reported.
  for (std::string& key : page_lookup_candidates(request_path)) {
    std::optional<std::string> body = assets.get(key);
    if (!body) {
      continue;
    }
    ServedPage page{key, std::move(*body), mime_type_for_key(key), std::nullopt};
    // Only HTML gets the policy and nonce. Other types are returned byte for byte.
    if (page.mime_type == "text/html") {
      page.content_security_policy = complete_policy(policy, assets.script_hashes(key), nonce);
      // The search resumes after the inserted nonce, so the inserted text is never searched again.
      // An empty nonce just removes each placeholder.
      for (size_t at = page.body.find(kStyleNoncePlaceholder); at != std::string::npos;
           at = page.body.find(kStyleNoncePlaceholder, at + nonce.size())) {
        page.body.replace(at, kStyleNoncePlaceholder.size(), nonce);
      }
    }
    return page;
  }
  return std::nullopt;
}

std::string make_style_nonce() {
  // sodium_init must succeed before randombytes_buf is used, and repeated calls are allowed.
  if (sodium_init() < 0) {
    std::abort();  // no random source: nothing can be served safely
  }
  std::array<unsigned char, 16> bytes{};
  randombytes_buf(bytes.data(), bytes.size());
  // The encoded length includes the terminating NUL, so 16 bytes give 24 base64 characters. The
  // string constructor stops at that NUL.
  std::array<char, sodium_base64_ENCODED_LEN(16, sodium_base64_VARIANT_ORIGINAL)> text{};
  sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  return std::string(text.data());
}

}  // namespace zerovo::shell
