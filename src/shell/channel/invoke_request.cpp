#include "shell/channel/invoke_request.hpp"

#include "shell/channel/argument_parser.hpp"

namespace zerovo::shell {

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
    if (json) {
      // The text is no longer needed once parsed; free it before the command works.
      std::string().swap(std::get<JsonPayload>(payload_).text);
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
