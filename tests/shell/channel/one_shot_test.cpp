/*
 * Tests a single-use reply channel and the helper that hands work to an event loop.
 * `reply_channel` makes a sender and receiver pair. `send` gives back an empty result once the
 * value is delivered, and returns the value itself when the receiver is gone. `receive` yields
 * nothing when the sender went away without sending. A fake loop then checks that
 * `hand_to_event_loop` runs a task at once on the loop thread and posts it from any other thread.
 */
#include "shell/channel/one_shot.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "shell/channel/event_loop.hpp"

namespace zerovo::shell {
namespace {

TEST(OneShot, DeliversAcrossThreads) {
  auto [sender, receiver] = reply_channel<std::string>();
  // The sender is moved into the worker, so the send happens on another thread while `receive`
  // below waits for it.
  std::thread worker([s = std::move(sender)]() mutable { EXPECT_FALSE(s.send("done")); });
  EXPECT_EQ(receiver.receive(), "done");
  worker.join();
}

TEST(OneShot, ReportsASenderThatWentAwayWithoutSending) {
  auto [sender, receiver] = reply_channel<int>();
  { auto gone = std::move(sender); }
  // Moving the sender into the scoped local destroys it at the closing brace without a send, and
  // that is what this empty result reports.
  EXPECT_FALSE(receiver.receive());
}

TEST(OneShot, GivesTheValueBackWhenTheReceiverIsGone) {
  auto [sender, receiver] = reply_channel<int>();
  { auto gone = std::move(receiver); }
  EXPECT_EQ(sender.send(7), 7);
}

// A loop that never runs what it is posted, only stores it, and whose `on_loop` flag lets the test
// pick which branch of `hand_to_event_loop` is taken.
class InlineLoop : public EventLoop {
 public:
  bool on_loop_thread() const override { return on_loop; }
  std::expected<void, std::string> post(Task task) override {
    posted.push_back(std::move(task));
    return {};
  }
  bool on_loop = false;
  std::vector<Task> posted;
};

TEST(HandToEventLoop, RunsAtOnceOnTheLoopThreadAndPostsElsewhere) {
  InlineLoop loop;
  int runs = 0;
  loop.on_loop = true;
  ASSERT_TRUE(hand_to_event_loop(loop, [&] { ++runs; }));
  EXPECT_EQ(runs, 1);
  loop.on_loop = false;
  ASSERT_TRUE(hand_to_event_loop(loop, [&] { ++runs; }));
  // The count stays at 1 because the posted task is stored, not run, until the test calls it.
  EXPECT_EQ(runs, 1);
  ASSERT_EQ(loop.posted.size(), 1u);
  loop.posted.front()();
  EXPECT_EQ(runs, 2);
}

}  // namespace
}  // namespace zerovo::shell
