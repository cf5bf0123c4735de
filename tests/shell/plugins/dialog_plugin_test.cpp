// The dialog plugin: how page arguments become dialog descriptions and how choices become
// answers. A native dialog needs a display and a user, so a scripted one stands in here; the
// GTK dialogs are exercised end to end under Xvfb.

#include <gtest/gtest.h>

#include <deque>
#include <mutex>

#include "plugin_call.hpp"
#include "shell/plugins/plugins.hpp"
#include "support/temp_home.hpp"

namespace zerovo {
namespace {

namespace fs = std::filesystem;
using shell::Json;

// Stands in for the native dialogs. Each call records its options and answers from next_paths and
// confirm, which a test sets before calling the plugin.
class ScriptedDialogs : public shell::NativeDialogs {
 public:
  std::optional<fs::path> pick_folder(const shell::FolderPickerOptions& options) override {
    // One mutex guards both the recorded calls and the prepared answers.
    std::lock_guard lock(mutex);
    folder_calls.push_back(options);
    // Single-path dialogs answer with the first prepared path; any further paths are ignored.
    return next_paths.empty() ? std::nullopt : std::optional<fs::path>(next_paths.front());
  }
  std::optional<std::vector<fs::path>> open(const shell::FileDialogOptions& options) override {
    std::lock_guard lock(mutex);
    file_calls.push_back(options);
    if (next_paths.empty())
      return std::nullopt;
    // open hands back the whole list, leaving it to the plugin to answer one path or a list.
    return next_paths;
  }
  std::optional<fs::path> save(const shell::FileDialogOptions& options) override {
    std::lock_guard lock(mutex);
    file_calls.push_back(options);
    return next_paths.empty() ? std::nullopt : std::optional<fs::path>(next_paths.front());
  }
  bool message(const shell::MessageDialogOptions& options) override {
    std::lock_guard lock(mutex);
    message_calls.push_back(options);
    return confirm;
  }
  std::mutex mutex;
  std::vector<fs::path> next_paths;  // empty: the user cancels
  bool confirm = false;
  std::vector<shell::FolderPickerOptions> folder_calls;
  std::vector<shell::FileDialogOptions> file_calls;
  std::vector<shell::MessageDialogOptions> message_calls;
};

class DialogPlugin : public ::testing::Test {
 protected:
  // Initialisation must succeed before every test. It is also where the application receives these
  // dialogs as its folder picker.
  void SetUp() override { ASSERT_TRUE(plugin->initialize(Json(), shell.app()).has_value()); }
  testing::PluginAnswer call(const std::string& command, const Json& args) {
    return testing::call_plugin(shell, *plugin, command, args.dump());
  }
  testing::TempHome home;
  testing::TestShell shell;
  std::shared_ptr<ScriptedDialogs> dialogs = std::make_shared<ScriptedDialogs>();
  // The factory hands back the fixture's own shared object, so a test can prepare answers and then
  // read the calls the plugin made.
  std::unique_ptr<shell::Plugin> plugin =
      shell::make_dialog_plugin([this](const shell::App&) { return dialogs; });
};

TEST_F(DialogPlugin, InitialisingMakesTheDialogsTheApplicationsFolderPicker) {
  // The check is on the identity of the object, not merely its type.
  EXPECT_EQ(shell.app()->folder_picker.get(), dialogs.get());
}

TEST_F(DialogPlugin, OpenDescribesTheDialogAndAnswersOnePathOrAList) {
  dialogs->next_paths = {"/music/a.wav", "/music/b.wav"};
  // Options may be nested under "options"; title, defaultPath and filters fill the matching fields
  // of the description.
  auto one =
      call("open", {{"options",
                     {{"title", "Pick a sample"},
                      {"defaultPath", "/music"},
                      {"filters", {{{"name", "Audio"}, {"extensions", {"wav", "flac"}}}}}}}});
  ASSERT_TRUE(one.reply.ok) << one.reply.json_text;
  // With multiple unset, only the first prepared path is answered, as a string.
  EXPECT_EQ(one.value(), "/music/a.wav");
  ASSERT_EQ(dialogs->file_calls.size(), 1u);
  const auto& described = dialogs->file_calls[0];
  EXPECT_EQ(described.title, "Pick a sample");
  EXPECT_EQ(described.default_path, fs::path("/music"));
  EXPECT_FALSE(described.directory);
  EXPECT_FALSE(described.multiple);
  ASSERT_EQ(described.filters.size(), 1u);
  EXPECT_EQ(described.filters[0].name, "Audio");
  EXPECT_EQ(described.filters[0].extensions, (std::vector<std::string>{"wav", "flac"}));

  // The same keys given at the top level, without "options", are read as well.
  auto many = call("open", {{"multiple", true}, {"directory", true}});  // flat options
  ASSERT_TRUE(many.reply.ok);
  EXPECT_EQ(many.value(), Json::array({"/music/a.wav", "/music/b.wav"}));
  EXPECT_TRUE(dialogs->file_calls[1].multiple);
  EXPECT_TRUE(dialogs->file_calls[1].directory);

  dialogs->next_paths.clear();
  // No prepared path stands for a cancelled dialog: the reply is still ok, with JSON null as its
  // value.
  auto cancelled = call("open", Json::object());
  ASSERT_TRUE(cancelled.reply.ok);
  EXPECT_EQ(cancelled.value(), Json());
}

TEST_F(DialogPlugin, SaveAnswersThePathOrNull) {
  dialogs->next_paths = {"/tmp/out.json"};
  // directory is passed as true here, yet the recorded description has it false.
  auto saved = call("save", {{"options", {{"defaultPath", "out.json"}, {"directory", true}}}});
  ASSERT_TRUE(saved.reply.ok);
  EXPECT_EQ(saved.value(), "/tmp/out.json");
  EXPECT_FALSE(dialogs->file_calls[0].directory) << "a save dialog always names a file";
  dialogs->next_paths.clear();
  EXPECT_EQ(call("save", Json::object()).value(), Json());
}

TEST_F(DialogPlugin, MessageAnswersWhetherTheUserConfirmed) {
  dialogs->confirm = true;
  auto yes = call(
      "message",
      {{"message", "Delete?"}, {"title", "Samples"}, {"kind", "warning"}, {"buttons", "YesNo"}});
  ASSERT_TRUE(yes.reply.ok) << yes.reply.json_text;
  EXPECT_EQ(yes.value(), true);
  ASSERT_EQ(dialogs->message_calls.size(), 1u);
  EXPECT_EQ(dialogs->message_calls[0].message, "Delete?");
  EXPECT_EQ(dialogs->message_calls[0].title, "Samples");
  EXPECT_EQ(dialogs->message_calls[0].kind, shell::MessageKind::warning);
  EXPECT_EQ(dialogs->message_calls[0].buttons, shell::MessageButtons::yes_no);

  dialogs->confirm = false;
  EXPECT_EQ(call("message", {{"message", "Done"}}).value(), false);
  // Without a buttons key, the message dialog falls back to ok.
  EXPECT_EQ(dialogs->message_calls[1].buttons, shell::MessageButtons::ok);
}

TEST_F(DialogPlugin, BadArgumentsAreRefusedBeforeAnyDialogOpens) {
  struct Case {
    const char* command;
    Json args;
    const char* expected;
  };
  // Each case has one bad argument. The error names that key and the full plugin command, then the
  // reader's own wording.
  const Case cases[] = {
      {"message", Json::object(),
       "invalid args `message` for command `plugin:dialog|message`: command plugin:dialog|message "
       "missing required key message"},
      {"message",
       {{"message", "m"}, {"kind", "fatal"}},
       "invalid args `kind` for command `plugin:dialog|message`: unknown variant `fatal`, expected "
       "one of `info`, `warning`, `error`"},
      {"open",
       {{"options", {{"multiple", "yes"}}}},
       "invalid args `multiple` for command `plugin:dialog|open`: invalid type: string \"yes\", "
       "expected a boolean"},
      {"open",
       {{"options", 3}},
       "invalid args `options` for command `plugin:dialog|open`: invalid type: integer `3`, "
       "expected a map"},
      {"save",
       {{"filters", {{{"name", "x"}}}}},
       "invalid args `filters` for command `plugin:dialog|save`: invalid type: map, expected a "
       "sequence of {name, extensions}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.dump());
    auto answer = call(c.command, c.args);
    EXPECT_FALSE(answer.reply.ok);
    EXPECT_EQ(answer.value(), c.expected);
  }
  // None of the refused calls reached the scripted dialogs, so arguments are checked before any
  // dialog is opened.
  EXPECT_TRUE(dialogs->file_calls.empty());
  EXPECT_TRUE(dialogs->message_calls.empty());
  // An unknown command is left unhandled rather than answered with an error.
  EXPECT_FALSE(call("ask", Json::object()).handled);
}

}  // namespace
}  // namespace zerovo
