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

}  // namespace zerovo::commands
