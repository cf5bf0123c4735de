// Start-up up to the hand-over to the shell: what the builder holds and in which order, and
// the message of a failed build. The shell's build step is replaced by a recorder, since the
// real one needs a display (the end-to-end tests run it).

#include "startup/run.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/handle_invoke.hpp"
#include "startup/setup_main_window.hpp"

namespace zerovo::startup {
namespace {

struct Handed {
  std::vector<std::string> plugins;
  shell::SetupHook hook = nullptr;
  shell::CommandHandler handler = nullptr;
  std::vector<std::string> windows;
  int calls = 0;
};

TEST(Run, HandsTheBuilderAndTheContextToTheShell) {
  Handed handed;
  auto result = run([&](shell::ShellBuilder builder, context::AppContext context) {
    ++handed.calls;
    for (const auto& plugin : builder.plugins())
      handed.plugins.emplace_back(plugin->name());
    handed.hook = builder.setup_hook();
    handed.handler = builder.command_handler();
    for (const auto& window : context.config.windows)
      handed.windows.push_back(window.label);
    return std::expected<void, std::string>{};
  });
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(handed.calls, 1);
  EXPECT_EQ(handed.plugins,
            (std::vector<std::string>{"dialog", "opener", "store", "updater", "process"}));
  EXPECT_EQ(handed.hook, &setup_main_window);
  EXPECT_EQ(handed.handler, &commands::handle_invoke);
  EXPECT_EQ(handed.windows, std::vector<std::string>{"main"});
}

TEST(Run, AFailedBuildIsAFatalErrorWithTheShellsDescription) {
  testing::internal::CaptureStderr();
  auto result = run([](shell::ShellBuilder, context::AppContext) {
    return std::expected<void, std::string>(std::unexpected(std::string("no display")));
  });
  const std::string printed = testing::internal::GetCapturedStderr();
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message, "error while running Mirelo Zerovo desktop app: no display");
  // The message with the place that raised it, named inside the source tree.
  EXPECT_THAT(printed,
              ::testing::MatchesRegex("thread 'main' failed at src/startup/run\\.cpp:[0-9]+:\n"
                                      "error while running Mirelo Zerovo desktop app: "
                                      "no display\n"));
}

#ifdef ZEROVO_TEST_BUILD
TEST(Run, AContextThreadThatCannotStartIsAFatalErrorBeforeAnyWindow) {
  setenv("ZEROVO_TEST_BREAK_CONTEXT", "thread", 1);
  testing::internal::CaptureStderr();
  int built = 0;
  auto result = run([&](shell::ShellBuilder, context::AppContext) {
    ++built;
    return std::expected<void, std::string>{};
  });
  const std::string printed = testing::internal::GetCapturedStderr();
  unsetenv("ZEROVO_TEST_BREAK_CONTEXT");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(built, 0);
  EXPECT_TRUE(result.error().message.starts_with("unable to create thread with 8MiB stack: "))
      << result.error().message;
  EXPECT_EQ(printed, "thread 'main' failed at src/startup/run.cpp:" +
                         std::to_string(result.error().where.line()) + ":\n" +
                         result.error().message + "\n");
}
#endif

}  // namespace
}  // namespace zerovo::startup
