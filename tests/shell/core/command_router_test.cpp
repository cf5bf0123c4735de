// The way of a page call through the access check to a plugin or the command handler, with a
// small capability of our own and recording plugins.

#include "shell/core/command_router.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include "shell/channel/reply.hpp"
#include "support/test_shell.hpp"

namespace zerovo::shell {
namespace {

// The compiled glob "main" is what refuses the local caller named "other" in the last routing
// case. `value()` throws if the pattern fails to compile.
CommandGrant local_grant() {
  return CommandGrant{LocalCaller{}, {GlobPattern::compile("main").value()}, {}, std::nullopt};
}

CommandGrant remote_grant(const char* pattern) {
  return CommandGrant{RemoteCaller{UrlPattern::compile(pattern).value()},
                      {GlobPattern::compile("main").value()},
                      {},
                      std::nullopt};
}

PermissionAuthority small_authority() {
  ResolvedCapability capability;
  for (const char* key :
       {"answered", "declined", "plugin:demo|ok", "plugin:demo|declined", "plugin:demo|throws",
        "plugin:absent|anything", "plugin:demo", "throws"}) {
    capability.allowed_commands[key].push_back(local_grant());
    capability.allowed_commands[key].push_back(remote_grant("https://app.example/**"));
  }
  capability.has_app_acl = true;
  ManifestMap manifests;
  manifests[kAppAclKey] = PermissionManifest{};
  return PermissionAuthority(std::move(manifests), std::move(capability));
}

// Returning false means "not handled", which the router answers as "Command ... not found". The
// std::bad_alloc is there to check how the router words that exception.
bool test_handler(InvokeRequest& request) {
  if (request.command() == "throws")
    throw std::bad_alloc();
  if (request.command() != "answered")
    return false;
  command_reply(request, string_reply("handler answered"));
  return true;
}

// Stores the command it was handed, so the prefix removal can be checked. It throws for "throws"
// and answers only "ok"; every other name returns false.
class DemoPlugin : public Plugin {
 public:
  std::string_view name() const override { return "demo"; }
  std::expected<void, std::string> initialize(const Json&, AppHandle) override { return {}; }
  bool handle(std::string_view command, InvokeRequest& request) override {
    last_command = std::string(command);
    if (command == "throws")
      throw std::runtime_error("the demo broke");
    if (command != "ok")
      return false;
    command_reply(request, string_reply("demo answered"));
    return true;
  }
  std::string last_command;
};

class CommandRouterTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so `authority_` and `plugin_` already exist when
  // `router_` is built and the body calls `add_plugin`. Moving `router_` above them would hand it
  // an unbuilt authority.
  CommandRouterTest() : authority_(small_authority()), router_(authority_, &test_handler) {
    router_.add_plugin(plugin_);
  }

  // Each call gets a fresh reply slot and waits up to five seconds. A missing answer records a
  // failure and returns a default reply, so the caller's checks still run.
  CommandReply call(const std::string& command, const Caller& caller) {
    auto slot = std::make_shared<zerovo::testing::ReplySlot>();
    router_.route(shell_.request(command, "{}", slot), caller);
    auto reply = slot->wait(std::chrono::seconds(5));
    EXPECT_TRUE(reply.has_value()) << command << " got no answer";
    return reply.value_or(CommandReply{});
  }

  static Caller local() { return Caller{"main", "main", CallerOrigin{.local = true, .url = {}}}; }

