#pragma once
// Reading the arguments of plugin commands. Plugins have optional arguments (a dialog's title, a
// store's defaults), so next to the required readers of the channel there are readers that
// give nothing for an absent key or a null value. Every error is the whole invalid-args text.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "shell/channel/invoke_request.hpp"

namespace zerovo::shell {

// The value under `key`, or nullptr when the key is absent or null.
std::expected<const Json*, std::string> optional_argument(InvokeRequest& request,
                                                          std::string_view key);

std::expected<std::optional<std::string>, std::string> optional_text_argument(
    InvokeRequest& request, std::string_view key);
// A whole number from 0 to 2^53 (what a page can send exactly).
std::expected<uint64_t, std::string> id_argument(InvokeRequest& request, std::string_view key);
std::expected<int32_t, std::string> i32_argument(InvokeRequest& request, std::string_view key);

// Readers of members of an options object (a nested value), with the same texts.
std::expected<std::optional<std::string>, std::string> optional_text_member(
    const Json& object, std::string_view key, std::string_view command);
std::expected<std::optional<bool>, std::string> optional_bool_member(const Json& object,
                                                                     std::string_view key,
                                                                     std::string_view command);

}  // namespace zerovo::shell
