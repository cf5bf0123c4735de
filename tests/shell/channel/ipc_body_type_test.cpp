// The body types the command channel reads, decided from the Content-Type header alone.

#include "shell/channel/ipc_body_type.hpp"

#include <gtest/gtest.h>

namespace zerovo::shell {
namespace {

// Each case pairs a Content-Type value, or none, with the expected body type; a refused value
// instead gives the tail that the error appends to the shared sentence in `taken`. `refusal` is
// null exactly when a type is expected.
TEST(IpcBodyType, OnlyThePageApisTwoTypesAreRead) {
  struct Case {
    std::optional<std::string_view> content_type;
    std::optional<IpcBodyType> type;
    const char* refusal;
  };
  const std::string taken =
      "a command takes a body of type application/json or application/octet-stream";
  // Matching ignores case, surrounding spaces and any parameters after ';'. The media type must
  // match in full, so "application/jsonx" is refused. A refusal names the type without its
  // parameters: the multipart boundary and the charsets are dropped. An empty header counts the
  // same as no header.
  const Case cases[] = {
      {"application/json", IpcBodyType::json, nullptr},
      {"application/json;charset=UTF-8", IpcBodyType::json, nullptr},
      {" Application/JSON ; charset=utf-8", IpcBodyType::json, nullptr},
      {"application/octet-stream", IpcBodyType::raw, nullptr},
      {"APPLICATION/OCTET-STREAM", IpcBodyType::raw, nullptr},
      // A Blob without a type, an ArrayBuffer sent by hand, a body-less POST.
      {std::nullopt, std::nullopt, "; this request declares no type"},
      {"", std::nullopt, "; this request declares no type"},
      {"multipart/form-data; boundary=----WebKitFormBoundaryX", std::nullopt,
       ", not multipart/form-data"},
      {"application/x-www-form-urlencoded;charset=UTF-8", std::nullopt,
       ", not application/x-www-form-urlencoded"},
      {"text/plain;charset=UTF-8", std::nullopt, ", not text/plain"},
      {"application/jsonx", std::nullopt, ", not application/jsonx"},
      {"application/octet-streamed", std::nullopt, ", not application/octet-streamed"},
  };
  for (const Case& c : cases) {
    // The trace labels a failure with the header value, or "(none)" when the request carries no
    // header.
    SCOPED_TRACE(std::string(c.content_type.value_or("(none)")));
    const auto type = ipc_body_type(c.content_type);
    // ASSERT_EQ ends the test on a mismatch, so neither `*type` nor `error()` below is ever read
    // from the wrong alternative of the expected.
    ASSERT_EQ(type.has_value(), c.type.has_value());
    if (type) {
      EXPECT_EQ(*type, *c.type);
    } else {
      EXPECT_EQ(type.error(), taken + c.refusal);
    }
  }
}

}  // namespace
}  // namespace zerovo::shell
