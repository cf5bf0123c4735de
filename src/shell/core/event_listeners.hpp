#pragma once
// Which webview listens to which event, as the pages announce it through plugin:event|listen
// and plugin:event|unlisten, and the script that hands an event to a page.

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/json/json_text.hpp"

namespace zerovo::shell {

class EventListeners {
 public:
  void listen(std::string_view webview, std::string_view event, int64_t id);
  // False when no such listener was registered.
  bool unlisten(std::string_view webview, std::string_view event, int64_t id);
  // A page that loads a new document loses its listeners.
  void forget_webview(std::string_view webview);

  // The webviews with at least one listener for the event, in label order.
  std::vector<std::string> listening_webviews(std::string_view event) const;

 private:
  mutable std::mutex mutex_;
  // (webview, event) -> listener ids
  std::map<std::pair<std::string, std::string>, std::set<int64_t>, std::less<>> listeners_;
};

// The script that delivers an event to the page's listeners.
std::string event_dispatch_script(std::string_view event, const Json& payload);

}  // namespace zerovo::shell
