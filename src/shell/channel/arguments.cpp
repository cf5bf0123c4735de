/*
 * Reads a command's arguments out of an InvokeRequest by key and turns every failure into one
 * invalid-args text built by invalid_args_text. argument_value is the shared lookup. It refuses
 * raw byte payloads and JSON that did not read, and it rebuilds a compactly kept "bytes" member as
 * a JSON array when asked for it. argument_text and argument_bytes add a type check on top of it.
 * argument_bytes first tries to move the compact bytes out whole, so a caller wanting only bytes
 * never builds the array.
 */
#include "shell/channel/arguments.hpp"

#include "shell/channel/window.hpp"
#include "shell/json/json_errors.hpp"

namespace zerovo::shell {

std::string invalid_args_text(std::string_view command, std::string_view key,
                              std::string_view reason) {
  // For command "open", key "path" and reason "x", this gives: invalid args `path` for command
  // `open`: x.
  std::string text = "invalid args `";
  text += key;
  text += "` for command `";
  text += command;
  text += "`: ";
  text += reason;
  return text;
}

std::string unreadable_arguments_text(const InvokeRequest& request, std::string_view command,
                                      std::string_view key, const JsonError& error) {
  const std::string& unreadable = request.unreadable_argument();
  // Names the argument where reading stopped when the request found one, otherwise the key the
  // caller asked for.
  return invalid_args_text(command, unreadable.empty() ? key : unreadable, json_error_text(error));
}

std::expected<const Json*, std::string> argument_value(InvokeRequest& request,
                                                       std::string_view key) {
  const std::string& command = request.command();
  // A raw byte payload has no JSON value to look a key up in, so every key fails here with the
  // same text.
  if (std::holds_alternative<RawPayload>(request.payload())) {
    return std::unexpected(invalid_args_text(command, key,
                                             "command " + command + " expected a value for key " +
                                                 std::string(key) +
                                                 " but the IPC call used a bytes payload"));
  }
  // Taken by reference so that rebuilding or dropping compact_bytes below changes the request's
  // own copy.
  auto& parsed = request.parsed_arguments();
  if (!parsed)
    return std::unexpected(unreadable_arguments_text(request, command, key, parsed.error()));
  const Json& value = parsed->value;
  const std::string missing = invalid_args_text(
      command, key, "command " + command + " missing required key " + std::string(key));
  // A value that is not an object has no keys, so it reports the key as missing.
  if (!value.is_object())
    return std::unexpected(missing);
  const auto found = value.find(std::string(key));
  if (found == value.end()) {
    // A "bytes" member may have been kept compactly; give it back as a plain value.
    if (key == "bytes" && parsed->compact_bytes) {
      Json array = Json::array();
      for (uint8_t b : *parsed->compact_bytes)
        array.push_back(b);
      // Dropping the compact copy once the array is built keeps the bytes from being held twice;
      // later lookups find the member through find.
      parsed->compact_bytes.reset();
      auto& object = parsed->value;
      // Returns a pointer into the request's parsed value, not a copy.
      return &(object["bytes"] = std::move(array));
    }
    return std::unexpected(missing);
  }
  return &*found;
}

std::expected<std::string, std::string> argument_text(InvokeRequest& request,
                                                      std::string_view key) {
  auto value = argument_value(request, key);
  if (!value)
    return std::unexpected(value.error());
  if (!(*value)->is_string()) {
    return std::unexpected(
        invalid_args_text(request.command(), key, invalid_type_text(**value, kExpectString)));
  }
  return (*value)->get<std::string>();
}

std::expected<platform::Bytes, std::string> argument_bytes(InvokeRequest& request,
                                                           std::string_view key) {
  // Fast path: moves the compact bytes out with no array built. Afterwards compact_bytes is empty,
  // so a second call for "bytes" reports the key as missing.
  if (key == "bytes" && std::holds_alternative<JsonPayload>(request.payload())) {
    auto& parsed = request.parsed_arguments();
    if (parsed && parsed->compact_bytes) {
      platform::Bytes bytes = std::move(*parsed->compact_bytes);
      parsed->compact_bytes.reset();
      return bytes;
    }
  }
  auto value = argument_value(request, key);
  if (!value)
    return std::unexpected(value.error());
  const Json& array = **value;
  if (!array.is_array()) {
    return std::unexpected(
        invalid_args_text(request.command(), key, invalid_type_text(array, kExpectSequence)));
  }
  platform::Bytes bytes;
  bytes.reserve(array.size());
  for (const Json& element : array) {
    // Only unsigned values up to 255 pass: 255 becomes one byte, while 256 falls through to the
    // error.
    if (element.is_number_unsigned() && element.get<uint64_t>() <= 255) {
      bytes.push_back(static_cast<uint8_t>(element.get<uint64_t>()));
      continue;
    }
    // A whole number out of range (256, or -1) gets the invalid-value text; any other kind (1.5,
    // "a", null) gets the invalid-type text.
    const bool out_of_range = element.is_number_integer() && !element.is_number_float();
    const std::string reason = out_of_range ? invalid_value_text(element, kExpectByte)
                                            : invalid_type_text(element, kExpectByte);
    return std::unexpected(invalid_args_text(request.command(), key, reason));
  }
  return bytes;
}

std::expected<std::shared_ptr<Window>, std::string> argument_window(InvokeRequest& request) {
  const auto& webview = request.webview();
  std::shared_ptr<Window> window = webview ? webview->window() : nullptr;
  // The window's label must equal the webview's, which is how a window's own webview is told apart
  // from any other.
  if (!window || window->label() != webview->label()) {
    return std::unexpected(std::string(kNotWindowWebviewText));
  }
  return window;
}

}  // namespace zerovo::shell
