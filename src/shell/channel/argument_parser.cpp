#include "shell/channel/argument_parser.hpp"

#include <optional>
#include <string>
#include <vector>

#include "shell/json/bounded_sax.hpp"
#include "shell/json/byte_array_text.hpp"
#include "shell/json/json_scan.hpp"
#include "shell/json/non_byte_element.hpp"

namespace zerovo::shell {
namespace {

constexpr std::string_view kBytesKey = "bytes";

// Builds the value like the library's own DOM parser, except for the top-level "bytes" array
// while every element of it is a byte value.
class ArgumentsBuilder : public nlohmann::json_sax<Json> {
 public:
  ParsedArguments result;
  // How many members of the top-level object are named "bytes".
  size_t top_level_bytes_keys = 0;

  bool null() override { return add(Json(nullptr)); }
  bool boolean(bool v) override { return add(Json(v)); }
  bool number_integer(number_integer_t v) override { return add(Json(v)); }
  bool number_unsigned(number_unsigned_t v) override {
    if (collecting_bytes_ && v <= 255) {
      bytes_.push_back(static_cast<uint8_t>(v));
      return true;
    }
    return add(Json(v));
  }
  bool number_float(number_float_t v, const string_t&) override { return add(Json(v)); }
  bool string(string_t& v) override { return add(Json(std::move(v))); }
  bool binary(binary_t& v) override { return add(Json::binary(std::move(v))); }

  bool start_object(std::size_t) override {
    stop_collecting();
    return open(Json::object());
  }
  bool key(string_t& k) override {
    key_ = std::move(k);
    if (stack_.size() == 1 && key_ == kBytesKey) {
      ++top_level_bytes_keys;
      result.compact_bytes.reset();
    }
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override {
    if (!collecting_bytes_ && stack_.size() == 1 && key_ == kBytesKey &&
        stack_.back()->is_object()) {
      collecting_bytes_ = true;
      bytes_.clear();
      return true;
    }
    stop_collecting();
    return open(Json::array());
  }
  bool end_array() override {
    if (collecting_bytes_) {
      collecting_bytes_ = false;
      stack_.back()->erase(std::string(kBytesKey));
      result.compact_bytes = std::move(bytes_);
      bytes_ = {};
      return true;
    }
    return close();
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  // An element that is not a byte value turns the collected bytes back into a plain array.
  void stop_collecting() {
    if (!collecting_bytes_)
      return;
    collecting_bytes_ = false;
    Json array = Json::array();
    array.get_ref<Json::array_t&>().reserve(bytes_.size());
    for (uint8_t b : bytes_)
      array.push_back(b);
    bytes_.clear();
    Json& slot = (*stack_.back())[key_] = std::move(array);
    stack_.push_back(&slot);
  }

  bool add(Json value) {
    stop_collecting();
    if (stack_.empty()) {
      result.value = std::move(value);
      return true;
    }
    Json& parent = *stack_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(value));
    } else {
      parent[key_] = std::move(value);
    }
    return true;
  }

  bool open(Json container) {
    if (stack_.empty()) {
      result.value = std::move(container);
      stack_.push_back(&result.value);
      return true;
    }
    Json& parent = *stack_.back();
    Json* slot = nullptr;
    if (parent.is_array()) {
      parent.push_back(std::move(container));
      slot = &parent.back();
    } else {
      slot = &(parent[key_] = std::move(container));
    }
    stack_.push_back(slot);
    return true;
  }

  bool close() {
    stack_.pop_back();
    return true;
  }

