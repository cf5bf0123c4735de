/*
 * Turns a path sent by a page into a filesystem path in two ways. canonical_page_path trims it and
 * resolves it on disk, refusing empty or unresolvable paths. named_page_path only trims it, makes
 * it absolute and normalizes the text.
 */
#include "commands/page_path.hpp"

#include "platform/fs.hpp"
#include "platform/text.hpp"

namespace zerovo::commands {

std::expected<platform::Path, std::string> canonical_page_path(std::string_view path) {
  const std::string_view trimmed = platform::trim_white_space(path);
  if (trimmed.empty())
    return std::unexpected(std::string(kEmptyPathText));
  auto canonical = platform::fs_canonical_path(platform::path_from_text(trimmed));
  if (!canonical)
    return std::unexpected(std::string(kFileNotFoundText));
  return std::move(*canonical);
}

platform::Path named_page_path(std::string_view path) {
  const platform::Path named = platform::path_from_text(platform::trim_white_space(path));
  std::error_code error;
  // If making the path absolute fails, the trimmed path is normalized as it was given, possibly
  // still relative.
  const platform::Path absolute = std::filesystem::absolute(named, error);
  return (error ? named : absolute).lexically_normal();
}

}  // namespace zerovo::commands
