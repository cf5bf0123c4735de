// The process plugin:
//   exit     {code?: i32}  -> ends the program with that status (0 when not given)
//   restart  {}            -> starts the program afresh; answers an error only when that failed
// Both act at once, on the main thread, once the webview has ended its session (the window
// hidden, the site data written: App::end_webview_session).

#include "shell/channel/event_loop.hpp"
#include "shell/channel/reply.hpp"
#include "shell/plugins/plugin_arguments.hpp"
#include "shell/plugins/plugins.hpp"

namespace zerovo::shell {
namespace {

class ProcessPlugin : public Plugin {
 public:
  explicit ProcessPlugin(std::shared_ptr<ProcessControl> control) : control_(std::move(control)) {}
  std::string_view name() const override { return "process"; }
  std::expected<void, std::string> initialize(const Json&, AppHandle app) override {
    app_ = std::move(app);
    return {};
  }

  bool handle(std::string_view command, InvokeRequest& request) override {
    if (command == "exit") {
      int32_t code = 0;
      auto given = optional_argument(request, "code");
      if (!given)
        return reply_error(request, given.error());
      if (*given) {
        auto read = i32_argument(request, "code");
        if (!read)
          return reply_error(request, read.error());
        code = *read;
      }
      if (app_ && app_->end_webview_session)
        app_->end_webview_session();
      control_->exit(code);
      command_reply(request, null_reply());  // reached only when the control did not end us
      return true;
    }
    if (command == "restart") {
      auto restarted = app_ ? control_->restart(app_->end_webview_session, app_->before_restart)
                            : control_->restart({}, {});
      if (!restarted)
        return reply_error(request, restarted.error());
      command_reply(request, null_reply());  // reached only when the control did not replace us
      return true;
    }
    return false;
  }

 private:
  static bool reply_error(InvokeRequest& request, const std::string& text) {
    command_reply(request, std::unexpected(text));
    return true;
  }
  std::shared_ptr<ProcessControl> control_;
  AppHandle app_;
};

}  // namespace

std::unique_ptr<Plugin> make_process_plugin(std::shared_ptr<ProcessControl> control) {
  return std::make_unique<ProcessPlugin>(std::move(control));
}

std::unique_ptr<Plugin> process_plugin_init() {
  return make_process_plugin(make_os_process_control());
}

}  // namespace zerovo::shell
