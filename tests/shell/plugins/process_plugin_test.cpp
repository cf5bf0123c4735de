// The process plugin with the real process control: the exit status a page asks for is the
// status the process ends with, and a restart runs the same program again.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "plugin_call.hpp"
#include "shell/plugins/plugins.hpp"
#include "support/temp_home.hpp"

namespace zerovo {
namespace {

using shell::Json;

class ProcessPlugin : public ::testing::Test {
 protected:
  testing::PluginAnswer call(const std::string& command, const Json& args) {
    return testing::call_plugin(shell, *plugin, command, args.dump());
  }
  testing::TempHome home;
  testing::TestShell shell;
  std::unique_ptr<shell::Plugin> plugin = shell::process_plugin_init();
};

using ProcessPluginDeathTest = ProcessPlugin;

TEST_F(ProcessPluginDeathTest, ExitEndsTheProcessWithTheCode) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(call("exit", {{"code", 7}}), ::testing::ExitedWithCode(7), "");
  EXPECT_EXIT(call("exit", Json::object()), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(call("exit", {{"code", -1}}), ::testing::ExitedWithCode(255), "");
}

TEST_F(ProcessPlugin, ACodeThatIsNotAnI32IsRefusedAndTheProcessGoesOn) {
  auto text = call("exit", {{"code", "7"}});
  EXPECT_FALSE(text.reply.ok);
  EXPECT_EQ(text.value(),
            "invalid args `code` for command `plugin:process|exit`: invalid type: "
            "string \"7\", expected i32");
  auto large = call("exit", {{"code", 2147483648LL}});
  EXPECT_FALSE(large.reply.ok);
  EXPECT_EQ(large.value(),
            "invalid args `code` for command `plugin:process|exit`: invalid value: "
            "integer `2147483648`, expected i32");
  EXPECT_FALSE(call("kill", Json::object()).handled);
}

TEST(ProcessRestart, RunsTheSameProgramWithTheSameArgumentsAgain) {
  // The probe restarts itself once through the plugin; its second run exits with 42 plus the
  // number of arguments it got, so both the restart and the arguments are seen in the status.
  const pid_t child = ::fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    ::unsetenv("ZEROVO_RESTART_PROBE_RUN");
    ::execl(PROCESS_RESTART_PROBE, PROCESS_RESTART_PROBE, "one", "two",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 42 + 2);
}

}  // namespace
}  // namespace zerovo
