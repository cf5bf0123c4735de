#include "shell/channel/invoke_request.hpp"

#include "shell/channel/argument_parser.hpp"

namespace zerovo::shell {
namespace {

// Bytes sent beside the text are the "bytes" member of the arguments object, exactly as if they
// had been an array of byte values in the text; they are moved, never copied.
void take_binary_bytes(std::expected<ParsedArguments, JsonError>& parsed, platform::Bytes bytes) {
  if (!parsed || !parsed->value.is_object())
    return;
  parsed->value.erase("bytes");
  parsed->compact_bytes = std::move(bytes);
}

}  // namespace

InvokeRequest::InvokeRequest(std::string command, Payload payload, AppHandle app,
                             std::shared_ptr<Webview> webview, std::unique_ptr<Responder> responder)
    : command_(std::move(command)),
      payload_(std::move(payload)),
      app_(std::move(app)),
      webview_(std::move(webview)),
      responder_(std::move(responder)) {}

InvokeRequest::InvokeRequest(InvokeRequest&&) noexcept = default;
InvokeRequest& InvokeRequest::operator=(InvokeRequest&&) noexcept = default;
InvokeRequest::~InvokeRequest() = default;

std::expected<ParsedArguments, JsonError>& InvokeRequest::parsed_arguments() {
  if (!parsed_) {
    const auto* json = std::get_if<JsonPayload>(&payload_);
    parsed_ = parse_arguments(json ? std::string_view(json->text) : std::string_view("{}"));
    if (json && !*parsed_)
      unreadable_argument_ = argument_at(json->text, parsed_->error().offset).value_or("");
    if (json) {
      // The text is no longer needed once parsed; free it before the command works.
      auto& sent = std::get<JsonPayload>(payload_);
      std::string().swap(sent.text);
      if (sent.bytes)
        take_binary_bytes(*parsed_, std::move(*sent.bytes));
      sent.bytes.reset();
    }
  }
  return *parsed_;
}

void InvokeRequest::reply(CommandReply reply) {
  if (!responder_)
    return;
  std::unique_ptr<Responder> responder = std::move(responder_);
  responder->respond(std::move(reply));
}

}  // namespace zerovo::shell
