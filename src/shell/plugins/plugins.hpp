#pragma once
// The five plugins that start-up registers, each made with its default settings.

#include <functional>
#include <memory>

#include "shell/plugins/native_dialogs.hpp"
#include "shell/plugins/opener_scope.hpp"
#include "shell/plugins/plugin.hpp"
#include "shell/plugins/process_control.hpp"
#include "shell/plugins/system_opener.hpp"
#include "shell/updater/updater_options.hpp"

namespace zerovo::shell {

std::unique_ptr<Plugin> dialog_plugin_init();
std::unique_ptr<Plugin> opener_plugin_init();
std::unique_ptr<Plugin> store_plugin_init();
std::unique_ptr<Plugin> updater_plugin_init();
std::unique_ptr<Plugin> process_plugin_init();

// The same plugins over given parts of the desktop (tests give recorders). The desktop's own
// dialogs and opener come with the GTK shell; dialog_plugin_init and opener_plugin_init are
// defined there.
using NativeDialogsFactory = std::function<std::shared_ptr<NativeDialogs>(const App&)>;
std::unique_ptr<Plugin> make_dialog_plugin(NativeDialogsFactory make);
std::unique_ptr<Plugin> make_opener_plugin(std::shared_ptr<SystemOpener> opener, OpenerScope scope);
std::unique_ptr<Plugin> make_process_plugin(std::shared_ptr<ProcessControl> control);
// The updater over given options (tests give a recorder as the installer and loopback http).
std::unique_ptr<Plugin> make_updater_plugin(updater::UpdaterOptions options);

}  // namespace zerovo::shell
