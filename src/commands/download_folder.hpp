#pragma once
// The download folder: the setting "download_folder", and the default folder (the user's
// Downloads folder joined with "Mirelo Zerovo") stored whenever nothing usable is stored.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "shell/channel/app.hpp"
#include "shell/channel/invoke_request.hpp"

namespace zerovo::commands {

inline constexpr std::string_view kDownloadFolderKey = "download_folder";
inline constexpr std::string_view kDefaultFolderName = "Mirelo Zerovo";

// The stored text, exactly as stored; nothing when the key is absent or not a JSON string.
std::expected<std::optional<std::string>, std::string> stored_download_folder(shell::App& app);
std::expected<void, std::string> store_download_folder(shell::App& app, std::string_view folder);
std::expected<std::string, std::string> default_download_folder(shell::App& app);
// The stored folder when it is not blank; otherwise the default, which is then stored.
std::expected<std::string, std::string> resolve_download_folder(shell::App& app);
// The same resolution, for callers that run as command tasks.
std::expected<std::string, std::string> get_download_folder(shell::App& app);

void get_download_folder_invoke(shell::InvokeRequest& request);

}  // namespace zerovo::commands