  std::vector<Json*> stack_;
  std::string key_;
  bool collecting_bytes_ = false;
  platform::Bytes bytes_;
};

using json_scan::skip_space;
using json_scan::skip_string;
using json_scan::skip_value;

// One member of the top-level object, as written: its key's text between the quotes and where
// its value begins.
struct MemberText {
  std::string_view key;
  size_t value_start = 0;
};

// Walks the members of the top-level object in their order, as far as the text allows, and
// stops at the first member for which `stop(member)` is true; gives that member, or nothing
// when the text is no object, no member stops the walk or the text breaks off first. Keys
// are compared as written (escapes are not decoded).
template <class Stop>
std::optional<MemberText> find_top_level_member(std::string_view text, Stop stop) {
  size_t pos = skip_space(text, 0);
  if (pos >= text.size() || text[pos] != '{')
    return std::nullopt;
  pos = skip_space(text, pos + 1);
  while (pos < text.size() && text[pos] == '"') {
    const auto key_end = skip_string(text, pos);
    if (!key_end)
      return std::nullopt;
    MemberText member{text.substr(pos + 1, *key_end - pos - 2), 0};
    pos = skip_space(text, *key_end);
    if (pos >= text.size() || text[pos] != ':')
      return std::nullopt;
    member.value_start = pos = skip_space(text, pos + 1);
    if (stop(member))
      return member;
    const auto value_end = skip_value(text, pos);
    if (!value_end)
      return std::nullopt;
    pos = skip_space(text, *value_end);
    if (pos >= text.size() || text[pos] != ',')
      return std::nullopt;
    pos = skip_space(text, pos + 1);
  }
  return std::nullopt;
}

// Where the value of the first member whose key is written exactly "bytes" begins.
std::optional<size_t> find_bytes_member(std::string_view text) {
  const auto member =
      find_top_level_member(text, [](const MemberText& m) { return m.key == kBytesKey; });
  return member ? std::optional<size_t>(member->value_start) : std::nullopt;
}

// The common shape of a large call: one top-level "bytes" array of plain byte values. The array
// is decoded straight from the text; the rest of the text, with the array replaced by [], goes
// through the full reader, which thereby checks the whole text. An array with an element that
// is not a byte value is kept as that first element alone (see ParsedArguments); malformed text
// gives the reader's error for the whole text. Nothing, so that the full reader takes the
// original text, whenever the shape is anything else, the rest does not parse, or "bytes" is a
// key more than once.
std::optional<std::expected<ParsedArguments, JsonError>> parse_plain_bytes_arguments(
    std::string_view text) {
  const auto open = find_bytes_member(text);
  if (!open || *open >= text.size() || text[*open] != '[')
    return std::nullopt;
  platform::Bytes bytes;
  auto close = decode_byte_array_text(text, *open, bytes);
  std::optional<Json> non_byte;
  if (!close) {
    platform::Bytes().swap(bytes);
    // An element that is not a byte value, or malformed text. Either way the answer is found
    // without a JSON value per element: the reader's own error for malformed text; else the
    // array stands as its first element that is not a byte value, which is all that
    // argument_bytes reports of it.
    if (!is_json_text(text))
      return std::unexpected(json_parse_error_at(text));
    close = skip_value(text, *open);
    non_byte = first_non_byte_element(text, *open);
    if (!close || !non_byte)
      return std::nullopt;
  }
  std::string rest;
  rest.reserve(text.size() - (*close - *open) + 2);
  rest.append(text.substr(0, *open));
  rest.append("[]");
  rest.append(text.substr(*close));
  ArgumentsBuilder builder;
  if (!sax_parse_bounded(rest, builder))
    return std::nullopt;
  if (builder.top_level_bytes_keys != 1 || !builder.result.compact_bytes ||
      !builder.result.compact_bytes->empty()) {
    return std::nullopt;
  }
  if (non_byte) {
    builder.result.compact_bytes.reset();
    builder.result.value[std::string(kBytesKey)] = Json::array({std::move(*non_byte)});
  } else {
    builder.result.compact_bytes = std::move(bytes);
  }
  return std::move(builder.result);
}

}  // namespace

std::expected<ParsedArguments, JsonError> parse_arguments(std::string_view text) {
  if (auto fast = parse_plain_bytes_arguments(text))
    return std::move(*fast);
  return parse_arguments_exactly(text);
}

std::optional<std::string> argument_at(std::string_view text, size_t offset) {
  // The member whose value holds the offset: the last one whose value begins at or before it,
  // provided that value has not ended before it. A bare word or number ends where the next
  // byte is not its own, and the reader stops on that byte, so it still belongs to the value.
  const auto member = find_top_level_member(text, [&](const MemberText& m) {
    if (m.value_start > offset)
      return true;  // the offset lies before this value: no member holds it
    const auto end = skip_value(text, m.value_start);
    if (!end)
      return true;
    const bool bare =
        text[m.value_start] != '"' && text[m.value_start] != '{' && text[m.value_start] != '[';
    return offset < *end || (bare && offset == *end);
  });
  if (!member || member->value_start > offset)
    return std::nullopt;
  return std::string(member->key);
}

std::expected<ParsedArguments, JsonError> parse_arguments_exactly(std::string_view text) {
  ArgumentsBuilder builder;
  if (!sax_parse_bounded(text, builder)) {
    return std::unexpected(json_parse_error_at(text));
  }
  return std::move(builder.result);
}

}  // namespace zerovo::shell
