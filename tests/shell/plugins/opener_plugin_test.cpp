// The opener plugin: its scope decides which URLs reach the user's programs. The user's
// programs are replaced by a recorder here: a test must not start a browser or mail client.

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>

#include "platform/fs.hpp"
#include "plugin_call.hpp"
#include "shell/acl/permission_authority.hpp"
#include "shell/plugins/plugins.hpp"
#include "support/temp_home.hpp"

namespace zerovo {
namespace {

namespace fs = std::filesystem;
using shell::Json;

// Records every open and reveal request so a test can inspect them after the plugin has answered.
// The plugin holds it through a shared_ptr, so the fixture can still read the vectors.
class RecordingOpener : public shell::SystemOpener {
 public:
  // The call is recorded before `failure` is checked, so a failing open still appears in `opened`.
  // Any non-empty failure text becomes the error handed back to the plugin.
  std::expected<void, std::string> open_url(const std::string& url,
                                            const std::optional<std::string>& with) override {
    // call_plugin runs the plugin's handler on the event loop's thread, while the test thread
    // reads the vectors afterwards, so every access goes through this one mutex.
    std::lock_guard lock(mutex);
    opened.emplace_back(url, with);
    if (!failure.empty())
      return std::unexpected(failure);
    return {};
  }
  // Never fails; it only records the path it was given.
  std::expected<void, std::string> reveal_item(const fs::path& item) override {
    std::lock_guard lock(mutex);
    revealed.push_back(item);
    return {};
  }
  std::mutex mutex;
  // One entry per open_url call, in call order: the URL and the program passed as `with`, if any.
  std::vector<std::pair<std::string, std::optional<std::string>>> opened;
  std::vector<fs::path> revealed;
  // An empty string means success; any other text is returned as the error of every later open_url
  // call.
  std::string failure;
};

TEST(OpenerScope, DefaultScopeAllowsOnlyMailTelephoneAndWebLinks) {
  struct Case {
    const char* url;
    const char* opened;  // nullptr: refused
  };
  const Case cases[] = {
      {"https://example.com/a?b=c#d", "https://example.com/a?b=c#d"},
      {"http://example.com", "http://example.com/"},
      {"HTTPS://Example.COM/Path", "https://example.com/Path"},
      {"mailto:someone@example.com", "mailto:someone@example.com"},
      {"tel:+4912345", "tel:+4912345"},
      {"file:///etc/passwd", nullptr},
      {"ftp://example.com/file", nullptr},
      {"javascript:alert(1)", nullptr},
      {"zerovo://localhost/index.html", nullptr},
      {"data:text/html,hi", nullptr},
      {"https://", nullptr},
      {"not a url", nullptr},
      {"", nullptr},
  };
  const shell::OpenerScope scope = shell::OpenerScope::default_urls();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const auto checked = scope.check(c.url, std::nullopt);
    if (c.opened) {
      ASSERT_TRUE(checked.has_value()) << checked.error();
      EXPECT_EQ(*checked, c.opened);
    } else {
      ASSERT_FALSE(checked.has_value()) << *checked;
      // When no `with` is given, the refusal text is the prefix followed by the URL exactly as
      // given, not normalized.
      EXPECT_EQ(checked.error(), std::string("Not allowed to open url ") + c.url);
    }
  }
}

TEST(OpenerScope, DenyEntriesWinAndBadEntriesAreRejected) {
  // The first list allows and the second denies. A URL that matches both, such as one on
  // blocked.example, is refused.
  auto scope = shell::OpenerScope::from_entries({Json{{"url", "https://*"}}},
                                                {Json{{"url", "https://blocked.example/*"}}});
  ASSERT_TRUE(scope.has_value()) << scope.error();
  EXPECT_TRUE(scope->check("https://fine.example/x", std::nullopt).has_value());
  // When a program is named, the refusal text ends with " with " and that name.
  EXPECT_EQ(scope->check("https://blocked.example/x", std::string("firefox")).error(),
            "Not allowed to open url https://blocked.example/x with firefox");
  // An entry must be an object with a `url` key; a bare string or an object keyed `path` makes
  // from_entries fail.
  EXPECT_FALSE(shell::OpenerScope::from_entries({Json("https://*")}, {}).has_value());
  EXPECT_FALSE(shell::OpenerScope::from_entries({Json{{"path", "https://*"}}}, {}).has_value());
}

// Each test gets a fresh home, shell and recorder. The plugin starts with the default scope, so
// only web, mail and telephone links pass unless initialize replaces that scope.
class OpenerPlugin : public ::testing::Test {
 protected:
  testing::PluginAnswer call(const std::string& command, const Json& args) {
    return testing::call_plugin(shell, *plugin, command, args.dump());
  }
  testing::TempHome home;
  testing::TestShell shell;
  std::shared_ptr<RecordingOpener> opener = std::make_shared<RecordingOpener>();
  std::unique_ptr<shell::Plugin> plugin =
      shell::make_opener_plugin(opener, shell::OpenerScope::default_urls());
};

TEST_F(OpenerPlugin, OpensAllowedUrlsAndRefusesTheRestWithoutOpening) {
  // A successful open answers JSON null.
  auto opened = call("open_url", {{"url", "https://example.com/x"}});
  ASSERT_TRUE(opened.handled);
  EXPECT_TRUE(opened.reply.ok) << opened.reply.json_text;
  EXPECT_EQ(opened.value(), Json());

  auto with = call("open_url", {{"url", "mailto:a@example.com"}, {"with", "thunderbird"}});
  EXPECT_TRUE(with.reply.ok);

  // Naming a program does not help a refused URL; the program's name only appears in the error.
  auto refused = call("open_url", {{"url", "file:///etc/passwd"}, {"with", "xterm"}});
  EXPECT_FALSE(refused.reply.ok);
  EXPECT_EQ(refused.value(), "Not allowed to open url file:///etc/passwd with xterm");

  // A missing `url` is refused while the arguments are read, before any scope check, and the error
  // names the key.
  auto missing = call("open_url", Json::object());
  EXPECT_FALSE(missing.reply.ok);
  EXPECT_EQ(missing.value(),
            "invalid args `url` for command `plugin:opener|open_url`: command "
            "plugin:opener|open_url missing required key url");

  // Only the two allowed calls reached the recorder, so a refused or malformed request never calls
  // open_url.
  ASSERT_EQ(opener->opened.size(), 2u);
  EXPECT_EQ(opener->opened[0].first, "https://example.com/x");
  EXPECT_EQ(opener->opened[0].second, std::nullopt);
  EXPECT_EQ(opener->opened[1].first, "mailto:a@example.com");
  EXPECT_EQ(opener->opened[1].second, "thunderbird");
}

TEST_F(OpenerPlugin, TakesItsScopeFromTheAccessControlData) {
  shell::ResolvedCapability capability;
  // initialize reads the "opener" scope from the app's authority and replaces the default one.
  // This is why mailto, allowed by default, is refused here.
  capability.global_scopes["opener"] = shell::GrantedScope{
      {Json{{"url", "https://*"}}}, {Json{{"url", "https://blocked.example/*"}}}};
  const shell::PermissionAuthority authority({}, std::move(capability));
  shell.app()->authority = &authority;
  ASSERT_TRUE(plugin->initialize(Json(), shell.app()));

  EXPECT_TRUE(call("open_url", {{"url", "https://example.com/x"}}).reply.ok);
  EXPECT_EQ(call("open_url", {{"url", "mailto:a@example.com"}}).value(),
            "Not allowed to open url mailto:a@example.com");
  EXPECT_EQ(call("open_url", {{"url", "https://blocked.example/x"}}).value(),
            "Not allowed to open url https://blocked.example/x");
  ASSERT_EQ(opener->opened.size(), 1u);
  // The authority is a local object, so the shell's pointer to it is cleared before the object
  // goes out of scope.
  shell.app()->authority = nullptr;
}

TEST_F(OpenerPlugin, AFailureOfTheUsersProgramIsTheAnswer) {
  // The program's error text passes through unchanged as the reply's error value.
  opener->failure = "no program for this link";
  auto answer = call("open_url", {{"url", "https://example.com"}});
  EXPECT_FALSE(answer.reply.ok);
  EXPECT_EQ(answer.value(), "no program for this link");
}

TEST_F(OpenerPlugin, RevealsExistingItemsOnly) {
  const fs::path item = home.root() / "kick.wav";
  testing::write_text_file(item, "RIFF");
  // The "." in the path shows that the plugin canonicalizes it: the recorded path equals
  // fs::canonical of the file.
  auto shown = call("reveal_item_in_dir", {{"path", (home.root() / "." / "kick.wav").string()}});
  EXPECT_TRUE(shown.reply.ok) << shown.reply.json_text;
  ASSERT_EQ(opener->revealed.size(), 1u);
  EXPECT_EQ(opener->revealed[0], fs::canonical(item));

  const fs::path absent = home.root() / "gone.wav";
  auto missing = call("reveal_item_in_dir", {{"path", absent.string()}});
  EXPECT_FALSE(missing.reply.ok);
  // For a missing file, the error is the platform's I/O text for canonicalizing it, and the reveal
  // is never called.
  EXPECT_EQ(missing.value(), platform::io_error_text(platform::fs_canonical_path(absent).error()));
  EXPECT_EQ(opener->revealed.size(), 1u);

  // open_path is not among this plugin's commands, so it is not handled at all.
  EXPECT_FALSE(call("open_path", {{"path", item.string()}}).handled) << "not granted, not served";
}

}  // namespace
}  // namespace zerovo
