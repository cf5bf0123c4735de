#include "shell/plugins/plugins.hpp"
#include "shell/plugins/unavailable_plugin.hpp"

namespace zerovo::shell {

std::unique_ptr<Plugin> updater_plugin_init() {
  return std::make_unique<UnavailablePlugin>("updater");
}

}  // namespace zerovo::shell
