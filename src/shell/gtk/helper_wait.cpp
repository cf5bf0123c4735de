/*
 * Waits for WebKit's helper processes to end by polling for them every 20 ms, while a private main
 * loop keeps the default context running so their pending work can proceed. A timeout source quits
 * the loop once no helper remains or the deadline in microseconds has passed.
 */
#include "shell/gtk/helper_wait.hpp"

#include <glib.h>

#include "shell/plugins/helper_processes.hpp"

namespace zerovo::shell::gtk {
namespace {

// How often the helpers are looked for meanwhile (a walk through /proc).
constexpr guint kPollMilliseconds = 20;

struct Wait {
  GMainLoop* loop;
  gint64 deadline;  // g_get_monotonic_time()
  bool ended = false;
};

gboolean check_helpers(gpointer data) {
  auto* wait = static_cast<Wait*>(data);
  wait->ended = !webview_helpers_running();
  if (wait->ended || g_get_monotonic_time() >= wait->deadline) {
    g_main_loop_quit(wait->loop);
    return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace

bool wait_for_webview_helpers_to_end(std::chrono::milliseconds limit) {
  if (!webview_helpers_running())
    return true;
  Wait wait{g_main_loop_new(nullptr, FALSE),
            g_get_monotonic_time() +
                std::chrono::duration_cast<std::chrono::microseconds>(limit).count()};
  g_timeout_add(kPollMilliseconds, &check_helpers, &wait);
  g_main_loop_run(wait.loop);
  g_main_loop_unref(wait.loop);
  // This stays false when the loop stopped at the deadline while helpers were still running.
  return wait.ended;
}

}  // namespace zerovo::shell::gtk
