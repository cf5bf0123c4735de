// Which webviews listen to which event, and the script that hands an event to a page.

#include "shell/core/event_listeners.hpp"

#include <gtest/gtest.h>

namespace zerovo::shell {
namespace {

// A webview stays listed for an event while any of its listener ids remains. `unlisten` reports
// false for an id already removed, and `forget_webview` drops a webview from every event at once.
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
  // The event name is escaped as a JSON string and the payload is serialised compactly.
  // "</script>" passes through unchanged. The script first checks `window.__ZEROVO__`, so the `&&`
  // skips dispatch when that object is missing.
  const std::string script = event_dispatch_script("a\"b", Json{{"n", 1}, {"s", "</script>"}});
  EXPECT_EQ(
      script,
      R"(window.__ZEROVO__&&window.__ZEROVO__.core.dispatchEvent({"event":"a\"b","payload":{"n":1,"s":"</script>"}});)");
}

}  // namespace
}  // namespace zerovo::shell
