// Where the window may navigate: our own pages and the allowed origins, and in the test build the
// loopback servers of the end-to-end tests.

#include "shell/core/navigation_rules.hpp"

#include <gtest/gtest.h>

namespace zerovo::shell {
namespace {

TEST(NavigationRules, KeepsTheWindowOnOurPagesAndTheAllowedOrigins) {
  const NavigationRules shipped{{"https://app.example", "https://preview.example"}, false};
  const NavigationRules tests{{"https://app.example"}, true};
  struct Case {
    const char* uri;
    bool shipped;
    bool tests;
  };
  const Case cases[] = {
      {"zerovo://localhost/bootstrap.html", true, true},
      {"zerovo://localhost/offline.html?x=1#y", true, true},
      {"zerovo://ipc/get_download_folder", false, false},
      {"zerovo://localhostevil/", false, false},
      {"https://app.example/", true, true},
      {"https://app.example/library?tab=2", true, true},
      {"https://preview.example/x", true, false},
      {"http://app.example/", false, false},
      {"https://app.example.evil.com/", false, false},
      {"https://app.example:8443/", false, false},
      {"https://evil.example/?https://app.example/", false, false},
      {"file:///home/user/Music/kick.wav", false, false},
      {"about:blank", true, true},
      {"about:srcdoc", true, true},
      {"data:text/html,hello", false, false},
      {"http://127.0.0.1:8080/page.html", false, true},
      {"http://localhost:9/", false, true},
      {"mailto:someone@example.com", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uri);
    EXPECT_EQ(navigation_allowed(c.uri, shipped), c.shipped);
    EXPECT_EQ(navigation_allowed(c.uri, tests), c.tests);
  }
}

}  // namespace
}  // namespace zerovo::shell
