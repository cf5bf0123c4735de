/*
 * Opens the settings file by name through the app's stores on each call. Setting a key saves the
 * whole document at once and returns the result of that save.
 */
#include "commands/settings_access.hpp"

namespace zerovo::commands {

std::expected<std::shared_ptr<shell::SettingsDocument>, std::string> open_settings(
    shell::App& app) {
  return app.stores->open_program_file(kSettingsFileName);
}

std::expected<void, std::string> store_setting(shell::SettingsDocument& document, std::string key,
                                               shell::Json value) {
  document.set(std::move(key), std::move(value));
  return document.save();
}

}  // namespace zerovo::commands
