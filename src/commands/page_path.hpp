#pragma once
// The path of a local file as a page sends it, made into the canonical path that the commands
// check and act on.

#include <expected>
#include <string>
#include <string_view>

#include "platform/paths.hpp"

namespace zerovo::commands {

inline constexpr std::string_view kEmptyPathText = "Empty path";
inline constexpr std::string_view kFileNotFoundText = "File not found";
inline constexpr std::string_view kNotAFileText = "Not a file";

// Trims white space from both ends ("Empty path" when nothing is left) and makes the rest
// canonical. Whatever keeps the canonical form from being made, the page only learns that no
// such file is there ("File not found").
std::expected<platform::Path, std::string> canonical_page_path(std::string_view path);

// The trimmed path as the page named it, made absolute and lexically normal ("." and ".."
// worked out on the text, no link followed).
platform::Path named_page_path(std::string_view path);

}  // namespace zerovo::commands
