// The opener plugin: links and files in the user's own programs.
//   open_url            {url, with?: program}  -> null; the URL must be inside the opener's
//                                                 scope, else "Not allowed to open url <url>"
//                                                 (and " with <program>")
//   reveal_item_in_dir  {path}                 -> null; the item must exist
// Its page script sends clicks on new-window links to the user's browser.

#include "platform/fs.hpp"
#include "platform/paths.hpp"
#include "shell/acl/permission_authority.hpp"
#include "shell/channel/arguments.hpp"
#include "shell/channel/command_task.hpp"
#include "shell/channel/reply.hpp"
#include "shell/channel/runtime.hpp"
#include "shell/plugins/opener_link_script.hpp"
#include "shell/plugins/plugin_arguments.hpp"
#include "shell/plugins/plugins.hpp"

namespace zerovo::shell {
namespace {

struct OpenerState {
  std::shared_ptr<SystemOpener> opener;
  OpenerScope scope;
};

CommandResult open_url(OpenerState& state, InvokeRequest& request) {
  auto url = argument_text(request, "url");
  if (!url)
    return std::unexpected(url.error());
  auto with = optional_text_argument(request, "with");
  if (!with)
    return std::unexpected(with.error());
  auto allowed = state.scope.check(*url, *with);
  if (!allowed)
    return std::unexpected(allowed.error());
  if (auto opened = state.opener->open_url(*allowed, *with); !opened) {
    return std::unexpected(opened.error());
  }
  return null_reply();
}

CommandResult reveal_item_in_dir(OpenerState& state, InvokeRequest& request) {
  auto text = argument_text(request, "path");
  if (!text)
    return std::unexpected(text.error());
  auto item = platform::fs_canonical_path(platform::path_from_text(*text));
  if (!item)
    return std::unexpected(platform::io_error_text(item.error()));
  if (auto shown = state.opener->reveal_item(*item); !shown)
    return std::unexpected(shown.error());
  return null_reply();
}

class OpenerPlugin : public Plugin {
 public:
  explicit OpenerPlugin(std::shared_ptr<OpenerState> state) : state_(std::move(state)) {}
  std::string_view name() const override { return "opener"; }
  // The opener's global scope comes from the access-control data when the shell has it.
  std::expected<void, std::string> initialize(const Json&, AppHandle app) override {
    if (!app || app->authority == nullptr)
      return {};
    const GrantedScope* granted = app->authority->global_scope("opener");
    if (granted == nullptr)
      return {};
    auto scope = OpenerScope::from_entries(granted->allow, granted->deny);
    if (!scope)
      return std::unexpected(scope.error());
    state_->scope = std::move(*scope);
    return {};
  }

  bool handle(std::string_view command, InvokeRequest& request) override {
    CommandResult (*body)(OpenerState&, InvokeRequest&) = nullptr;
    if (command == "open_url")
      body = &open_url;
    if (command == "reveal_item_in_dir")
      body = &reveal_item_in_dir;
    if (!body)
      return false;
    // Launching a program or asking the file manager may take a moment: not on the loop.
    Runtime& runtime = *request.app()->runtime;  // before the request moves
    spawn_command_task(runtime, std::move(request), [state = state_, body](InvokeRequest& taken) {
      command_reply(taken, body(*state, taken));
    });
    return true;
  }

  std::string_view page_script() const override { return kOpenerLinkScript; }

 private:
  std::shared_ptr<OpenerState> state_;
};

}  // namespace

std::unique_ptr<Plugin> make_opener_plugin(std::shared_ptr<SystemOpener> opener,
                                           OpenerScope scope) {
  return std::make_unique<OpenerPlugin>(
      std::make_shared<OpenerState>(OpenerState{std::move(opener), std::move(scope)}));
}

}  // namespace zerovo::shell
