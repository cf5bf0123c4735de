#include "shell/gtk/gtk_event_loop.hpp"

#include <gtk/gtk.h>

#include <exception>
#include <memory>

namespace zerovo::shell::gtk {
namespace {

gboolean run_task(gpointer data) {
  // An exception must not cross GLib's C frames. Tasks that answer a call do so through a
  // reply handle that answers when it is dropped, so the call still gets its answer.
  try {
    (*static_cast<Task*>(data))();
  } catch (const std::exception& error) {
    g_warning("a task of the event loop failed: %s", error.what());
  } catch (...) {
    g_warning("a task of the event loop failed");
  }
  return G_SOURCE_REMOVE;
}

void free_task(gpointer data) {
  delete static_cast<Task*>(data);
}

}  // namespace

GtkEventLoop::GtkEventLoop() : loop_thread_(std::this_thread::get_id()) {}

bool GtkEventLoop::on_loop_thread() const {
  return std::this_thread::get_id() == loop_thread_;
}

std::expected<void, std::string> GtkEventLoop::post(Task task) {
  if (closed_.load())
    return std::unexpected(std::string("the event loop has ended"));
  // Always queued, also from the loop thread: a posted task never runs inside its caller.
  auto* boxed = new Task(std::move(task));
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, &run_task, boxed, &free_task);
  g_source_attach(source, g_main_context_default());
  g_source_unref(source);
  return {};
}

}  // namespace zerovo::shell::gtk
