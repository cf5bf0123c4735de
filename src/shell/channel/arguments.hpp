#pragma once
// Reading a command's arguments from its request, by key, with the shell's invalid-args texts:
//   invalid args `path` for command `read_local_file_for_upload`: <reason>

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/channel/invoke_request.hpp"

namespace zerovo::shell {

class Window;

std::string invalid_args_text(std::string_view command, std::string_view key,
                              std::string_view reason);

// The invalid-args text of arguments that do not read at all. It names the argument whose value
// could not be read (the one that holds the place where the reading stopped), whichever key the
// command asked for first; `key` only when that place lies in no argument's value.
// `command` is the name the text gives the command (the request's, or a plugin's own short one).
std::string unreadable_arguments_text(const InvokeRequest& request, std::string_view command,
                                      std::string_view key, const JsonError& error);

// The JSON value under `key`; the error is the whole invalid-args text (missing key, a raw byte
// body, a payload that is not JSON). The value stays with the request.
std::expected<const Json*, std::string> argument_value(InvokeRequest& request,
                                                       std::string_view key);

// A text argument; the error is the whole invalid-args text.
std::expected<std::string, std::string> argument_text(InvokeRequest& request, std::string_view key);
// A list of byte values (a JSON array of whole numbers 0 to 255); the error is the whole
// invalid-args text. The bytes are moved out of the request.
std::expected<platform::Bytes, std::string> argument_bytes(InvokeRequest& request,
                                                           std::string_view key);
// The calling window, when its webview is the window's own.
std::expected<std::shared_ptr<Window>, std::string> argument_window(InvokeRequest& request);

inline constexpr std::string_view kNotWindowWebviewText =
    "the calling webview is not the own webview of a window";

}  // namespace zerovo::shell
