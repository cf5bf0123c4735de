// The display-free rules of the GTK shell: where the window may navigate, which webviews listen
// to which event, and the script that hands an event to a page.

#include <gtest/gtest.h>

#include "shell/core/event_listeners.hpp"
#include "shell/core/navigation_rules.hpp"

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

TEST(EventListeners, TracksListenersPerWebviewAndEvent) {
  EventListeners listeners;
  listeners.listen("main", "progress", 1);
  listeners.listen("main", "progress", 2);
  listeners.listen("other", "progress", 1);
  listeners.listen("other", "done", 3);
  EXPECT_EQ(listeners.listening_webviews("progress"), (std::vector<std::string>{"main", "other"}));
  EXPECT_TRUE(listeners.unlisten("main", "progress", 1));
  EXPECT_FALSE(listeners.unlisten("main", "progress", 1));
  EXPECT_EQ(listeners.listening_webviews("progress"), (std::vector<std::string>{"main", "other"}));
  EXPECT_TRUE(listeners.unlisten("main", "progress", 2));
  EXPECT_EQ(listeners.listening_webviews("progress"), std::vector<std::string>{"other"});
  listeners.forget_webview("other");
  EXPECT_TRUE(listeners.listening_webviews("progress").empty());
  EXPECT_TRUE(listeners.listening_webviews("done").empty());
}

TEST(EventListeners, TheDispatchScriptCarriesTheEventAsJson) {
  const std::string script = event_dispatch_script("a\"b", Json{{"n", 1}, {"s", "</script>"}});
  EXPECT_EQ(
      script,
      R"(window.__ZEROVO__&&window.__ZEROVO__.core.dispatchEvent({"event":"a\"b","payload":{"n":1,"s":"</script>"}});)");
}

}  // namespace
}  // namespace zerovo::shell
