// The update manifest, the target name and the transport rules for update URLs.

#include "shell/updater/manifest.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "shell/updater/transport.hpp"

namespace zerovo {
namespace {

using namespace shell::updater;
using shell::Json;

// Builds a fresh manifest on each call, so a case that edits its copy leaves the others untouched;
// there are two targets, so picking one by name has another entry to pass over.
Json manifest() {
  return Json{
      {"version", "0.2.0"},
      {"notes", "Faster sample search"},
      {"pub_date", "2025-01-31T12:00:00Z"},
      {"platforms",
       {{"linux-x86_64",
         {{"url", "https://dl.example/app_0.2.0_amd64.deb"}, {"signature", "c2lnbmF0dXJl"}}},
        {"windows-x86_64",
         {{"url", "https://dl.example/app_0.2.0_x64-setup.exe"}, {"signature", "d2lu"}}}}}};
}

TEST(UpdateManifest, TakesTheReleaseOfTheTarget) {
  // The parser takes the manifest as JSON text, hence dump(), together with the target whose entry
  // it must pick.
  auto release = parse_manifest(manifest().dump(), "linux-x86_64");
  ASSERT_TRUE(release.has_value()) << release.error();
  EXPECT_EQ(release->version.to_string(), "0.2.0");
  EXPECT_EQ(release->notes, "Faster sample search");
  EXPECT_EQ(release->pub_date, "2025-01-31T12:00:00Z");
  EXPECT_EQ(release->target, "linux-x86_64");
  EXPECT_EQ(release->url, "https://dl.example/app_0.2.0_amd64.deb");
  EXPECT_EQ(release->signature, "c2lnbmF0dXJl");
  // raw holds the whole parsed document, not only the chosen platform's entry.
  EXPECT_EQ(release->raw, manifest());

  auto windows = parse_manifest(manifest().dump(), "windows-x86_64");
  ASSERT_TRUE(windows.has_value());
  EXPECT_EQ(windows->url, "https://dl.example/app_0.2.0_x64-setup.exe");

  // An absent notes and a null pub_date both come back as empty optionals, not as errors.
  Json bare = manifest();
  bare.erase("notes");
  bare["pub_date"] = nullptr;
  auto without_extras = parse_manifest(bare.dump(), "linux-x86_64");
  ASSERT_TRUE(without_extras.has_value()) << without_extras.error();
  EXPECT_FALSE(without_extras->notes.has_value());
  EXPECT_FALSE(without_extras->pub_date.has_value());
}

TEST(UpdateManifest, RefusesIncompleteManifestsWithAClearText) {
  struct Case {
    const char* name;
    std::function<void(Json&)> change;
    std::string text;  // the expected error
  };
  // Each case makes one change to an otherwise valid manifest, so the expected text names that
  // change alone; for version a wrong type gives the same text as a missing key, and an empty
  // signature counts as missing.
  const Case cases[] = {
      {"no version", [](Json& m) { m.erase("version"); },
       "the update manifest has no `version` text"},
      {"version not a text", [](Json& m) { m["version"] = 2; },
       "the update manifest has no `version` text"},
      {"version not semver", [](Json& m) { m["version"] = "v0.2"; },
       "the update manifest has the version \"v0.2\", which is not a semantic version: "
       "unexpected end of input while parsing version number"},
      {"notes not a text", [](Json& m) { m["notes"] = Json::array(); },
       "the update manifest has a `notes` that is not a text"},
      {"no platforms", [](Json& m) { m.erase("platforms"); },
       "the update manifest has no `platforms` object"},
      {"unknown target", [](Json& m) { m["platforms"].erase("linux-x86_64"); },
       "the update manifest offers no update for linux-x86_64"},
      {"entry not an object", [](Json& m) { m["platforms"]["linux-x86_64"] = "x"; },
       "the update manifest has a `linux-x86_64` entry that is not an object"},
      {"no url", [](Json& m) { m["platforms"]["linux-x86_64"].erase("url"); },
       "the update manifest has no `url` text for linux-x86_64"},
      {"empty signature", [](Json& m) { m["platforms"]["linux-x86_64"]["signature"] = ""; },
       "the update manifest has no `signature` text for linux-x86_64"},
  };
  for (const Case& c : cases) {
    Json m = manifest();
    c.change(m);
    auto release = parse_manifest(m.dump(), "linux-x86_64");
    ASSERT_FALSE(release.has_value()) << c.name;
    EXPECT_EQ(release.error(), c.text) << c.name;
  }
  // A top-level array is valid JSON but not an object, so only the end of the text is checked; the
  // truncated text fails in the JSON reader itself.
  EXPECT_TRUE(parse_manifest("[1, 2]", "linux-x86_64").error().ends_with("is not a JSON object"));
  EXPECT_TRUE(parse_manifest("{\"version\":", "linux-x86_64")
                  .error()
                  .starts_with("the update manifest is not JSON: "));
}

// Its place is given like every other reading error's: the bracket that opens the 129th level.
TEST(UpdateManifest, AValueNestedTooDeeplyIsNotRead) {
  std::string text = manifest().dump();
  // The opening brace is column 1 and `"extra":` fills columns 2 to 9, so the brackets start at
  // column 10 and the 128th of them, at column 137, is the error's place; the closing brackets
  // keep the text balanced, so depth is its only fault.
  text.insert(1, "\"extra\":" + std::string(100'000, '[') + std::string(100'000, ']') + ",");
  auto release = parse_manifest(text, "linux-x86_64");
  ASSERT_FALSE(release.has_value());
  EXPECT_EQ(release.error(),
            "the update manifest is not JSON: recursion limit exceeded at line 1 column 137");
}

TEST(UpdateManifest, TheTargetNamesLinuxAndTheBuildsArchitecture) {
  // On x86_64 builds the exact name is known; on other architectures only the linux- prefix is
  // checked.
  const std::string target = current_target();
  EXPECT_TRUE(target.starts_with("linux-")) << target;
#if defined(__x86_64__)
  EXPECT_EQ(target, "linux-x86_64");
#endif
}

TEST(UpdateTransport, OnlyHttpsUnlessLoopbackHttpIsAllowed) {
  struct Case {
    const char* url;
    bool strict;    // allowed with no allowance
    bool loopback;  // allowed when loopback http is allowed
    bool insecure;  // allowed with dangerousInsecureTransportProtocol
  };
  const Case cases[] = {
      {"https://app.mirelo-zerovo.example/api/desktop/update/latest.json", true, true, true},
      {"https://127.0.0.1:8443/latest.json", true, true, true},
      {"http://app.mirelo-zerovo.example/latest.json", false, false, true},
      {"http://127.0.0.1:8080/latest.json", false, true, true},
      {"http://127.1.2.3/latest.json", false, true, true},
      {"http://localhost:8080/latest.json", false, true, true},
      {"http://[::1]:8080/latest.json", false, true, true},
      {"http://127.example/latest.json", false, false, true},
      {"ftp://127.0.0.1/latest.json", false, false, false},
      {"file:///tmp/latest.json", false, false, false},
      {"not a url", false, false, false},
  };
  for (const Case& c : cases) {
    // The third argument names what is being checked and opens the error text, as the last check
    // shows.
    EXPECT_EQ(check_transport(c.url, {}, "update endpoints").has_value(), c.strict) << c.url;
    EXPECT_EQ(check_transport(c.url, {.allow_loopback_http = true}, "x").has_value(), c.loopback)
        << c.url;
    EXPECT_EQ(check_transport(c.url, {.allow_insecure_http = true}, "x").has_value(), c.insecure)
        << c.url;
  }
  EXPECT_EQ(check_transport("http://127.0.0.1/x.deb", {}, "update downloads").error(),
            "update downloads must use https: http://127.0.0.1/x.deb");
}

}  // namespace
}  // namespace zerovo
