/*
 * Both ends share one state that reply_channel creates: the sender either stores the value or,
 * when destroyed unsent, only marks itself gone, and in both cases wakes the receiver. receive
 * blocks on the condition variable until a value is present or the sender is gone. The receiver's
 * destructor marks it gone, so a later send hands the value back to its caller instead of storing
 * it. Both ends are movable holders of the shared pointer, and a moved-from end holds none.
 */
#pragma once
// A one-shot channel: one value from one sender to one receiver.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

namespace zerovo::shell {

template <class T>
class OneShotState {
 public:
  std::mutex mutex;
  std::condition_variable ready;
  std::optional<T> value;
  bool sender_gone = false;
  bool receiver_gone = false;
};

template <class T>
class OneShotSender {
 public:
  explicit OneShotSender(std::shared_ptr<OneShotState<T>> state) : state_(std::move(state)) {}
  OneShotSender(OneShotSender&&) noexcept = default;
  OneShotSender& operator=(OneShotSender&&) noexcept = default;
  // Closing on destruction is what wakes a receiver blocked in receive with nothing when no value
  // was ever sent.
  ~OneShotSender() { close(); }

  // Gives the value back when the receiver is gone.
  std::optional<T> send(T value) {
    if (!state_)
      return value;
    std::unique_lock lock(state_->mutex);
    if (state_->receiver_gone)
      return value;
    state_->value = std::move(value);
    state_->sender_gone = true;
    lock.unlock();
    state_->ready.notify_all();
    state_.reset();
    return std::nullopt;
  }

 private:
  void close() {
    if (!state_)
      return;
    {
      std::lock_guard lock(state_->mutex);
      state_->sender_gone = true;
    }
    state_->ready.notify_all();
    state_.reset();
  }
  std::shared_ptr<OneShotState<T>> state_;
};

template <class T>
class OneShotReceiver {
 public:
  explicit OneShotReceiver(std::shared_ptr<OneShotState<T>> state) : state_(std::move(state)) {}
  OneShotReceiver(OneShotReceiver&&) noexcept = default;
  OneShotReceiver& operator=(OneShotReceiver&&) noexcept = default;
  ~OneShotReceiver() {
    if (!state_)
      return;
    std::lock_guard lock(state_->mutex);
    state_->receiver_gone = true;
  }

  // Blocks until the value arrives; nothing when the sender went away without sending.
  std::optional<T> receive() {
    std::unique_lock lock(state_->mutex);
    state_->ready.wait(lock, [&] { return state_->value.has_value() || state_->sender_gone; });
    return std::move(state_->value);
  }

 private:
  std::shared_ptr<OneShotState<T>> state_;
};

template <class T>
std::pair<OneShotSender<T>, OneShotReceiver<T>> reply_channel() {
  auto state = std::make_shared<OneShotState<T>>();
  return {OneShotSender<T>(state), OneShotReceiver<T>(state)};
}

}  // namespace zerovo::shell
