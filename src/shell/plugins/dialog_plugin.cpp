// The dialog plugin: the desktop's file, folder and message dialogs for the pages, and the
// folder picker of the commands (set on the application when the plugin is initialised).
//   open     -> null when cancelled, else the chosen path, or a list of paths with `multiple`
//   save     -> null when cancelled, else the chosen path
//   message  -> true when the user confirmed (OK or Yes), else false
// The argument shapes are in dialog_options.hpp. Every dialog blocks a worker of the runtime
// while the main thread shows it.

#include "platform/paths.hpp"
#include "shell/channel/command_task.hpp"
#include "shell/channel/reply.hpp"
#include "shell/channel/runtime.hpp"
#include "shell/plugins/dialog_options.hpp"
#include "shell/plugins/plugins.hpp"

namespace zerovo::shell {
namespace {

CommandResult open_dialog(NativeDialogs& dialogs, InvokeRequest& request) {
  auto options = read_file_dialog_options(request);
  if (!options)
    return std::unexpected(options.error());
  const auto chosen = dialogs.open(*options);
  if (!chosen)
    return null_reply();
  if (!options->multiple) {
    if (chosen->empty())
      return null_reply();
    return string_reply(platform::path_to_text(chosen->front()));
  }
  Json list = Json::array();
  for (const auto& path : *chosen)
    list.push_back(platform::path_to_text(path));
  return json_reply(list);
}

CommandResult save_dialog(NativeDialogs& dialogs, InvokeRequest& request) {
  auto options = read_file_dialog_options(request);
  if (!options)
    return std::unexpected(options.error());
  options->directory = false;
  options->multiple = false;
  const auto chosen = dialogs.save(*options);
  if (!chosen)
    return null_reply();
  return string_reply(platform::path_to_text(*chosen));
}

CommandResult message_dialog(NativeDialogs& dialogs, InvokeRequest& request) {
  auto options = read_message_dialog_options(request);
  if (!options)
    return std::unexpected(options.error());
  return json_reply(Json(dialogs.message(*options)));
}

class DialogPlugin : public Plugin {
 public:
  explicit DialogPlugin(NativeDialogsFactory make) : make_(std::move(make)) {}
  std::string_view name() const override { return "dialog"; }

  std::expected<void, std::string> initialize(const Json&, AppHandle app) override {
    dialogs_ = make_(*app);
    if (!dialogs_)
      return std::unexpected(std::string("the dialogs of the desktop are not available"));
    app->folder_picker = dialogs_;
    return {};
  }

  bool handle(std::string_view command, InvokeRequest& request) override {
    CommandResult (*body)(NativeDialogs&, InvokeRequest&) = nullptr;
    if (command == "open")
      body = &open_dialog;
    if (command == "save")
      body = &save_dialog;
    if (command == "message")
      body = &message_dialog;
    if (!body || !dialogs_)
      return false;
    Runtime& runtime = *request.app()->runtime;  // before the request moves
    spawn_command_task(runtime, std::move(request),
                       [dialogs = dialogs_, body](InvokeRequest& taken) {
                         command_reply(taken, body(*dialogs, taken));
                       });
    return true;
  }

 private:
  NativeDialogsFactory make_;
  std::shared_ptr<NativeDialogs> dialogs_;
};

}  // namespace

std::unique_ptr<Plugin> make_dialog_plugin(NativeDialogsFactory make) {
  return std::make_unique<DialogPlugin>(std::move(make));
}

}  // namespace zerovo::shell
