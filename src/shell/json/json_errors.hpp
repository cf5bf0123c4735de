#pragma once
// The JSON reader's error texts for values of the wrong type, value, length or shape:
//   invalid type: string "x", expected a string
//   invalid value: integer `2147483648`, expected i32
//   invalid length 3, expected struct OfflineDownloadEntry with 10 elements
//   missing field `asset_id`

#include <cstddef>
#include <string>
#include <string_view>

#include "shell/json/json_text.hpp"

namespace zerovo::shell {

// How an error text names the value it found: null, boolean `true`, integer `5`,
// floating point `120.0`, string "x", sequence, map.
std::string describe_json_value(const Json& value);
std::string describe_float(double value);

std::string invalid_type_text(const Json& found, std::string_view expected);
std::string invalid_value_text(const Json& found, std::string_view expected);
std::string invalid_length_text(size_t length, std::string_view expected);
std::string missing_field_text(std::string_view key);

// The expectation words for the value kinds that commands read.
inline constexpr std::string_view kExpectString = "a string";
inline constexpr std::string_view kExpectSequence = "a sequence";
inline constexpr std::string_view kExpectByte = "u8";
// The signed 32-bit integer type, named as the reader's short name for it.
inline constexpr std::string_view kExpectI32 = "i32";

}  // namespace zerovo::shell
