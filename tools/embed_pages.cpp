// Build-time generator of the embedded page table: every file of the frontend folder becomes
// one entry keyed "/" + its path, stored as one brotli stream. HTML files get the style-nonce
// placeholder on each style element, and the SHA-256 hash of each inline script's exact bytes.
//
// Usage: embed_pages FRONTEND_DIR OUT.cpp [NAME=VALUE...]
// Each NAME=VALUE replaces the text "@NAME@" in the HTML files before anything else is done,
// so the hashes are those of the scripts as stored (the service origin is written in this way).

#include <brotli/encode.h>
#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "shell/assets/page_serving.hpp"

namespace fs = std::filesystem;

namespace {

struct Page {
  std::string key;
  std::string bytes;
  std::vector<std::string> script_hashes;
};

// The parts one after the other. (Used instead of `"text" + std::string(...)`, whose inlined
// insert at the front makes GCC 12 warn about overlapping copies that cannot happen.)
std::string joined(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view part : parts)
    out += part;
  return out;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

bool is_name_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == ':';
}

std::string script_hash(std::string_view script) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(script.data()), script.size());
  char b64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(b64, sizeof b64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  return joined({"'sha256-", b64, "'"});
}

// One start tag: its name, its attribute names and where it ends (just after ">").
struct StartTag {
  std::string name;
  std::vector<std::string> attributes;
  size_t name_end = 0;
  size_t end = 0;
};

std::optional<StartTag> parse_start_tag(const std::string& html, size_t lt) {
  size_t i = lt + 1;
  if (i >= html.size() || !std::isalpha(static_cast<unsigned char>(html[i]))) {
    return std::nullopt;
  }
  StartTag tag;
  size_t name_start = i;
  while (i < html.size() && is_name_char(html[i])) {
    ++i;
  }
  tag.name = lower(std::string_view(html).substr(name_start, i - name_start));
  tag.name_end = i;
  while (i < html.size()) {
    char c = html[i];
    if (c == '>') {
      tag.end = i + 1;
      return tag;
    }
    if (std::isspace(static_cast<unsigned char>(c)) || c == '/') {
      ++i;
      continue;
    }
    size_t attr_start = i;
    while (i < html.size() && !std::isspace(static_cast<unsigned char>(html[i])) &&
           html[i] != '=' && html[i] != '>' && html[i] != '/') {
      ++i;
    }
    tag.attributes.push_back(lower(std::string_view(html).substr(attr_start, i - attr_start)));
    while (i < html.size() && std::isspace(static_cast<unsigned char>(html[i]))) {
      ++i;
    }
    if (i < html.size() && html[i] == '=') {
      ++i;
      while (i < html.size() && std::isspace(static_cast<unsigned char>(html[i]))) {
        ++i;
      }
      if (i < html.size() && (html[i] == '"' || html[i] == '\'')) {
        size_t close = html.find(html[i], i + 1);
        if (close == std::string::npos) {
          return std::nullopt;
        }
        i = close + 1;
      } else {
        while (i < html.size() && !std::isspace(static_cast<unsigned char>(html[i])) &&
               html[i] != '>') {
          ++i;
        }
      }
    }
  }
  return std::nullopt;
}

size_t find_end_tag(const std::string& html, size_t from, std::string_view name) {
  const std::string needle = joined({"</", name});
  for (size_t at = from; at < html.size(); ++at) {
    if (html[at] == '<' && lower(std::string_view(html).substr(at, needle.size())) == needle) {
      return at;
    }
  }
  return std::string::npos;
}

// Writes the page out again with the placeholder on every style element, and collects the
// hashes of its inline scripts (those without a src attribute).
bool process_html(Page& page) {
  const std::string& in = page.bytes;
  std::string out;
  size_t i = 0;
  while (i < in.size()) {
    size_t lt = in.find('<', i);
    if (lt == std::string::npos) {
      out.append(in, i, std::string::npos);
      break;
    }
    out.append(in, i, lt - i);
    if (in.compare(lt, 4, "<!--") == 0) {
      size_t close = in.find("-->", lt + 4);
      size_t end = close == std::string::npos ? in.size() : close + 3;
      out.append(in, lt, end - lt);
      i = end;
      continue;
    }
    auto tag = parse_start_tag(in, lt);
    if (!tag) {
      out += '<';
      i = lt + 1;
      continue;
    }
    bool has_nonce =
        std::find(tag->attributes.begin(), tag->attributes.end(), "nonce") != tag->attributes.end();
    if (tag->name == "style" && !has_nonce) {
      out.append(in, lt, tag->name_end - lt);
      out += " nonce=\"";
      out += zerovo::shell::kStyleNoncePlaceholder;
      out += '"';
      out.append(in, tag->name_end, tag->end - tag->name_end);
    } else {
      out.append(in, lt, tag->end - lt);
    }
    i = tag->end;
    if (tag->name == "script" || tag->name == "style") {
      size_t close = find_end_tag(in, i, tag->name);
      if (close == std::string::npos) {
        std::cerr << "embed_pages: " << page.key << ": unclosed <" << tag->name << ">\n";
        return false;
      }
      std::string_view content = std::string_view(in).substr(i, close - i);
      bool external =
          std::find(tag->attributes.begin(), tag->attributes.end(), "src") != tag->attributes.end();
      if (tag->name == "script" && !external && !content.empty()) {
        page.script_hashes.push_back(script_hash(content));
      }
      out.append(content);
      i = close;
    }
  }
  page.bytes = std::move(out);
  return true;
}

