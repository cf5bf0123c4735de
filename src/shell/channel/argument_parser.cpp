#include "shell/channel/argument_parser.hpp"

#include <vector>

namespace zerovo::shell {
namespace {

constexpr std::string_view kBytesKey = "bytes";

// Builds the value like the library's own DOM parser, except for the top-level "bytes" array
// while every element of it is a byte value.
class ArgumentsBuilder : public nlohmann::json_sax<Json> {
 public:
  ParsedArguments result;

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
    if (stack_.size() == 1 && key_ == kBytesKey)
      result.compact_bytes.reset();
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
  std::vector<uint8_t> bytes_;
};

}  // namespace

std::expected<ParsedArguments, JsonError> parse_arguments(std::string_view text) {
  ArgumentsBuilder builder;
  if (!Json::sax_parse(text, &builder, nlohmann::detail::input_format_t::json, true)) {
    return std::unexpected(json_parse_error_at(text));
  }
  return std::move(builder.result);
}

}  // namespace zerovo::shell
