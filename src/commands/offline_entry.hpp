#pragma once
// OfflineDownloadEntry: the record of one downloaded sample, and its JSON forms.
//
// One writer (an object with all ten keys, absent values as null) and two readers: the object
// form, which takes the members in byte order of their keys and skips unknown keys, and the
// array form of exactly ten values in declaration order. Refusals use the JSON reader's texts
// (missing field, invalid type, invalid value, invalid length). The signed 32-bit fields name
// their type "i32" in those texts.
//
// The readers come in two flavours: those that take a JSON value over and move its texts into
// the record (the stored list), and the `_ref` ones that read a value that stays with the
// request and copy the texts (command arguments).

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/channel/invoke_request.hpp"
#include "shell/json/json_text.hpp"

namespace zerovo::commands {

struct OfflineDownloadEntry {
  std::string asset_id;
  std::string title;
  std::string filename;
  std::optional<std::string> genre;
  std::optional<std::string> instrument;
  std::optional<int32_t> bpm;
  std::optional<std::string> musical_key;
  std::optional<std::string> sample_type;
  std::optional<int32_t> duration_ms;
  std::string downloaded_at;

  bool operator==(const OfflineDownloadEntry&) const = default;
};

// The field names in declaration order; also the order of the array form.
inline constexpr size_t kEntryFieldCount = 10;
inline constexpr std::string_view kEntryFieldNames[kEntryFieldCount] = {
    "asset_id", "title",       "filename",    "genre",       "instrument",
    "bpm",      "musical_key", "sample_type", "duration_ms", "downloaded_at"};

// Expectations named in the refusal texts.
inline constexpr std::string_view kEntryExpected = "struct OfflineDownloadEntry";
inline constexpr std::string_view kEntryArrayExpected =
    "struct OfflineDownloadEntry with 10 elements";
inline constexpr std::string_view kEntryArrayTooLongExpected = "fewer elements in array";

// The field number 0 to 9 of a key equal to a field name byte for byte; 10 for any other key.
size_t entry_field_index(std::string_view key);

// The entry as a JSON object with all ten keys; absent optional values are null.
std::expected<shell::Json, shell::JsonError> encode_entry_to_value(
    const OfflineDownloadEntry& entry);

// Readers of a value that stays with its owner (texts are copied). An object is read by the
// object form, an array by the array form; any other value is refused.
std::expected<OfflineDownloadEntry, shell::JsonError> decode_entry_from_value_ref(
    const shell::Json& value);
// The elements of an array in order; the first element that fails fails the whole list.
std::expected<std::vector<OfflineDownloadEntry>, shell::JsonError> decode_entries_from_array_ref(
    const shell::Json& array);

// Command arguments. Any failure, the argument's absence included, is the whole invalid-args
// text: "invalid args `KEY` for command `COMMAND`: REASON".
std::expected<OfflineDownloadEntry, std::string> read_entry_argument(shell::InvokeRequest& request,
                                                                     std::string_view key);
std::expected<std::vector<OfflineDownloadEntry>, std::string> read_entries_argument(
    shell::InvokeRequest& request, std::string_view key);

}  // namespace zerovo::commands