std::optional<std::string> compress(const std::string& data) {
  std::string out(BrotliEncoderMaxCompressedSize(data.size()) + 64, '\0');
  size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT,
                             data.size(), reinterpret_cast<const uint8_t*>(data.data()), &size,
                             reinterpret_cast<uint8_t*>(out.data()))) {
    return std::nullopt;
  }
  out.resize(size);
  return out;
}

std::string cpp_string(std::string_view s) {
  std::string out = "\"";
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    if (ch == '"' || ch == '\\') {
      out += '\\';
      out += ch;
    } else if (c >= 0x20 && c < 0x7f && ch != '?') {
      out += ch;
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    }
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: embed_pages FRONTEND_DIR OUT.cpp [NAME=VALUE...]\n";
    return 2;
  }
  std::vector<std::pair<std::string, std::string>> substitutions;
  for (int a = 3; a < argc; ++a) {
    std::string_view def = argv[a];
    size_t eq = def.find('=');
    if (eq == std::string_view::npos || eq == 0) {
      std::cerr << "embed_pages: expected NAME=VALUE, got " << def << "\n";
      return 2;
    }
    substitutions.emplace_back(joined({"@", def.substr(0, eq), "@"}),
                               std::string(def.substr(eq + 1)));
  }
  if (sodium_init() < 0) {
    std::cerr << "embed_pages: libsodium failed to initialise\n";
    return 1;
  }
  const fs::path root = argv[1];
  std::vector<Page> pages;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    if (!it->is_regular_file()) {
      continue;
    }
    Page page;
    page.key = joined({"/", it->path().lexically_relative(root).generic_string()});
    std::ifstream in(it->path(), std::ios::binary);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    page.bytes = buffer.str();
    std::string ext = lower(it->path().extension().string());
    if (ext == ".html" || ext == ".htm") {
      for (const auto& [name, value] : substitutions) {
        for (size_t at = page.bytes.find(name); at != std::string::npos;
             at = page.bytes.find(name, at + value.size())) {
          page.bytes.replace(at, name.size(), value);
        }
      }
      if (!process_html(page)) {
        return 1;
      }
    }
    pages.push_back(std::move(page));
  }
  if (ec) {
    std::cerr << "embed_pages: " << root << ": " << ec.message() << "\n";
    return 1;
  }
  std::sort(pages.begin(), pages.end(), [](const Page& a, const Page& b) { return a.key < b.key; });

  std::ostringstream cpp;
  cpp << "// Generated by tools/embed_pages from public-shell/. Do not edit.\n"
         "#include \"context/app_context.hpp\"\n\n"
         "namespace zerovo::context {\nnamespace {\n\n"
         "using shell::CspHash;\nusing shell::EmbeddedHash;\nusing shell::EmbeddedPage;\n\n";
  for (size_t n = 0; n < pages.size(); ++n) {
    auto stored = compress(pages[n].bytes);
    if (!stored) {
      std::cerr << "embed_pages: brotli failed for " << pages[n].key << "\n";
      return 1;
    }
    cpp << "// " << pages[n].key << ": " << pages[n].bytes.size() << " bytes, " << stored->size()
        << " stored\nconstexpr uint8_t kStored" << n << "[] = {";
    for (size_t b = 0; b < stored->size(); ++b) {
      cpp << (b % 24 == 0 ? "\n    " : " ")
          << static_cast<unsigned>(static_cast<unsigned char>((*stored)[b])) << ",";
    }
    cpp << "\n};\n";
    if (!pages[n].script_hashes.empty()) {
      cpp << "constexpr EmbeddedHash kHashes" << n << "[] = {";
      for (const auto& h : pages[n].script_hashes) {
        cpp << "\n    {CspHash::Kind::script, " << cpp_string(h) << "},";
      }
      cpp << "\n};\n";
    }
  }
  cpp << "\nconstexpr EmbeddedPage kPages[] = {\n";
  for (size_t n = 0; n < pages.size(); ++n) {
    cpp << "    {" << cpp_string(pages[n].key) << ", kStored" << n << ", "
        << (pages[n].script_hashes.empty() ? std::string("{}")
                                           : joined({"kHashes", std::to_string(n)}))
        << "},\n";
  }
  cpp << "};\n\n}  // namespace\n\nEmbeddedAssetTable embedded_asset_table() {\n"
         "  return EmbeddedAssetTable{kPages, {}};\n}\n\n}  // namespace zerovo::context\n";

  const std::string out_path = argv[2];
  std::ofstream out(out_path + ".tmp", std::ios::binary);
  out << cpp.str();
  out.close();
  if (!out) {
    std::cerr << "embed_pages: cannot write " << out_path << "\n";
    return 1;
  }
  fs::rename(out_path + ".tmp", out_path, ec);
  if (ec) {
    std::cerr << "embed_pages: " << ec.message() << "\n";
    return 1;
  }
  return 0;
}
