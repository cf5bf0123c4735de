#pragma once
// The five plugins that start-up registers, each made with its default settings.

#include <memory>

#include "shell/plugins/plugin.hpp"

namespace zerovo::shell {

std::unique_ptr<Plugin> dialog_plugin_init();
std::unique_ptr<Plugin> opener_plugin_init();
std::unique_ptr<Plugin> store_plugin_init();
std::unique_ptr<Plugin> updater_plugin_init();
std::unique_ptr<Plugin> process_plugin_init();

}  // namespace zerovo::shell
