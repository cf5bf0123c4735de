// The process plugin with the real process control: the exit status a page asks for is the
// status the process ends with, and a restart runs the same program again.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "plugin_call.hpp"
#include "shell/plugins/helper_processes.hpp"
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

TEST_F(ProcessPluginDeathTest, ExitEndsTheWebviewSessionFirst) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  shell.app()->end_webview_session = [] { std::fputs("webview session ended\n", stderr); };
  ASSERT_TRUE(plugin->initialize(Json(), shell.app()));
  EXPECT_EXIT(call("exit", {{"code", 3}}), ::testing::ExitedWithCode(3), "webview session ended");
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

// Runs the program with the arguments "one" "two" and the extra environment; gives its status.
int run_probe(const std::string& program, const std::vector<std::string>& environment) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::unsetenv("ZEROVO_RESTART_PROBE_RUN");
    for (const std::string& entry : environment)
      ::putenv(const_cast<char*>(entry.c_str()));
    ::execl(program.c_str(), program.c_str(), "one", "two", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
    return -1;
  return WEXITSTATUS(status);
}

TEST(ProcessRestart, AfterAnUpdateRunsTheNewProgramOnceTheWebviewHelpersHaveEnded) {
  // The probe is started from a copy; it renames "next" over that copy as an install does, and
  // starts a helper (named like WebKit's) and another child before it restarts. The new program
  // checks the helper has ended, the other child has not, and that it got the same arguments.
  testing::TempHome home;
  namespace fs = std::filesystem;
  const fs::path folder = home.root() / "installed";
  fs::create_directories(folder);
  const fs::path program = folder / "mirelo-zerovo";
  const fs::path helper = folder / "WebKitNetworkProcess";
  fs::copy_file(PROCESS_RESTART_PROBE, program);
  fs::copy_file("/bin/sleep", helper);
  const fs::path next = folder / "next";
  {
    std::ofstream script(next);
    script << "#!/bin/sh\n"
              "kill -0 \"$ZEROVO_RESTART_PROBE_HELPER_PID\" 2>/dev/null && exit 3\n"
              "kill \"$ZEROVO_RESTART_PROBE_OTHER_PID\" || exit 4\n"
              "[ \"$*\" = \"one two\" ] || exit 5\n"
              "exit 77\n";
  }
  fs::permissions(next, fs::perms::owner_all);
  fs::permissions(program, fs::perms::owner_all);
  const std::string update = "ZEROVO_RESTART_PROBE_UPDATE=" + next.string() + ":" + helper.string();
  EXPECT_EQ(run_probe(program.string(), {update}), 77);
}

TEST(ProcessRestart, OnlyTheStandardStreamsCrossTheExec) {
  // The probe opens files without close-on-exec (and inherits whatever this test process left
  // open); its second run exits with 30 when any descriptor above 2 is still open.
  EXPECT_EQ(run_probe(PROCESS_RESTART_PROBE, {"ZEROVO_RESTART_PROBE_FDS=1"}), 42 + 2);
}

TEST(ProcessRestart, ARestartWhoseProgramIsGoneFailsAndLeavesTheProcessAsItIs) {
  testing::TempHome home;
  auto control = shell::make_os_process_control(
      shell::RestartPlan{.program = home.root() / "no-such-program", .arguments = {}});
  bool ended = false;
  bool released = false;
  auto restarted = control->restart([&] { ended = true; }, [&] { released = true; });
  ASSERT_FALSE(restarted);
  EXPECT_EQ(restarted.error(), "the program could not be restarted: No such file or directory");
  EXPECT_FALSE(ended) << "the webview goes on when the restart cannot happen";
  EXPECT_FALSE(released) << "nothing is let go of when the restart cannot happen";
}

TEST(WebviewHelpers, AreKnownByTheNamesOfWebKitsProcessesAndItsSandbox) {
  for (const auto& [name, helper] :
       std::vector<std::pair<std::string, bool>>{{"WebKitWebProcess", true},
                                                 {"WebKitNetworkProcess", true},
                                                 {"WebKitGPUProcess", true},
                                                 {"bwrap", true},
                                                 {"xdg-dbus-proxy", true},
                                                 {"firefox-esr", false},
                                                 {"sleep", false},
                                                 {"", false}}) {
    EXPECT_EQ(shell::is_webview_helper_name(name), helper) << name;
  }
}

}  // namespace
}  // namespace zerovo
