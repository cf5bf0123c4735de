#pragma once
// The hand-over of tasks to the event-loop (main) thread.

#include <expected>
#include <functional>
#include <string>

namespace zerovo::shell {

using Task = std::move_only_function<void()>;

class EventLoop {
 public:
  virtual ~EventLoop() = default;
  virtual bool on_loop_thread() const = 0;
  // Queues the task on the loop. Fails, releasing the task unrun, once the loop no longer
  // takes tasks.
  virtual std::expected<void, std::string> post(Task task) = 0;
};

// On the loop thread the task runs at once, within the call; elsewhere it is posted.
std::expected<void, std::string> hand_to_event_loop(EventLoop& loop, Task task);

}  // namespace zerovo::shell
