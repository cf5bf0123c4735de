#pragma once
// The asynchronous runtime: a pool of worker threads that run command tasks. Nothing waits
// for a task; each runs to its end.

#include <cstddef>
#include <functional>
#include <memory>

namespace zerovo::shell {

class Runtime {
 public:
  explicit Runtime(size_t worker_threads);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  void spawn(std::move_only_function<void()> task);
  // Waits until every task that was spawned so far has ended (used when shutting down tests).
  void wait_idle();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Starts a command task and lets it run on its own.
void spawn_command_task(Runtime& runtime, std::move_only_function<void()> task);

}  // namespace zerovo::shell
