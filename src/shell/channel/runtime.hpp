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

  // Runs the task on a worker thread. An exception that escapes it is dropped there, so the
  // worker goes on; command tasks answer their call with it first (command_task.hpp).
  void spawn(std::move_only_function<void()> task);
  // Waits until every task that was spawned so far has ended (used when shutting down tests).
  void wait_idle();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zerovo::shell
