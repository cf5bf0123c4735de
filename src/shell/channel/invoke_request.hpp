#pragma once
// One page call of a native command, as the shell hands it to the command handler. The whole
// request moves into the command's task; arguments are parsed there, never on the main thread.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/bytes.hpp"
#include "shell/channel/app.hpp"
#include "shell/json/json_text.hpp"

namespace zerovo::shell {

class Webview;

// The JSON text of the arguments object, as the page sent it. A page may send the top-level
// "bytes" argument beside the text as raw bytes (the binary form of a call, see
// binary_call.hpp); the text then holds the other arguments and `bytes` the byte values.
struct JsonPayload {
  std::string text;
  std::optional<platform::Bytes> bytes = std::nullopt;
};
// A raw byte body sent instead of JSON.
struct RawPayload {
  platform::Bytes bytes;
};
using Payload = std::variant<JsonPayload, RawPayload>;

// The answer to one call: a success body (JSON text) or an error value (JSON text). A success
// may carry the answer's top-level "bytes" member as raw bytes beside the text, which then
// holds null in its place; only a responder that takes binary answers receives one.
struct CommandReply {
  bool ok = false;
  std::string json_text;
  std::optional<platform::Bytes> bytes = std::nullopt;
};

// The reply handle: answers the page's call. The channel guarantees one answer per call.
class Responder {
 public:
  virtual ~Responder() = default;
  virtual void respond(CommandReply reply) = 0;
  // Whether the caller takes an answer with its bytes beside the text.
  virtual bool takes_binary_answers() const { return false; }
};

// The arguments after parsing. A top-level "bytes" array whose every element is a byte value
// is kept as bytes rather than as one JSON value per element, so that a large file costs about
// its own size in memory. One with an element that is not a byte value is kept in `value` as
// an array of that first such element alone: reading it as bytes fails on that element, and
// nothing else of it is ever read.
struct ParsedArguments {
  Json value;
  std::optional<platform::Bytes> compact_bytes;
};

class InvokeRequest {
 public:
  InvokeRequest(std::string command, Payload payload, AppHandle app,
                std::shared_ptr<Webview> webview, std::unique_ptr<Responder> responder);
  InvokeRequest(InvokeRequest&&) noexcept;
  InvokeRequest& operator=(InvokeRequest&&) noexcept;
  ~InvokeRequest();

  const std::string& command() const { return command_; }
  const Payload& payload() const { return payload_; }
  const AppHandle& app() const { return app_; }
  const std::shared_ptr<Webview>& webview() const { return webview_; }

  // The JSON arguments, parsed on first use; the parse error when the text is not JSON.
  // Only for a JSON payload.
  std::expected<ParsedArguments, JsonError>& parsed_arguments();
  // When the arguments do not read: the top-level argument whose value holds the place where
  // the reading stopped (a value nested too deeply, say); empty when that place lies in no
  // argument's value (the text is cut short between members, or is no object).
  const std::string& unreadable_argument() const { return unreadable_argument_; }

  // Answers the call once; later answers are dropped.
  void reply(CommandReply reply);
  bool replied() const { return responder_ == nullptr; }
  // Whether the caller takes an answer with its bytes beside the text (CommandReply::bytes).
  bool takes_binary_answers() const { return responder_ && responder_->takes_binary_answers(); }

 private:
  std::string command_;
  Payload payload_;
  AppHandle app_;
  std::shared_ptr<Webview> webview_;
  std::unique_ptr<Responder> responder_;
  std::optional<std::expected<ParsedArguments, JsonError>> parsed_;
  std::string unreadable_argument_;
};

}  // namespace zerovo::shell
