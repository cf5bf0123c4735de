/*
 * Resolves where downloads go by reading the download-folder setting from the settings document.
 * When that setting is absent, not a string or blank, it builds the Downloads known folder joined
 * with the default folder name, stores that and returns it. Every step reports failure as text
 * through std::expected, so a failure to open settings, find the known folder or save stops the
 * chain and reaches the page as an error reply.
 */
#include "commands/download_folder.hpp"

#include "commands/settings_access.hpp"
#include "platform/known_folders.hpp"
#include "platform/paths.hpp"
#include "platform/text.hpp"
#include "shell/channel/reply.hpp"

namespace zerovo::commands {

// Two levels of absence: the outer error means the settings could not be opened, while an empty
// inner value means the key is missing or holds a non-string such as a number.
std::expected<std::optional<std::string>, std::string> stored_download_folder(shell::App& app) {
  auto document = open_settings(app);
  if (!document)
    return std::unexpected(document.error());
  const std::optional<shell::Json> value = (*document)->get(kDownloadFolderKey);
  if (!value || !value->is_string())
    return std::optional<std::string>();
  return std::optional<std::string>(value->get<std::string>());
}

// The text is stored as given, with no check that it is non-blank or names an existing folder.
std::expected<void, std::string> store_download_folder(shell::App& app, std::string_view folder) {
  auto document = open_settings(app);
  if (!document)
    return std::unexpected(document.error());
  return store_setting(**document, std::string(kDownloadFolderKey),
                       shell::Json(std::string(folder)));
}

// The app is not consulted; the result depends only on the platform's Downloads folder.
std::expected<std::string, std::string> default_download_folder(shell::App& /*app*/) {
  auto downloads = platform::known_folder_path(platform::KnownFolder::downloads);
  if (!downloads)
    return std::unexpected(downloads.error());
  return platform::path_to_text(*downloads / std::string(kDefaultFolderName));
}

std::expected<std::string, std::string> resolve_download_folder(shell::App& app) {
  auto stored = stored_download_folder(app);
  if (!stored)
    return std::unexpected(stored.error());
  // A stored text for which is_blank holds counts as nothing stored, so it is overwritten by the
  // default below.
  if (*stored && !platform::is_blank(**stored))
    return **stored;
  auto fallback = default_download_folder(app);
  if (!fallback)
    return std::unexpected(fallback.error());
  // Saving the default lets later calls find it stored; a failed save turns the whole call into an
  // error although the default path was computed.
  if (auto saved = store_download_folder(app, *fallback); !saved) {
    return std::unexpected(saved.error());
  }
  return *fallback;
}

std::expected<std::string, std::string> get_download_folder(shell::App& app) {
  return resolve_download_folder(app);
}

// Exactly one reply is sent: the error text, or the folder as a string.
void get_download_folder_invoke(shell::InvokeRequest& request) {
  auto folder = get_download_folder(*request.app());
  if (!folder)
    return shell::command_reply(request, std::unexpected(folder.error()));
  shell::command_reply(request, shell::string_reply(*folder));
}

}  // namespace zerovo::commands
