#pragma once
// Reading JSON text through a SAX handler with the nesting of arrays and objects bounded.
//
// Reading itself does not recurse, but copying, comparing and writing a value does, one stack
// frame per level: a value nested a hundred thousand levels deep would overflow the stack
// wherever the program later touches it. Every JSON text the program reads therefore goes
// through this bound; a deeper text is refused with the reader's error
// "recursion limit exceeded at line L column C", placed at the bracket that goes too deep.

#include <cstddef>
#include <string>
#include <string_view>

#include "shell/json/json_text.hpp"

namespace zerovo::shell {

// The deepest nesting that is read: a value inside 128 arrays or objects still reads, one more
// level does not.
inline constexpr size_t kMaxJsonDepth = 128;

// Forwards every event to the handler and stops the reading at the first array or object that
// would nest deeper than kMaxJsonDepth (`exceeded` then tells why the reading stopped).
template <class Handler>
class DepthBoundedSax {
 public:
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  explicit DepthBoundedSax(Handler& handler) : handler_(handler) {}

  bool exceeded() const { return exceeded_; }

  bool null() { return handler_.null(); }
  bool boolean(bool v) { return handler_.boolean(v); }
  bool number_integer(number_integer_t v) { return handler_.number_integer(v); }
  bool number_unsigned(number_unsigned_t v) { return handler_.number_unsigned(v); }
  bool number_float(number_float_t v, const string_t& s) { return handler_.number_float(v, s); }
  bool string(string_t& v) { return handler_.string(v); }
  bool binary(binary_t& v) { return handler_.binary(v); }
  bool start_object(std::size_t n) { return enter() && handler_.start_object(n); }
  bool key(string_t& k) { return handler_.key(k); }
  bool end_object() {
    --depth_;
    return handler_.end_object();
  }
  bool start_array(std::size_t n) { return enter() && handler_.start_array(n); }
  bool end_array() {
    --depth_;
    return handler_.end_array();
  }
  bool parse_error(std::size_t position, const std::string& token,
                   const nlohmann::detail::exception& ex) {
    return handler_.parse_error(position, token, ex);
  }

 private:
  bool enter() {
    if (depth_ == kMaxJsonDepth) {
      exceeded_ = true;
      return false;
    }
    ++depth_;
    return true;
  }

  Handler& handler_;
  size_t depth_ = 0;
  bool exceeded_ = false;
};

// Reads the whole text (strict: nothing but white space after the value) through the handler
// within the nesting bound. False when the text is not JSON, is nested too deeply or the
// handler stopped the reading; json_parse_error_at(text) then says why.
template <class Handler>
bool sax_parse_bounded(std::string_view text, Handler& handler) {
  DepthBoundedSax<Handler> bounded(handler);
  return Json::sax_parse(text, &bounded, nlohmann::detail::input_format_t::json, true);
}

}  // namespace zerovo::shell
