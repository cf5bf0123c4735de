/*
 * Tests the embedded page table and how pages are served from it. The fixture builds a table of
 * real brotli streams, one page carrying its own CSP script hash, and looks pages up by exact key.
 * serve_local_page tries a fallback list of keys and decompresses the page; for HTML only, it
 * swaps in the style nonce and completes the policy. Decompression of bad streams and the random
 * style nonce are tested as well.
 */
#include "shell/assets/page_serving.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <sodium.h>

#include <set>

#include "shell/assets/embedded_asset_table.hpp"

namespace zerovo::shell {
namespace {

std::vector<uint8_t> compress(std::string_view text) {
  // Sized to brotli's worst-case bound plus slack. size goes in as the capacity and comes back as
  // the written length, which the resize then keeps.
  std::vector<uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 64);
  size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(
      BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
      reinterpret_cast<const uint8_t*>(text.data()), &size, out.data()));
  out.resize(size);
  return out;
}

// A page table like the generated one, built here from real brotli streams.
class PageTableTest : public ::testing::Test {
 protected:
  const std::string index_ = "<!DOCTYPE html><title>MIRELO ZEROVO</title><body></body>";
  const std::string offline_ =
      "<style nonce=\"__ZEROVO_STYLE_NONCE__\">p{}</style><script>go()</script>";
  const std::string guide_ = "<p>guide</p>";
  const std::string script_ = "console.log(1)\n";
  // Members initialise in declaration order, so each text exists before compress reads it, and the
  // streams are filled before pages_ is built.
  std::vector<uint8_t> index_z_ = compress(index_), offline_z_ = compress(offline_),
                       guide_z_ = compress(guide_), script_z_ = compress(script_);
  EmbeddedHash offline_hashes_[1] = {{CspHash::Kind::script, "'sha256-AAAA='"}};
  EmbeddedHash global_[1] = {{CspHash::Kind::style, "'sha256-GGGG='"}};
  // The keys are listed in ascending order, the same order that iterate reports them in below.
  std::vector<EmbeddedPage> pages_{
      {"/app.js", script_z_, {}},
      {"/docs/index.html", guide_z_, {}},
      {"/index.html", index_z_, {}},
      {"/offline.html", offline_z_, offline_hashes_},
  };
  EmbeddedAssets assets_{EmbeddedAssetTable{pages_, {}}};
};

TEST_F(PageTableTest, GetIterateAndHashesAnswerForTheTableOnly) {
  EXPECT_EQ(assets_.get("/index.html"), index_);
  EXPECT_EQ(assets_.get("/offline.html"), offline_);
  // get matches the exact key, case included, and has no fallback, unlike serve_local_page.
  EXPECT_EQ(assets_.get("/Offline.html"), std::nullopt);
  EXPECT_EQ(assets_.get("/missing.html"), std::nullopt);
  std::vector<std::string> keys;
  // iterate passes the stored compressed bytes, not the decoded text, as the offline stream
  // comparison shows.
  assets_.iterate([&](std::string_view key, std::span<const uint8_t> stored) {
    keys.emplace_back(key);
    if (key == "/offline.html") {
      EXPECT_EQ(std::vector<uint8_t>(stored.begin(), stored.end()), offline_z_);
    }
  });
  EXPECT_EQ(keys, (std::vector<std::string>{"/app.js", "/docs/index.html", "/index.html",
                                            "/offline.html"}));
  EXPECT_EQ(assets_.script_hashes("/offline.html"),
            (std::vector<CspHash>{{CspHash::Kind::script, "'sha256-AAAA='"}}));
  EXPECT_TRUE(assets_.script_hashes("/index.html").empty());

  // With a global style hash added, script_hashes gives the global entries before the page's own,
  // two in total.
  EmbeddedAssets with_global{EmbeddedAssetTable{pages_, global_}};
  auto hashes = with_global.script_hashes("/offline.html");
  ASSERT_EQ(hashes.size(), 2u);
  EXPECT_EQ(hashes[0].value, "'sha256-GGGG='");  // the global ones first
}

TEST_F(PageTableTest, CorruptOrTruncatedStreamGivesNothing) {
  // Dropping the last two bytes cuts the stream short, and the four fixed bytes are not a valid
  // stream; both must decode to nothing.
  std::vector<uint8_t> truncated(offline_z_.begin(), offline_z_.end() - 2);
  std::vector<uint8_t> garbage{0xff, 0x00, 0x13, 0x37};
  EXPECT_EQ(brotli_decompress(truncated), std::nullopt);
  EXPECT_EQ(brotli_decompress(garbage), std::nullopt);
  EXPECT_EQ(brotli_decompress(offline_z_), offline_);
}

