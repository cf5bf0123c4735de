#pragma once
// How the commands reach the settings file: open it by name on every access.

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "shell/channel/app.hpp"
#include "shell/store/settings_store.hpp"

namespace zerovo::commands {

inline constexpr std::string_view kSettingsFileName = "mirelo-settings.json";

std::expected<std::shared_ptr<shell::SettingsDocument>, std::string> open_settings(shell::App& app);

// Sets the key and saves the document at once.
std::expected<void, std::string> store_setting(shell::SettingsDocument& document, std::string key,
                                               shell::Json value);

}  // namespace zerovo::commands
