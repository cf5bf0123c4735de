#pragma once
// A plugin of the shell: it receives its configuration section once at start-up and answers
// the page commands addressed to it as "plugin:<name>|<command>".

#include <expected>
#include <string>
#include <string_view>

#include "shell/channel/app.hpp"
#include "shell/channel/invoke_request.hpp"
#include "shell/json/json_text.hpp"

namespace zerovo::shell {

class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual std::string_view name() const = 0;
  // Called once while the application is built, on the main thread, with the plugin's section
  // of the configuration (null when it has none). An error refuses the start of the program.
  virtual std::expected<void, std::string> initialize(const Json& config, AppHandle app) = 0;
  // Called on the main thread for "plugin:<name>|<command>" after the access check. A handled
  // request is taken over and answered exactly once (work that may block goes to the runtime);
  // false leaves it untouched and the shell answers "Command NAME not found".
  virtual bool handle(std::string_view command, InvokeRequest& request) = 0;
  // A script that the shell adds to every page, or nothing.
  virtual std::string_view page_script() const { return {}; }
};

}  // namespace zerovo::shell
