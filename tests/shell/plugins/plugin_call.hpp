#pragma once
// Calling a plugin the way the shell's channel does: the request is built for a page of the
// window "main", handed to the plugin on the test shell's event loop, and the answer awaited.

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>

#include "shell/channel/event_loop.hpp"
#include "shell/plugins/plugin.hpp"
#include "support/test_shell.hpp"

namespace zerovo::testing {

struct PluginAnswer {
  bool handled = false;
  shell::CommandReply reply;
  shell::Json value() const {
    auto parsed = shell::parse_json(reply.json_text);
    return parsed ? *parsed : shell::Json("<not JSON: " + reply.json_text + ">");
  }
};

inline PluginAnswer call_plugin(TestShell& shell, shell::Plugin& plugin, const std::string& command,
                                std::string json_arguments = "{}") {
  auto slot = std::make_shared<ReplySlot>();
  const std::string key = "plugin:" + std::string(plugin.name()) + "|" + command;
  auto request =
      std::make_shared<shell::InvokeRequest>(shell.request(key, std::move(json_arguments), slot));
  std::promise<bool> handled;
  auto posted =
      shell.app()->event_loop->post([&] { handled.set_value(plugin.handle(command, *request)); });
  PluginAnswer answer;
  if (!posted)
    return answer;
  answer.handled = handled.get_future().get();
  if (!answer.handled)
    return answer;
  auto reply = slot->wait(std::chrono::seconds(30));
  EXPECT_TRUE(reply.has_value()) << key << " was not answered";
  if (reply)
    answer.reply = *reply;
  return answer;
}

// Waits until the event loop has run everything posted to it so far.
inline void drain_event_loop(TestShell& shell) {
  std::promise<void> done;
  auto future = done.get_future();
  if (shell.app()->event_loop->post([&] { done.set_value(); }))
    future.wait();
}

}  // namespace zerovo::testing
