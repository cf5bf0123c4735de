/*
 * Keeps a map from (webview label, event name) to a set of listener ids, and builds the script
 * that hands one event to a page. listen, unlisten and forget_webview change the map, and
 * listening_webviews reads it. Every method holds the mutex for its whole body, so calls may come
 * from any thread.
 */
#include "shell/core/event_listeners.hpp"

namespace zerovo::shell {

void EventListeners::listen(std::string_view webview, std::string_view event, int64_t id) {
  std::lock_guard lock(mutex_);
  // operator[] creates the entry on first use, and the set keeps a repeated id only once.
  listeners_[{std::string(webview), std::string(event)}].insert(id);
}

bool EventListeners::unlisten(std::string_view webview, std::string_view event, int64_t id) {
  std::lock_guard lock(mutex_);
  auto found = listeners_.find(std::pair{std::string(webview), std::string(event)});
  if (found == listeners_.end() || found->second.erase(id) == 0)
    return false;
  // Dropping an emptied set keeps the map free of keys that have no ids.
  if (found->second.empty())
    listeners_.erase(found);
  return true;
}

void EventListeners::forget_webview(std::string_view webview) {
  std::lock_guard lock(mutex_);
  std::erase_if(listeners_, [&](const auto& entry) { return entry.first.first == webview; });
}

std::vector<std::string> EventListeners::listening_webviews(std::string_view event) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& [key, ids] : listeners_) {
    if (key.second == event && !ids.empty())
      out.push_back(key.first);
  }
  return out;
}

std::string event_dispatch_script(std::string_view event, const Json& payload) {
  Json message = Json::object();
  message["event"] = std::string(event);
  message["payload"] = payload;
  // The guard makes the script do nothing on a page where window.__ZEROVO__ is absent.
  return "window.__ZEROVO__&&window.__ZEROVO__.core.dispatchEvent(" + to_compact_json(message) +
         ");";
}

}  // namespace zerovo::shell
