/*
 * Compares the embedded page assets of the shared context with the files in the public-shell
 * source directory. Each file must be stored under "/" plus its relative path, and must decompress
 * to the page the build writes. Stored script hashes must be the SHA-256 of each inline script.
 * The tests also check the index page's content and what serve_local_page returns: nonce-stamped
 * style elements and a policy carrying the nonce and hashes. Two tests skip while the start page
 * or the offline page is absent.
 */
#include <gtest/gtest.h>
#include <sodium.h>

#include <filesystem>
#include <regex>

#include "context_fixture.hpp"
#include "shell/assets/page_serving.hpp"

namespace zerovo::context {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::shared_context;

// The search resumes after the inserted text, so a replacement that contains the pattern is not
// rescanned; "<style" becomes "<style nonce=…", and the next search starts past it instead of
// looping forever.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// The page as the build writes it: deployment values in, the placeholder on each style element.
std::string built_page(const fs::path& source) {
  std::string text = read_file(source);
  // Files other than HTML are stored byte for byte.
  if (source.extension() != ".html") {
    return text;
  }
  replace_all(text, "@SERVICE_ORIGIN@", ZEROVO_TEST_SERVICE_ORIGIN);
  replace_all(text, "@PREVIEW_ORIGIN@", ZEROVO_TEST_PREVIEW_ORIGIN);
  replace_all(text, "@BACKEND_DOMAIN@", ZEROVO_TEST_BACKEND_DOMAIN);
  replace_all(text, "<style",
              "<style nonce=\"" + std::string(shell::kStyleNoncePlaceholder) + "\"");
  return text;
}

// Gives a CSP source 'sha256-<base64>'; a 32-byte digest is 44 base64 characters, and with the 9
// characters of quotes and prefix that makes the 53 checked below.
std::string sha256_source(std::string_view script) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(script.data()), script.size());
  // The encoded length includes the terminating NUL that sodium_bin2base64 writes.
  char b64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(b64, sizeof b64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  return "'sha256-" + std::string(b64) + "'";
}

TEST(EmbeddedPages, EveryFileRoundTripsUnderItsKey) {
  const fs::path root = ZEROVO_TEST_PUBLIC_SHELL_DIR;
  const auto& assets = *shared_context().assets;
  std::vector<std::string> expected_keys;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) {
      // generic_string uses '/' on every platform, so root/css/a.css becomes "/css/a.css".
      const std::string key = "/" + entry.path().lexically_relative(root).generic_string();
      expected_keys.push_back(key);
      auto page = assets.get(key);
      ASSERT_TRUE(page.has_value()) << key;
      EXPECT_EQ(*page, built_page(entry.path())) << key;
    }
  }
  // Directory iteration order is unspecified, so the files are sorted here, while iterate is
  // expected to visit keys already in sorted order.
  std::sort(expected_keys.begin(), expected_keys.end());
  std::vector<std::string> keys;
  assets.iterate([&](std::string_view key, std::span<const uint8_t> stored) {
    keys.emplace_back(key);
    // The stored bytes are brotli-compressed, and decompressing them must give what get returns.
    EXPECT_EQ(shell::brotli_decompress(stored), assets.get(key)) << key;
  });
  EXPECT_EQ(keys, expected_keys);
  EXPECT_TRUE(std::find(keys.begin(), keys.end(), "/index.html") != keys.end());
  EXPECT_EQ(assets.get("/no-such-page.html"), std::nullopt);
}

TEST(EmbeddedPages, ScriptHashesAreThoseOfTheInlineScriptsAsStored) {
  const auto& assets = *shared_context().assets;
  // The match is non-greedy, and [\s\S] spans newlines; only <script> tags without attributes
  // count.
  const std::regex script(R"(<script>([\s\S]*?)</script>)");
  bool any = false;
  assets.iterate([&](std::string_view key, std::span<const uint8_t>) {
    std::string page = *assets.get(key);
    std::vector<std::string> expected;
    for (auto it = std::sregex_iterator(page.begin(), page.end(), script);
         it != std::sregex_iterator(); ++it) {
      expected.push_back(sha256_source((*it)[1].str()));
    }
    std::vector<std::string> stored;
    for (const auto& h : assets.script_hashes(key)) {
      EXPECT_EQ(h.kind, shell::CspHash::Kind::script);
      EXPECT_EQ(h.value.size(), 53u);
      stored.push_back(h.value);
    }
    EXPECT_EQ(stored, expected) << key;
    any = any || !stored.empty();
  });
  EXPECT_TRUE(assets.script_hashes("/index.html").empty());
  // With no start page, no page needs to have an inline script.
  if (!fs::exists(fs::path(ZEROVO_TEST_PUBLIC_SHELL_DIR) / "bootstrap.html")) {
    GTEST_SKIP() << "the start page is not in public-shell/ yet";
  }
  EXPECT_TRUE(any);
}

TEST(EmbeddedPages, IndexIsTheTitledEmptyPage) {
  auto page = shared_context().assets->get("/index.html");
  ASSERT_TRUE(page);
  EXPECT_NE(page->find("<title>MIRELO ZEROVO</title>"), std::string::npos);
  EXPECT_NE(page->find("<body></body>"), std::string::npos);
  EXPECT_EQ(page->find("<script"), std::string::npos);
  EXPECT_EQ(page->find("<style"), std::string::npos);
}

TEST(EmbeddedPages, ServedPagesCarryTheNonceAndTheirHashes) {
  const auto& context = shared_context();
  const std::string nonce = shell::make_style_nonce();
  auto served = shell::serve_local_page(*context.assets, "/offline",
                                        context.config.content_security_policy, nonce);
  ASSERT_TRUE(served);
  // "/offline" resolves to "/offline.html" only when that page exists; otherwise the test skips.
  if (served->key != "/offline.html") {
    GTEST_SKIP() << "the offline page is not in public-shell/ yet";
  }
  // Every placeholder has been replaced by the nonce for this response.
  EXPECT_EQ(served->body.find(shell::kStyleNoncePlaceholder), std::string::npos);
  EXPECT_NE(served->body.find("nonce=\"" + nonce + "\""), std::string::npos);
  for (const auto& h : context.assets->script_hashes("/offline.html")) {
    EXPECT_NE(served->content_security_policy->find(h.value), std::string::npos);
  }
  EXPECT_NE(served->content_security_policy->find("'nonce-" + nonce + "'"), std::string::npos);
  // Lookup is case-sensitive, so an unknown path falls back to the index page.
  auto fallback = shell::serve_local_page(*context.assets, "/Offline.html",
                                          context.config.content_security_policy, nonce);
  ASSERT_TRUE(fallback);
  EXPECT_EQ(fallback->key, "/index.html");
}

}  // namespace
}  // namespace zerovo::context
