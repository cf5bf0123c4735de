#pragma once
// The event loop over GLib's default main context, run on the main thread by the GTK main
// loop. Tasks from other threads are queued on the context; once the loop has ended they are
// refused.

#include <atomic>
#include <thread>

#include "shell/channel/event_loop.hpp"

namespace zerovo::shell::gtk {

class GtkEventLoop final : public EventLoop {
 public:
  // Binds the loop to the calling thread, which must be the one that runs gtk_main.
  GtkEventLoop();

  bool on_loop_thread() const override;
  std::expected<void, std::string> post(Task task) override;

  // Called when the main loop has ended: later posts fail.
  void close() { closed_.store(true); }
  bool closed() const { return closed_.load(); }

 private:
  std::thread::id loop_thread_;
  std::atomic<bool> closed_{false};
};

}  // namespace zerovo::shell::gtk
