/*
 * Converts offline-download records between JSON values and OfflineDownloadEntry. A record is
 * accepted either as an object keyed by field name, with unknown keys skipped, or as an array
 * holding the ten fields in Field order. Both paths feed decode_field into a PartialEntry and end
 * in finish, which requires the four text fields asset_id, title, filename and downloaded_at.
 * Errors are JsonError texts, which the argument readers wrap with the command name and argument
 * key. Encoding writes all ten keys, with null for absent optional fields.
 */
#include "commands/offline_entry.hpp"

#include <limits>
#include <utility>

#include "shell/channel/arguments.hpp"
#include "shell/json/json_errors.hpp"

namespace zerovo::commands {

namespace {

using shell::Json;
using shell::JsonError;

// Each value is both a field's position in an array record and its index into kEntryFieldNames, so
// this order must match that table.
enum Field : size_t {
  kAssetId = 0,
  kTitle = 1,
  kFilename = 2,
  kGenre = 3,
  kInstrument = 4,
  kBpm = 5,
  kMusicalKey = 6,
  kSampleType = 7,
  kDurationMs = 8,
  kDownloadedAt = 9,
};

// The result converts to any std::expected whose error type is JsonError, so every decoder can
// return it directly.
std::unexpected<JsonError> fail(std::string message) {
  return std::unexpected(JsonError{std::move(message)});
}

// The text of a JSON string: moved out of a value we own, copied from one we only read.
std::string take_text(const Json& value) {
  return value.get_ref<const std::string&>();
}

std::expected<std::string, JsonError> read_required_text(const Json& value) {
  if (!value.is_string())
    return fail(shell::invalid_type_text(value, shell::kExpectString));
  return take_text(value);
}

// A null gives an empty value, a string gives its text, and any other type is an error; a key that
// is absent from an object never reaches this function.
std::expected<std::optional<std::string>, JsonError> read_optional_text(const Json& value) {
  if (value.is_null())
    return std::optional<std::string>();
  if (!value.is_string())
    return fail(shell::invalid_type_text(value, shell::kExpectString));
  return std::optional<std::string>(take_text(value));
}

// Accepts only JSON integers within int32_t; for example, -5 passes, 3000000000 fails as an
// invalid value, and 2.0 fails as an invalid type.
std::expected<std::optional<int32_t>, JsonError> read_optional_i32(const Json& value) {
  constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  if (value.is_null())
    return std::optional<int32_t>();
  // Unsigned values are tested first because a value above INT64_MAX would not keep its value if
  // read as int64_t in the signed branch.
  if (value.is_number_unsigned()) {
    const uint64_t number = value.get<uint64_t>();
    if (number > static_cast<uint64_t>(kMax)) {
      return fail(shell::invalid_value_text(value, shell::kExpectI32));
    }
    return std::optional<int32_t>(static_cast<int32_t>(number));
  }
  if (value.is_number_integer()) {
    const int64_t number = value.get<int64_t>();
    if (number < kMin || number > kMax) {
      return fail(shell::invalid_value_text(value, shell::kExpectI32));
    }
    return std::optional<int32_t>(static_cast<int32_t>(number));
  }
  // Floating point (whole or not), strings, booleans, arrays and objects.
  return fail(shell::invalid_type_text(value, shell::kExpectI32));
}

// The fields decoded so far; required ones stay empty until their value is read.
struct PartialEntry {
  // Required texts start empty so that finish can tell a missing key apart. Optional fields go
  // straight into entry, because for them absence and null mean the same.
  std::optional<std::string> asset_id;
  std::optional<std::string> title;
  std::optional<std::string> filename;
  std::optional<std::string> downloaded_at;
  OfflineDownloadEntry entry;
};

// Decodes one field's value into the partial entry by the field's rule.
std::expected<void, JsonError> decode_field(size_t index, const Json& value, PartialEntry& out) {
  // All three helpers read the same captured value and write only their own slot, so a failed
  // field leaves the partial entry otherwise unchanged.
  auto put_required = [&](std::optional<std::string>& slot) -> std::expected<void, JsonError> {
    auto text = read_required_text(value);
    if (!text)
      return std::unexpected(std::move(text.error()));
    slot = std::move(*text);
    return {};
  };
  auto put_optional = [&](std::optional<std::string>& slot) -> std::expected<void, JsonError> {
    auto text = read_optional_text(value);
    if (!text)
      return std::unexpected(std::move(text.error()));
    slot = std::move(*text);
    return {};
  };
  auto put_i32 = [&](std::optional<int32_t>& slot) -> std::expected<void, JsonError> {
    auto number = read_optional_i32(value);
    if (!number)
      return std::unexpected(std::move(number.error()));
    slot = *number;
    return {};
  };
  switch (index) {
    case kAssetId:
      return put_required(out.asset_id);
    case kTitle:
      return put_required(out.title);
    case kFilename:
      return put_required(out.filename);
    case kGenre:
      return put_optional(out.entry.genre);
    case kInstrument:
      return put_optional(out.entry.instrument);
    case kBpm:
      return put_i32(out.entry.bpm);
    case kMusicalKey:
      return put_optional(out.entry.musical_key);
    case kSampleType:
      return put_optional(out.entry.sample_type);
    case kDurationMs:
      return put_i32(out.entry.duration_ms);
    case kDownloadedAt:
      return put_required(out.downloaded_at);
    // Callers pass only indices below kEntryFieldCount, so this case is never reached.
    default:
      return {};
  }
}

// The finished record, or the missing-field text of the first required field without a value.
std::expected<OfflineDownloadEntry, JsonError> finish(PartialEntry& partial) {
  // Required fields are checked in this order and only the first missing one is reported; a record
  // lacking both title and filename names title.
  const std::pair<std::optional<std::string>*, size_t> required[] = {
      {&partial.asset_id, kAssetId},
      {&partial.title, kTitle},
      {&partial.filename, kFilename},
      {&partial.downloaded_at, kDownloadedAt},
  };
  for (const auto& [slot, index] : required) {
    if (!slot->has_value())
      return fail(shell::missing_field_text(kEntryFieldNames[index]));
  }
  // The optional fields are moved over together, and the required texts then overwrite their
  // places.
  OfflineDownloadEntry entry = std::move(partial.entry);
  entry.asset_id = std::move(*partial.asset_id);
  entry.title = std::move(*partial.title);
  entry.filename = std::move(*partial.filename);
  entry.downloaded_at = std::move(*partial.downloaded_at);
  return entry;
}

std::expected<OfflineDownloadEntry, JsonError> decode_object(const Json& object) {
  PartialEntry partial;
  // An object value holds its members in byte order of their keys, each key once.
  for (auto member = object.begin(); member != object.end(); ++member) {
    // An unknown key maps to kEntryFieldCount and is skipped without error.
    const size_t index = entry_field_index(member.key());
    if (index >= kEntryFieldCount)
      continue;
    if (auto decoded = decode_field(index, member.value(), partial); !decoded) {
      return std::unexpected(std::move(decoded.error()));
    }
  }
  return finish(partial);
}

std::expected<OfflineDownloadEntry, JsonError> decode_array(const Json& array) {
  PartialEntry partial;
  const size_t length = array.size();
  // Fields are decoded in index order before the length is checked at each step, so a type error
  // can win over a length error. [5] fails on asset_id's type, while seven valid elements fail at
  // index 7 with length 7 reported.
  for (size_t index = 0; index < kEntryFieldCount; ++index) {
    if (index >= length)
      return fail(shell::invalid_length_text(length, kEntryArrayExpected));
    if (auto decoded = decode_field(index, array[index], partial); !decoded) {
      return std::unexpected(std::move(decoded.error()));
    }
  }
  // An over-long array is rejected only after all ten fields have decoded, so a bad field in an
  // eleven-element array reports the field error instead.
  if (length > kEntryFieldCount) {
    return fail(shell::invalid_length_text(length, kEntryArrayTooLongExpected));
  }
  return finish(partial);
}

// Any other JSON type, such as a string or a number, is a type error naming the expected record
// shape.
std::expected<OfflineDownloadEntry, JsonError> decode_any(const Json& value) {
  if (value.is_object())
    return decode_object(value);
  if (value.is_array())
    return decode_array(value);
  return fail(shell::invalid_type_text(value, kEntryExpected));
}

// Decoding stops at the first failing element, and no partial list is returned.
std::expected<std::vector<OfflineDownloadEntry>, JsonError> decode_list(const Json& elements) {
  std::vector<OfflineDownloadEntry> entries;
  entries.reserve(elements.size());
  for (auto& element : elements) {
    auto entry = decode_any(element);
    if (!entry)
      return std::unexpected(std::move(entry.error()));
    entries.push_back(std::move(*entry));
  }
  return entries;
}

Json optional_text_value(const std::optional<std::string>& text) {
  return text ? Json(*text) : Json(nullptr);
}

Json optional_i32_value(const std::optional<int32_t>& number) {
  return number ? Json(*number) : Json(nullptr);
}

}  // namespace

// The key must match a field name byte for byte. kEntryFieldCount is the not-found marker, which
// callers test with >= kEntryFieldCount.
size_t entry_field_index(std::string_view key) {
  for (size_t index = 0; index < kEntryFieldCount; ++index) {
    if (key == kEntryFieldNames[index])
      return index;
  }
  return kEntryFieldCount;
}

// No error path exists here: every record encodes, and absent optional fields become null so
// decode_object reads them back as empty.
std::expected<Json, JsonError> encode_entry_to_value(const OfflineDownloadEntry& entry) {
  Json object = Json::object();
  object["asset_id"] = entry.asset_id;
  object["title"] = entry.title;
  object["filename"] = entry.filename;
  object["genre"] = optional_text_value(entry.genre);
  object["instrument"] = optional_text_value(entry.instrument);
  object["bpm"] = optional_i32_value(entry.bpm);
  object["musical_key"] = optional_text_value(entry.musical_key);
  object["sample_type"] = optional_text_value(entry.sample_type);
  object["duration_ms"] = optional_i32_value(entry.duration_ms);
  object["downloaded_at"] = entry.downloaded_at;
  return object;
}

std::expected<OfflineDownloadEntry, JsonError> decode_entry_from_value_ref(const Json& value) {
  return decode_any(value);
}

// Only the top level must be an array; its elements may each be either an object or an array
// record.
std::expected<std::vector<OfflineDownloadEntry>, JsonError> decode_entries_from_array_ref(
    const Json& array) {
  if (!array.is_array())
    return fail(shell::invalid_type_text(array, shell::kExpectSequence));
  return decode_list(array);
}

// Errors from fetching the argument pass through unchanged, while decoding errors are wrapped in
// the invalid-arguments text with the command name and key.
std::expected<OfflineDownloadEntry, std::string> read_entry_argument(shell::InvokeRequest& request,
                                                                     std::string_view key) {
  auto value = shell::argument_value(request, key);
  if (!value)
    return std::unexpected(value.error());
  auto entry = decode_entry_from_value_ref(**value);
  if (!entry) {
    return std::unexpected(
        shell::invalid_args_text(request.command(), key, shell::json_error_text(entry.error())));
  }
  return std::move(*entry);
}

std::expected<std::vector<OfflineDownloadEntry>, std::string> read_entries_argument(
    shell::InvokeRequest& request, std::string_view key) {
  auto value = shell::argument_value(request, key);
  if (!value)
    return std::unexpected(value.error());
  auto entries = decode_entries_from_array_ref(**value);
  if (!entries) {
    return std::unexpected(
        shell::invalid_args_text(request.command(), key, shell::json_error_text(entries.error())));
  }
  return std::move(*entries);
}

}  // namespace zerovo::commands
