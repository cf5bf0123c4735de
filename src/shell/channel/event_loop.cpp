/*
 * Runs a task at once on the loop thread; from any other thread, it posts the task.
 */
#include "shell/channel/event_loop.hpp"

namespace zerovo::shell {

std::expected<void, std::string> hand_to_event_loop(EventLoop& loop, Task task) {
  if (loop.on_loop_thread()) {
    task();
    return {};
  }
  return loop.post(std::move(task));
}

}  // namespace zerovo::shell
