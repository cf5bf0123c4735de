/*
 * Turns a page call into an answered command. caller_origin classifies the Origin header and
 * command_from_ipc_path pulls the decoded command name out of the request path. CommandRouter
 * checks each call with the permission authority, then hands it to a plugin or to the command
 * handler. route() runs dispatch_checked through run_command_body, and dispatch_checked answers
 * refused and untaken calls itself. Plugins are held as raw pointers given to add_plugin, so their
 * owner must keep them alive while the router is in use.
 */
#include "shell/core/command_router.hpp"

#include "shell/channel/command_task.hpp"
#include "shell/channel/reply.hpp"
#include "shell/config/url.hpp"

namespace zerovo::shell {
namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

}  // namespace

CallerOrigin caller_origin(std::optional<std::string_view> origin_header) {
  if (origin_header && *origin_header == kLocalOrigin)
    return CallerOrigin{.local = true, .url = {}};
  // An empty header is handled like a missing one, so a bare "/" is never produced as a remote
  // page URL.
  if (!origin_header || origin_header->empty())
    return CallerOrigin{.local = false, .url = {}};
  return CallerOrigin{.local = false, .url = std::string(*origin_header) + "/"};
}

std::expected<std::string, std::string> command_from_ipc_path(std::string_view path) {
  if (!path.starts_with('/'))
    return std::unexpected(std::string("the command path must start with /"));
  // Only the leading slash is dropped, so "/a/b" gives the name "a/b".
  path.remove_prefix(1);
  // "/plugin%3Aevent%7Clisten" decodes to "plugin:event|listen".
  auto name = percent_decode(path);
  if (!name) {
    return std::unexpected(
        std::string("the command path has a broken percent escape or an escaped NUL byte"));
  }
  // Reached for a bare "/" path, which decodes to an empty name.
  if (name->empty())
    return std::unexpected(std::string("the command path names no command"));
  return std::move(*name);
}

std::string not_found_message(std::string_view command) {
  return "Command " + std::string(command) + " not found";
}

CommandRouter::CommandRouter(const PermissionAuthority& authority, CommandHandler handler)
    : authority_(authority), handler_(handler) {}

void CommandRouter::add_plugin(Plugin& plugin) {
  // Duplicates are not checked: find_plugin returns the first plugin added under a name, so a
  // later one with the same name is never reached.
  plugins_.push_back(&plugin);
}

Plugin* CommandRouter::find_plugin(std::string_view name) const {
  for (Plugin* plugin : plugins_) {
    if (plugin->name() == name)
      return plugin;
  }
  return nullptr;
}

std::expected<void, std::string> CommandRouter::check(std::string_view key,
                                                      const Caller& caller) const {
  return authority_.check_call(key, caller.window_label, caller.webview_label, caller.origin);
}

void CommandRouter::route(InvokeRequest request, const Caller& caller) const {
  // Plugins and the handler run here, on the event loop: an exception must not leave it.
  CommandBody dispatch = [&](InvokeRequest& call) { dispatch_checked(call, caller); };
  run_command_body(request, dispatch);
}

void CommandRouter::dispatch_checked(InvokeRequest& request, const Caller& caller) const {
  // The whole key, "plugin:" prefix included, is what the authority checks, so grants name plugin
  // commands by their full key.
  const std::string key = request.command();
  if (auto allowed = check(key, caller); !allowed) {
    request.reply(error_reply(allowed.error()));
    return;
  }
  bool taken = false;
  // For "plugin:event|listen", rest becomes "event|listen", giving plugin "event" and command
  // "listen". A key without "|" or with an unknown plugin stays untaken. A "plugin:" key never
  // reaches the handler, even when no plugin takes it.
  if (std::string_view rest = key; rest.starts_with(kPluginPrefix)) {
    rest.remove_prefix(kPluginPrefix.size());
    const size_t bar = rest.find('|');
    if (bar != std::string_view::npos) {
      if (Plugin* plugin = find_plugin(rest.substr(0, bar))) {
        taken = plugin->handle(rest.substr(bar + 1), request);
      }
    }
  } else if (handler_ != nullptr) {
    taken = handler_(request);
  }
  // Covers a plugin that declines, a missing plugin, a malformed plugin key, and a null or
  // declining handler.
  if (!taken)
    request.reply(error_reply(not_found_message(key)));
}

}  // namespace zerovo::shell
