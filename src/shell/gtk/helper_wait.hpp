#pragma once
// Waiting, with the main loop running, for WebKit's helper processes to end by themselves: the
// network process writes the site data it holds (cookies, local storage, IndexedDB) as its
// session ends, and a signal or the end of this process could cut that short.

#include <chrono>

namespace zerovo::shell::gtk {

// Runs the default main context until no webview helper of this process runs, or `limit` has
// passed; gives whether they all ended. Returns at once when none runs.
bool wait_for_webview_helpers_to_end(std::chrono::milliseconds limit);

}  // namespace zerovo::shell::gtk
