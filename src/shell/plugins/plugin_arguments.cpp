/*
 * Reads typed plugin-command arguments from an InvokeRequest and builds every refusal as the
 * invalid-args text: the command, the key, and a complaint about the value's type or range. The
 * optional readers give an empty result for an absent key or a null value. The member readers
 * apply the same rules to a nested options object.
 */
#include "shell/plugins/plugin_arguments.hpp"

#include "shell/channel/arguments.hpp"
#include "shell/json/json_errors.hpp"

namespace zerovo::shell {
namespace {

constexpr std::string_view kExpectBool = "a boolean";
constexpr std::string_view kExpectId = "u53";
constexpr uint64_t kLargestExactInteger = uint64_t{1} << 53;

}  // namespace

// A raw byte body, or text that does not parse, falls through to argument_value, so the caller
// gets the same error a required argument would give.
std::expected<const Json*, std::string> optional_argument(InvokeRequest& request,
                                                          std::string_view key) {
  // A raw byte body, or text that does not read, is the required reader's error.
  if (std::holds_alternative<RawPayload>(request.payload()) || !request.parsed_arguments())
    return argument_value(request, key);
  auto& parsed = request.parsed_arguments();
  const Json& value = parsed->value;
  // Arguments that parsed but are not an object (an array, say) count as "key absent", not as an
  // error.
  if (!value.is_object())
    return nullptr;
  const auto found = value.find(std::string(key));
  if (found == value.end() || found->is_null())
    return nullptr;
  return &*found;
}

std::expected<std::optional<std::string>, std::string> optional_text_argument(
    InvokeRequest& request, std::string_view key) {
  auto value = optional_argument(request, key);
  if (!value)
    return std::unexpected(value.error());
  if (!*value)
    return std::optional<std::string>();
  if (!(*value)->is_string()) {
    return std::unexpected(
        invalid_args_text(request.command(), key, invalid_type_text(**value, kExpectString)));
  }
  return std::optional<std::string>((*value)->get<std::string>());
}

std::expected<uint64_t, std::string> id_argument(InvokeRequest& request, std::string_view key) {
  auto value = argument_value(request, key);
  if (!value)
    return std::unexpected(value.error());
  const Json& number = **value;
  // Only non-negative integers are unsigned here, and 2^53 itself is accepted. For example, 42
  // passes, while 2^53+1 fails.
  if (number.is_number_unsigned() && number.get<uint64_t>() <= kLargestExactInteger) {
    return number.get<uint64_t>();
  }
  // A negative integer such as -1 is the right type but out of range, so it gets the value text. A
  // fraction such as 1.5 or a string gets the type text instead.
  const bool integer = number.is_number_integer();
  return std::unexpected(invalid_args_text(
      request.command(), key,
      integer ? invalid_value_text(number, kExpectId) : invalid_type_text(number, kExpectId)));
}

std::expected<int32_t, std::string> i32_argument(InvokeRequest& request, std::string_view key) {
  auto value = argument_value(request, key);
  if (!value)
    return std::unexpected(value.error());
  const Json& number = **value;
  if (number.is_number_integer()) {
    // Unsigned values are compared as uint64_t, so a large unsigned value is measured as itself
    // instead of being wrapped to a negative int64_t. For example, 3000000000 exceeds INT32_MAX
    // and gets the value text.
    const bool fits = number.is_number_unsigned() ? number.get<uint64_t>() <= uint64_t{INT32_MAX}
                                                  : number.get<int64_t>() >= INT32_MIN &&
                                                        number.get<int64_t>() <= INT32_MAX;
    if (fits)
      return static_cast<int32_t>(number.get<int64_t>());
    return std::unexpected(
        invalid_args_text(request.command(), key, invalid_value_text(number, kExpectI32)));
  }
  return std::unexpected(
      invalid_args_text(request.command(), key, invalid_type_text(number, kExpectI32)));
}

std::expected<std::optional<std::string>, std::string> optional_text_member(
    const Json& object, std::string_view key, std::string_view command) {
  // As in optional_argument, a member of something that is not an object is treated as absent.
  if (!object.is_object())
    return std::optional<std::string>();
  const auto found = object.find(std::string(key));
  if (found == object.end() || found->is_null())
    return std::optional<std::string>();
  if (!found->is_string()) {
    return std::unexpected(
        invalid_args_text(command, key, invalid_type_text(*found, kExpectString)));
  }
  return std::optional<std::string>(found->get<std::string>());
}

std::expected<std::optional<bool>, std::string> optional_bool_member(const Json& object,
                                                                     std::string_view key,
                                                                     std::string_view command) {
  if (!object.is_object())
    return std::optional<bool>();
  const auto found = object.find(std::string(key));
  if (found == object.end() || found->is_null())
    return std::optional<bool>();
  if (!found->is_boolean()) {
    return std::unexpected(invalid_args_text(command, key, invalid_type_text(*found, kExpectBool)));
  }
  return std::optional<bool>(found->get<bool>());
}

}  // namespace zerovo::shell