TEST_F(PageTableTest, LookupFallsBackInOrder) {
  struct Case {
    const char* request;
    const char* key;
  };
  // Candidates are tried in the order page_lookup_candidates gives: one trailing "/" removed, then
  // the path as is, then with ".html", then with "/index.html", and finally "/index.html". So
  // "/offline/" reaches "/offline.html" on its second try.
  const Case cases[] = {
      {"/offline.html", "/offline.html"},
      {"offline.html", "/offline.html"},
      {"/offline", "/offline.html"},   // path + ".html"
      {"/offline/", "/offline.html"},  // one trailing "/" removed first
      {"/docs", "/docs/index.html"},   // path + "/index.html"
      {"/docs/", "/docs/index.html"},
      {"", "/index.html"},
      {"/", "/index.html"},
      {"/Offline.html", "/index.html"},  // case differs: no page, the fallback
      {"/no/such/page", "/index.html"},
      {"/app.js", "/app.js"},
  };
  for (const Case& c : cases) {
    auto page = serve_local_page(assets_, c.request, "default-src 'self'", "N0nce");
    // Every request finds a page, because "/index.html" is always the last candidate and exists in
    // this table.
    ASSERT_TRUE(page.has_value()) << c.request;
    EXPECT_EQ(page->key, c.key) << c.request;
  }
  EXPECT_EQ(page_lookup_candidates("/a/"),
            (std::vector<std::string>{"/a", "/a.html", "/a/index.html", "/index.html"}));
}

TEST_F(PageTableTest, HtmlPagesGetTheCompletedPolicyAndTheNonce) {
  const std::string policy =
      "default-src 'self'; script-src 'self' 'unsafe-inline'; style-src 'self' 'unsafe-inline' "
      "https:; frame-ancestors 'none'";
  // The nonce placeholder in the body becomes the given nonce. The page's hash is appended to
  // script-src and 'nonce-...' to style-src, while the other directives stay in place.
  auto page = serve_local_page(assets_, "/offline.html", policy, "abc123==");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->mime_type, "text/html");
  EXPECT_EQ(page->body, "<style nonce=\"abc123==\">p{}</style><script>go()</script>");
  EXPECT_EQ(page->content_security_policy,
            "default-src 'self'; script-src 'self' 'unsafe-inline' 'sha256-AAAA='; style-src "
            "'self' 'unsafe-inline' https: 'nonce-abc123=='; frame-ancestors 'none'");

  // The index has no hashes of its own, so script-src stays as given, but style-src still gets the
  // nonce.
  auto index = serve_local_page(assets_, "/", policy, "n");
  ASSERT_TRUE(index);
  EXPECT_EQ(index->content_security_policy,
            "default-src 'self'; script-src 'self' 'unsafe-inline'; style-src 'self' "
            "'unsafe-inline' https: 'nonce-n'; frame-ancestors 'none'");

  // A non-HTML page gets its MIME type from the extension and its body unchanged, with no policy
  // attached.
  auto script = serve_local_page(assets_, "/app.js", policy, "n");
  ASSERT_TRUE(script);
  EXPECT_EQ(script->mime_type, "text/javascript");
  EXPECT_EQ(script->body, script_);
  EXPECT_EQ(script->content_security_policy, std::nullopt);
}

TEST(PagePolicy, AddsMissingDirectives) {
  // When script-src or style-src is missing, it is appended holding only the hash or the nonce.
  EXPECT_EQ(complete_policy("default-src 'self'", {{CspHash::Kind::script, "'sha256-X='"}}, "n"),
            "default-src 'self'; script-src 'sha256-X='; style-src 'nonce-n'");
}

TEST(PageNonce, FreshBase64OfSixteenBytes) {
  std::set<std::string> seen;
  for (int i = 0; i < 20; ++i) {
    // Each nonce must decode as standard padded base64 to exactly 16 bytes, and the 20 calls must
    // give 20 different values.
    std::string nonce = make_style_nonce();
    unsigned char bin[32];
    size_t len = 0;
    ASSERT_EQ(sodium_base642bin(bin, sizeof bin, nonce.data(), nonce.size(), nullptr, &len, nullptr,
                                sodium_base64_VARIANT_ORIGINAL),
              0)
        << nonce;
    EXPECT_EQ(len, 16u);
    seen.insert(nonce);
  }
  EXPECT_EQ(seen.size(), 20u);
}

}  // namespace
}  // namespace zerovo::shell
