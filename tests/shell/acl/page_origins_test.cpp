// The origins that get the page API: the same decisions as the access check by origin.

#include "shell/acl/page_origins.hpp"

#include <gtest/gtest.h>

#include "context/context_fixture.hpp"

namespace zerovo::context {
namespace {

using shell::PageOrigins;
using testing::shared_context;

// Builds an authority whose one capability grants "plugin:app|version": a LocalCaller grant when
// local is set, plus one RemoteCaller grant per compiled URL pattern. page_origins derives its
// answer from these grants alone.
shell::PermissionAuthority authority_with(const std::vector<std::string>& patterns, bool local) {
  shell::ResolvedCapability capability;
  auto& grants = capability.allowed_commands["plugin:app|version"];
  if (local)
    grants.push_back(shell::CommandGrant{.context = shell::LocalCaller{}});
  for (const std::string& text : patterns) {
    auto pattern = shell::UrlPattern::compile(text);
    EXPECT_TRUE(pattern) << text;
    grants.push_back(shell::CommandGrant{.context = shell::RemoteCaller{*pattern}});
  }
  return shell::PermissionAuthority({}, std::move(capability));
}

TEST(PageOrigins, TheCapabilitysOwnAreOurPagesAndTheServiceAndPreviewOrigins) {
  // The shared context's authority is expected to give our own pages plus exactly the service and
  // preview origins built into the tests.
  const PageOrigins origins = shell::page_origins(shared_context().authority);
  EXPECT_TRUE(origins.local);
  auto remote = [](const std::string& origin) {
    const size_t colon = origin.find("://");
    return PageOrigins::Remote{origin.substr(0, colon), origin.substr(colon + 3), ""};
  };
  std::vector<PageOrigins::Remote> expected = {remote(ZEROVO_TEST_SERVICE_ORIGIN),
                                               remote(ZEROVO_TEST_PREVIEW_ORIGIN)};
  // page_origins gives the remote origins in sorted order, so the expectation is sorted before
  // comparing.
  std::ranges::sort(expected);
  EXPECT_EQ(origins.remote, expected);
}

// In the JSON, each remote is a [scheme, host, port] triple, and the port is empty when it is the
// scheme's default.
TEST(PageOrigins, PatternsBecomeOriginsAndAllowLists) {
  const struct {
    const char* name;
    std::vector<std::string> patterns;
    bool local;
    const char* json;
    std::vector<std::string> allow_list;
  } cases[] = {
      {"nothing granted", {}, false, R"({"local":false,"remote":[]})", {}},
      {"our pages", {}, true, R"({"local":true,"remote":[]})", {"zerovo://localhost/*"}},
      {"an origin, twice",
       {"https://app.example/**", "https://app.example/*"},
       false,
       R"({"local":false,"remote":[["https","app.example",""]]})",
       {"https://app.example/*"}},
      {"a port, and the default port left out",
       {"https://app.example:8443/**", "https://b.example:443/**"},
       false,
       R"({"local":false,"remote":[["https","app.example","8443"],["https","b.example",""]]})",
       {"https://app.example/*", "https://b.example/*"}},
      {"host patterns that WebKit's allow list says, and one it cannot",
       {"https://*.app.example/**", "http://a*b.example/**"},
       false,
       R"({"local":false,"remote":[["http","a*b.example",""],["https","*.app.example",""]]})",
       {"http://*/*", "https://*.app.example/*"}},
      // The access check matches an origin followed by "/": a pattern of one path never does.
      {"a pattern no origin matches",
       {"https://app.example/only/this"},
       false,
       R"({"local":false,"remote":[]})",
       {}},
  };
  for (const auto& c : cases) {
    const PageOrigins origins = shell::page_origins(authority_with(c.patterns, c.local));
    EXPECT_EQ(shell::page_origins_json(origins), c.json) << c.name;
    EXPECT_EQ(shell::page_origins_allow_list(origins), c.allow_list) << c.name;
  }
}

}  // namespace
}  // namespace zerovo::context
