// HTTP GET over libcurl against a loopback server (update_server.py) started by the test.

#include "shell/updater/http_client.hpp"

#include <gtest/gtest.h>

#include "updater_fixture.hpp"

namespace zerovo {
namespace {

using namespace shell::updater;

class HttpClient : public ::testing::Test {
 protected:
  // Files named after a path with .status, .redirect or .endless added decide how the loopback
  // server answers that path, as the tests below rely on.
  void SetUp() override {
    ASSERT_TRUE(server.running()) << "the loopback server did not start";
    body.reserve(300000);
    // The body is 300000 bytes cycling a to z, large enough to arrive in several chunks.
    for (size_t i = 0; body.size() < 300000; ++i)
      body += static_cast<char>('a' + i % 26);
    testing::write_file(folder.path() / "app.deb", body);
    testing::write_file(folder.path() / "latest.json", "{\"version\":\"0.2.0\"}");
    testing::write_file(folder.path() / "missing.json.status", "404");
    testing::write_file(folder.path() / "moved.deb.redirect", server.url("/app.deb"));
    // Redirects to plain http off loopback, which the policy must refuse.
    testing::write_file(folder.path() / "away.deb.redirect", "http://example.invalid/app.deb");
    // Redirects to itself, so the redirect limit is reached.
    testing::write_file(folder.path() / "loop.deb.redirect", server.url("/loop.deb"));
    testing::write_file(folder.path() / "empty.json.status", "204");
  }
  HttpGetOptions options() const {
    // Plain http is allowed on loopback so the test server can be used, and the 1 MiB limit is
    // above the 300000-byte body.
    return {.policy = {.allow_loopback_http = true}, .max_bytes = 1024 * 1024};
  }

  testing::TempFolder folder;
  testing::LoopbackServer server{folder.path()};
  std::string body;
};

TEST_F(HttpClient, GetsTheBodyAndReportsItsLengthAndChunks) {
  // The outer optional records whether on_start ran, and the inner one holds the length it was
  // given, if any.
  std::optional<std::optional<uint64_t>> started;
  size_t chunks = 0;
  uint64_t total = 0;
  HttpGetOptions given = options();
  given.on_start = [&](std::optional<uint64_t> length) {
    EXPECT_FALSE(started.has_value()) << "started twice";
    EXPECT_EQ(total, 0u) << "a chunk came before the start";
    started = length;
  };
  given.on_chunk = [&](size_t length) {
    ++chunks;
    total += length;
  };
  auto response = http_get(server.url("/app.deb"), given);
  ASSERT_TRUE(response.has_value()) << response.error();
  EXPECT_EQ(response->status, 200);
  EXPECT_EQ(std::string(response->body.begin(), response->body.end()), body);
  ASSERT_TRUE(started.has_value());
  // on_start gets the full length before any chunk arrives.
  EXPECT_EQ(*started, body.size());
  EXPECT_EQ(total, body.size());
  // More than one chunk shows the body was passed on as it streamed.
  EXPECT_GT(chunks, 1u);
}

TEST_F(HttpClient, FollowsRedirectsOnlyWhereThePolicyAllows) {
  auto moved = http_get(server.url("/moved.deb"), options());
  ASSERT_TRUE(moved.has_value()) << moved.error();
  EXPECT_EQ(moved->body.size(), body.size());

  auto away = http_get(server.url("/away.deb"), options());
  ASSERT_FALSE(away.has_value());
  // The error names the redirect target, not the URL first asked for.
  EXPECT_EQ(away.error(), "update downloads must use https: http://example.invalid/app.deb");

  auto loop = http_get(server.url("/loop.deb"), options());
  ASSERT_FALSE(loop.has_value());
  // The error names the starting URL and the limit of 5 redirects.
  EXPECT_EQ(loop.error(),
            "the update server redirected more than 5 times from " + server.url("/loop.deb"));
}

TEST_F(HttpClient, RefusesErrorsPlainHttpAndOversizedBodies) {
  auto missing = http_get(server.url("/missing.json"), options());
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(),
            "the update server answered HTTP 404 for " + server.url("/missing.json"));

  auto no_content = http_get(server.url("/empty.json"), options());
  ASSERT_TRUE(no_content.has_value()) << no_content.error();
  // A 204 counts as success, not as an error status.
  EXPECT_EQ(no_content->status, 204);

  HttpGetOptions strict = options();
  strict.policy.allow_loopback_http = false;
  strict.what = "update endpoints";
  auto plain = http_get(server.url("/latest.json"), strict);
  ASSERT_FALSE(plain.has_value());
  // The what text begins the error, and the refused URL ends it.
  EXPECT_EQ(plain.error(), "update endpoints must use https: " + server.url("/latest.json"));

  HttpGetOptions small = options();
  small.max_bytes = 1000;
  auto large = http_get(server.url("/app.deb"), small);
  ASSERT_FALSE(large.has_value());
  // The 300000-byte body is over max_bytes of 1000, so the error gives the limit in bytes.
  EXPECT_EQ(large.error(),
            "the answer of " + server.url("/app.deb") + " is larger than the limit of 1000 bytes");

  // Nothing is expected to listen on port 1 of loopback, so the error starts with could not be
  // reached and the URL.
  auto refused = http_get("http://127.0.0.1:1/latest.json", options());
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(refused.error().starts_with(
      "the update server could not be reached at http://127.0.0.1:1/latest.json: "))
      << refused.error();
}

// An endless answer with no length (a server that never stops) ends at the limit; handed to a
// sink, none of it is held in the response.
TEST_F(HttpClient, AnEndlessBodyEndsAtTheLimitWithoutBeingKept) {
  testing::write_file(folder.path() / "endless.deb", "");
  // An empty file plus an .endless marker makes the server stream without end.
  testing::write_file(folder.path() / "endless.deb.endless", "");
  HttpGetOptions given = options();
  given.max_bytes = 3 * 1024 * 1024;
  uint64_t sunk = 0;
  given.body_sink = [&sunk](std::span<const uint8_t> bytes) -> std::expected<void, std::string> {
    sunk += bytes.size();
    return {};
  };
  auto endless = http_get(server.url("/endless.deb"), given);
  ASSERT_FALSE(endless.has_value());
  EXPECT_EQ(endless.error(), "the answer of " + server.url("/endless.deb") +
                                 " is larger than the limit of 3145728 bytes");
  EXPECT_LE(sunk, given.max_bytes);
  // The sink got more than half the limit, and never more than the limit, before the transfer was
  // stopped.
  EXPECT_GT(sunk, given.max_bytes / 2);

  // The sink's own error ends the transfer with its text; a sink that takes everything leaves
  // the response's body empty.
  given.body_sink = [](std::span<const uint8_t>) -> std::expected<void, std::string> {
    return std::unexpected(std::string("cannot write the update: disk full"));
  };
  auto refused = http_get(server.url("/app.deb"), given);
  ASSERT_FALSE(refused.has_value());
  // The sink's error text becomes http_get's error unchanged.
  EXPECT_EQ(refused.error(), "cannot write the update: disk full");
  given.body_sink = [](std::span<const uint8_t>) -> std::expected<void, std::string> { return {}; };
  auto taken = http_get(server.url("/app.deb"), given);
  ASSERT_TRUE(taken.has_value()) << taken.error();
  EXPECT_TRUE(taken->body.empty());
  // body_size still counts the bytes that were handed to the sink.
  EXPECT_EQ(taken->body_size, body.size());
}

}  // namespace
}  // namespace zerovo
