/*
 * Runs tasks on an asio thread pool while counting, under a mutex, the ones not yet finished, so
 * wait_idle can block until the count returns to zero; the destructor joins the pool.
 */
#include "shell/channel/runtime.hpp"

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <condition_variable>
#include <mutex>

namespace zerovo::shell {

struct Runtime::Impl {
  explicit Impl(size_t threads) : pool(threads) {}
  asio::thread_pool pool;
  std::mutex mutex;
  std::condition_variable idle;
  size_t running = 0;
};

Runtime::Runtime(size_t worker_threads) : impl_(std::make_unique<Impl>(worker_threads)) {}

Runtime::~Runtime() {
  impl_->pool.join();
}

void Runtime::spawn(std::move_only_function<void()> task) {
  {
    std::lock_guard lock(impl_->mutex);
    ++impl_->running;
  }
  asio::post(impl_->pool, [impl = impl_.get(), task = std::move(task)]() mutable {
    try {
      task();
    } catch (...) {
      // Nothing is left to answer here; the worker thread must not end the process.
    }
    // The task and what it captured are destroyed before the count drops, so wait_idle does not
    // return while that destruction is still under way.
    task = nullptr;
    std::lock_guard lock(impl->mutex);
    if (--impl->running == 0)
      impl->idle.notify_all();
  });
}

void Runtime::wait_idle() {
  std::unique_lock lock(impl_->mutex);
  impl_->idle.wait(lock, [&] { return impl_->running == 0; });
}

}  // namespace zerovo::shell