  zerovo::testing::TestShell shell_;
  PermissionAuthority authority_;
  DemoPlugin plugin_;
  CommandRouter router_;
};

TEST_F(CommandRouterTest, AnswersEachCallOnce) {
  struct Case {
    const char* command;
    Caller caller;
    bool ok;
    const char* answer;
  };
  // An allowed command that nothing handles gives "not found", and an unlisted one gives "not
  // allowed by ACL". Names match case-sensitively. A remote page must match the granted URL
  // pattern, and an origin of "null" or no origin at all is refused.
  const Case cases[] = {
      {"answered", local(), true, R"("handler answered")"},
      {"plugin:demo|ok", local(), true, R"("demo answered")"},
      {"declined", local(), false, R"("Command declined not found")"},
      {"plugin:demo|declined", local(), false, R"("Command plugin:demo|declined not found")"},
      {"plugin:absent|anything", local(), false, R"("Command plugin:absent|anything not found")"},
      {"plugin:demo", local(), false, R"("Command plugin:demo not found")"},
      {"unknown", local(), false, R"("Command unknown not allowed by ACL")"},
      {"Answered", local(), false, R"("Command Answered not allowed by ACL")"},
      {"answered", Caller{"main", "main", caller_origin("https://app.example")}, true,
       R"("handler answered")"},
      {"answered", Caller{"main", "main", caller_origin("https://evil.example")}, false,
       R"("Command answered not allowed by ACL")"},
      {"answered", Caller{"main", "main", caller_origin("null")}, false,
       R"("Command answered not allowed by ACL")"},
      {"answered", Caller{"main", "main", caller_origin(std::nullopt)}, false,
       R"("Command answered not allowed by ACL")"},
      {"plugin:demo|ok", Caller{"other", "other", CallerOrigin{.local = true, .url = {}}}, false,
       R"("Command plugin:demo|ok not allowed by ACL")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    CommandReply reply = call(c.command, c.caller);
    EXPECT_EQ(reply.ok, c.ok);
    EXPECT_EQ(reply.json_text, c.answer);
  }
}

// Plugins and the handler run on the event loop inside the router: what they throw answers the
// call, and the loop goes on serving calls.
TEST_F(CommandRouterTest, AnExceptionOnTheLoopBecomesTheCallsErrorAnswer) {
  CommandReply plugin = call("plugin:demo|throws", local());
  EXPECT_FALSE(plugin.ok);
  EXPECT_EQ(plugin.json_text, R"("command plugin:demo|throws failed: the demo broke")");
  CommandReply handler = call("throws", local());
  EXPECT_FALSE(handler.ok);
  // The bad_alloc is reported as "not enough memory" rather than by its `what()` text.
  EXPECT_EQ(handler.json_text, R"("command throws failed: not enough memory")");
  // This call follows two throwing calls, so its success shows the loop still serves calls.
  CommandReply later = call("plugin:demo|ok", local());
  EXPECT_TRUE(later.ok);
}

TEST_F(CommandRouterTest, HandsPluginsTheCommandWithoutTheirPrefix) {
  // The reply is ignored here; only the name the plugin saw matters, and the "plugin:demo|" part
  // must be gone.
  call("plugin:demo|declined", local());
  EXPECT_EQ(plugin_.last_command, "declined");
}

TEST(CallerOrigin, TellsLocalPagesFromRemoteOnes) {
  EXPECT_TRUE(caller_origin("zerovo://localhost").local);
  const CallerOrigin remote = caller_origin("https://app.example");
  EXPECT_FALSE(remote.local);
  EXPECT_EQ(remote.url, "https://app.example/");
  EXPECT_FALSE(caller_origin("zerovo://localhost.evil").local);
  EXPECT_FALSE(caller_origin(std::nullopt).local);
  EXPECT_EQ(caller_origin(std::nullopt).url, "");
}

TEST(IpcPath, DecodesTheCommandName) {
  EXPECT_EQ(command_from_ipc_path("/get_download_folder").value(), "get_download_folder");
  EXPECT_EQ(command_from_ipc_path("/plugin%3Aapp%7Cversion").value(), "plugin:app|version");
  EXPECT_EQ(command_from_ipc_path("/a%20b").value(), "a b");
  // An escaped NUL byte is refused, as in the pages' paths: no command name holds one.
  for (const char* bad :
       {"", "/", "no-slash", "/%", "/%4", "/%zz", "/%00", "/get_download_folder%00"}) {
    SCOPED_TRACE(bad);
    // The path must start with '/' and name something after it, and its escapes must be whole.
    EXPECT_FALSE(command_from_ipc_path(bad).has_value());
  }
}

}  // namespace
}  // namespace zerovo::shell
