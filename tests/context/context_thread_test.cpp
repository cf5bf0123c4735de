/*
 * Checks that the application context is built on its own thread. run_context_thread returns the
 * context or a ContextThreadFailure, and build_context_on_thread returns the context or an error
 * string. In ZEROVO_TEST_BUILD builds, the ZEROVO_TEST_BREAK_CONTEXT environment variable picks a
 * step to fail. Death tests then check the stderr report and kContextFailureExitStatus, a thread
 * that cannot start, and a build failure that comes back through the result without ending the
 * process.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "context_fixture.hpp"

namespace zerovo::context {
namespace {

TEST(ContextThread, BuildsTheWholeContextOnItsThread) {
  auto context = run_context_thread(embedded_asset_table());
  ASSERT_TRUE(context.has_value()) << context.error().message;
  EXPECT_EQ(context->config.windows.at(0).label, "main");
  // This is the same command count that the shared context reports.
  EXPECT_EQ(context->authority.allowed_commands().size(), 134u);
  EXPECT_EQ(context->page_api_scripts.size(), 3u);
  EXPECT_TRUE(context->assets->get("/index.html").has_value());
}

TEST(ContextThread, BuildingOnTheThreadIsBuildingOnce) {
  auto context = build_context_on_thread(embedded_asset_table());
  ASSERT_TRUE(context.has_value()) << context.error();
  EXPECT_EQ(context->package_info.version.patch, 21u);
}

#ifdef ZEROVO_TEST_BUILD

// Each parameter is the value for ZEROVO_TEST_BREAK_CONTEXT and the start of the message expected
// on stderr.
class ContextConstantBreak : public ::testing::TestWithParam<std::pair<const char*, const char*>> {
 protected:
  // The threadsafe death-test style runs the child as a fresh run of the test binary instead of a
  // plain fork, which suits code that starts threads.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
  // Clears the variable so that later tests in this process build normally.
  void TearDown() override { unsetenv("ZEROVO_TEST_BREAK_CONTEXT"); }
};

// A constant that does not parse: the thread's own report first, then the one-line message of
// start-up, and exit status 101.
TEST_P(ContextConstantBreak, FailedParseEndsTheProcessWith101) {
  auto [what, message] = GetParam();
  setenv("ZEROVO_TEST_BREAK_CONTEXT", what, 1);
  // The place is named inside the source tree, not by the builder's absolute path.
  const std::string expected = std::string("thread '") + kContextThreadName +
                               "' failed at src/context/app_context\\.cpp:[0-9]+:\n" + message +
                               "[^\n]*\nthe generated application context failed during its "
                               "creation\n$";
  EXPECT_EXIT(build_context_on_thread(embedded_asset_table()),
              ::testing::ExitedWithCode(kContextFailureExitStatus), expected);
}

INSTANTIATE_TEST_SUITE_P(Constants, ContextConstantBreak,
                         ::testing::Values(std::pair{"version", "invalid package version"},
                                           std::pair{"dev-url", "invalid development URL"},
                                           std::pair{"url-pattern", "invalid URL pattern"},
                                           std::pair{"glob", "invalid glob pattern"},
                                           std::pair{"plugin-config",
                                                     "invalid configuration of plugin updater"}));

// Memory that runs out during the build (a real allocation that fails): the same report, message
// and status as any failed build, not an abort.
TEST_F(ContextConstantBreak, MemoryThatRunsOutEndsTheProcessWith101) {
  // Makes an allocation during the build fail; this report comes from context_thread.cpp rather
  // than app_context.cpp.
  setenv("ZEROVO_TEST_BREAK_CONTEXT", "memory", 1);
  const std::string expected = std::string("thread '") + kContextThreadName +
                               "' failed at src/context/context_thread\\.cpp:[0-9]+:\n"
                               "memory ran out while the application context was built\n"
                               "the generated application context failed during its creation\n$";
  EXPECT_EXIT(build_context_on_thread(embedded_asset_table()),
              ::testing::ExitedWithCode(kContextFailureExitStatus), expected);
}

TEST(ContextThreadStart, ThreadThatCannotStartIsStartUpsFatalError) {
  // This test is not in the fixture, so it clears the variable itself after the call.
  setenv("ZEROVO_TEST_BREAK_CONTEXT", "thread", 1);
  auto context = build_context_on_thread(embedded_asset_table());
  unsetenv("ZEROVO_TEST_BREAK_CONTEXT");
  ASSERT_FALSE(context.has_value());
  // The error must look like "unable to create thread with 8MiB stack: <reason> (os error N)".
  EXPECT_THAT(context.error(), ::testing::MatchesRegex("unable to create thread with 8MiB stack: "
                                                       ".+ \\(os error [0-9]+\\)"));
}

TEST(ContextThreadStart, FailedBuildReportsThroughTheResultWithoutExiting) {
  setenv("ZEROVO_TEST_BREAK_CONTEXT", "version", 1);
  ::testing::internal::CaptureStderr();
  auto context = run_context_thread(embedded_asset_table());
  std::string err = ::testing::internal::GetCapturedStderr();
  unsetenv("ZEROVO_TEST_BREAK_CONTEXT");
  ASSERT_FALSE(context.has_value());
  // The failure is marked as a build failure, and the parse message still reaches stderr.
  EXPECT_EQ(context.error().kind, ContextThreadFailure::Kind::build);
  EXPECT_NE(err.find("invalid package version"), std::string::npos) << err;
}

#endif

}  // namespace
}  // namespace zerovo::context
