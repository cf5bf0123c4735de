// Command tasks on the real runtime: whatever a body throws becomes the call's error answer,
// and the workers go on running later tasks.

#include "shell/channel/command_task.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>

#include "shell/channel/reply.hpp"
#include "shell/channel/runtime.hpp"

namespace zerovo::shell {
namespace {

// Shared by a test and its responder. The mutex guards reply and answers, and answers counts how
// many times respond ran.
struct Answer {
  std::mutex mutex;
  std::condition_variable arrived;
  std::optional<CommandReply> reply;
  int answers = 0;

  // Gives up after ten seconds and returns an empty optional if no reply came, so a lost answer
  // fails the test instead of hanging it.
  std::optional<CommandReply> wait() {
    std::unique_lock lock(mutex);
    arrived.wait_for(lock, std::chrono::seconds(10), [&] { return reply.has_value(); });
    return reply;
  }
};

class AnswerResponder : public Responder {
 public:
  explicit AnswerResponder(std::shared_ptr<Answer> answer) : answer_(std::move(answer)) {}
  // The reply is stored and counted under the lock, and waiters are woken only after the lock is
  // released.
  void respond(CommandReply reply) override {
    {
      std::lock_guard lock(answer_->mutex);
      answer_->reply = std::move(reply);
      ++answer_->answers;
    }
    answer_->arrived.notify_all();
  }

 private:
  std::shared_ptr<Answer> answer_;
};

// An empty-object payload, with the responder as the last argument so the task's answer reaches
// answer.
InvokeRequest request_for(std::string command, const std::shared_ptr<Answer>& answer) {
  return InvokeRequest(std::move(command), JsonPayload{"{}"}, nullptr, nullptr,
                       std::make_unique<AnswerResponder>(answer));
}

TEST(CommandTask, WhatABodyThrowsBecomesTheCallsErrorAnswer) {
  struct Case {
    const char* command;
    void (*body)(InvokeRequest&);
    const char* expected;
  };
  // bad_alloc is worded "not enough memory" and a std::exception gives its what() text. A thrown
  // non-exception (7) gives "an unknown error".
  const Case cases[] = {
      {"write_download_file", [](InvokeRequest&) { throw std::bad_alloc(); },
       "command write_download_file failed: not enough memory"},
      {"plugin:store|set", [](InvokeRequest&) { throw std::length_error("vector too long"); },
       "command plugin:store|set failed: vector too long"},
      {"get_offline_library", [](InvokeRequest&) { throw 7; },
       "command get_offline_library failed: an unknown error"},
  };
  Runtime runtime(2);
  for (const Case& c : cases) {
    auto answer = std::make_shared<Answer>();
    spawn_command_task(runtime, request_for(c.command, answer), c.body);
    auto reply = answer->wait();
    ASSERT_TRUE(reply) << c.command;
    EXPECT_FALSE(reply->ok);
    // The error answer's text equals that of a string reply of the expected message.
    EXPECT_EQ(reply->json_text, string_reply(c.expected).text);
  }
  // The workers still run tasks.
  auto later = std::make_shared<Answer>();
  // After three throwing bodies, the same two workers still run a new task and answer ok.
  spawn_command_task(runtime, request_for("get_download_folder", later),
                     [](InvokeRequest& request) { command_reply(request, null_reply()); });
  auto reply = later->wait();
  ASSERT_TRUE(reply);
  EXPECT_TRUE(reply->ok);
  runtime.wait_idle();
}

// The body answers and then throws, so the runtime must not send a second, error answer.
TEST(CommandTask, AnAnsweredCallKeepsItsAnswerWhenTheBodyThrowsAfterwards) {
  Runtime runtime(1);
  auto answer = std::make_shared<Answer>();
  spawn_command_task(runtime, request_for("write_download_file", answer),
                     [](InvokeRequest& request) {
                       command_reply(request, string_reply("written"));
                       throw std::runtime_error("late");
                     });
  // wait_idle is enough here, because the one worker answers before it goes idle.
  runtime.wait_idle();
  ASSERT_TRUE(answer->reply);
  EXPECT_TRUE(answer->reply->ok);
  // One answer only: the later throw added no error reply.
  EXPECT_EQ(answer->answers, 1);
}

TEST(CommandTask, AnyTaskThatThrowsLeavesTheWorkerRunning) {
  Runtime runtime(1);
  // A plain task that is not a command throws, yet the next task on the single worker still runs.
  runtime.spawn([] { throw std::runtime_error("not a command"); });
  bool ran = false;
  runtime.spawn([&] { ran = true; });
  runtime.wait_idle();
  // ran is read only after wait_idle, once the task has finished.
  EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace zerovo::shell
