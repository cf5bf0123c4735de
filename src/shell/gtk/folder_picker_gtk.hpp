#pragma once
// The desktop's dialogs shown on the main thread for a caller on a worker
// thread: the caller blocks until the user closes the dialog. The file chooser
// is GtkFileChooserNative (without the desktop portal it is GTK's own dialog);
// any response but ACCEPT is a cancel.

#include <gtk/gtk.h>

#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <vector>

#include "shell/channel/event_loop.hpp"
#include "shell/plugins/native_dialogs.hpp"

namespace zerovo::shell::gtk {

// The window that a dialog belongs to: the focused application window, else the
// first visible one; nullptr when there is none. Main thread only.
GtkWindow* dialog_parent_window();

// Runs `show` on the loop thread and blocks until it calls its `done` callback;
// `fallback` when the dialog cannot be shown (called on the loop thread itself,
// or the loop has ended).
template <class T>
T show_and_wait(EventLoop& loop, std::function<void(std::function<void(T)> done)> show,
                T fallback) {
  if (loop.on_loop_thread())
    return fallback;  // blocking here would stop the dialog itself
  auto answer = std::make_shared<std::promise<T>>();
  std::future<T> future = answer->get_future();
  auto posted = loop.post([answer, show = std::move(show)]() mutable {
    // The promise is kept until `done` runs; a dialog that is never answered
    // (the loop ends first) leaves the caller with the fallback through the
    // broken promise.
    auto once = std::make_shared<bool>(false);
    show([answer, once](T value) {
      if (*once)
        return;
      *once = true;
      answer->set_value(std::move(value));
    });
  });
  if (!posted)
    return fallback;
  try {
    return future.get();
  } catch (const std::future_error&) {
    return fallback;
  }
}

// Shows a file chooser for the options in the action's mode; the chosen paths,
// or nothing.
std::optional<std::vector<std::filesystem::path>> run_file_chooser(EventLoop& loop,
                                                                   const FileDialogOptions& options,
                                                                   GtkFileChooserAction action);

}  // namespace zerovo::shell::gtk
