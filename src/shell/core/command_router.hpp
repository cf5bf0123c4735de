#pragma once
// The way of one page call from the command channel to the code that answers it: the access
// check, then "plugin:NAME|COMMAND" keys to the plugin NAME and every other name to the command
// handler. A call that nobody takes is answered "Command NAME not found". Nothing here needs a
// display; the GTK channel only reads the call off the wire.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/acl/permission_authority.hpp"
#include "shell/channel/invoke_request.hpp"
#include "shell/core/shell_builder.hpp"
#include "shell/plugins/plugin.hpp"

namespace zerovo::shell {

// Who is calling: the labels of the calling window and webview, and the calling page.
struct Caller {
  std::string window_label;
  std::string webview_label;
  CallerOrigin origin;
};

// The origin that our own pages send: zerovo://localhost.
inline constexpr std::string_view kLocalOrigin = "zerovo://localhost";

// Local for our own scheme's pages; otherwise remote, with the origin followed by "/" as the
// page URL that the grants' URL patterns are matched against. A call without an Origin header
// is treated as remote with no URL, which no pattern matches.
CallerOrigin caller_origin(std::optional<std::string_view> origin_header);

// The command name of an ipc request path: "/" followed by the percent-encoded name.
std::expected<std::string, std::string> command_from_ipc_path(std::string_view path);

// "Command <name> not found"
std::string not_found_message(std::string_view command);

class CommandRouter {
 public:
  CommandRouter(const PermissionAuthority& authority, CommandHandler handler);

  // The plugins stay owned by the caller and must outlive the router.
  void add_plugin(Plugin& plugin);
  Plugin* find_plugin(std::string_view name) const;

  // Checks the call and delivers it. Refused calls and calls that nobody takes are answered
  // here; a delivered call is answered by whoever took it.
  void route(InvokeRequest request, const Caller& caller) const;
  // The access check of route() alone, for the pieces of a large call or answer.
  std::expected<void, std::string> check(std::string_view key, const Caller& caller) const;

 private:
  void dispatch_checked(InvokeRequest& request, const Caller& caller) const;

  const PermissionAuthority& authority_;
  CommandHandler handler_;
  std::vector<Plugin*> plugins_;
};

}  // namespace zerovo::shell
