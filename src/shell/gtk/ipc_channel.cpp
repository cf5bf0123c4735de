#include "shell/gtk/ipc_channel.hpp"

#include <libsoup/soup.h>

#include <cstring>
#include <optional>

#include "shell/channel/event_loop.hpp"
#include "shell/channel/reply.hpp"
#include "shell/gtk/scheme_response.hpp"

namespace zerovo::shell::gtk {
namespace {

HeaderList cors_headers(const std::optional<std::string>& origin) {
  HeaderList headers;
  if (origin) {
    headers.emplace_back("Access-Control-Allow-Origin", *origin);
    headers.emplace_back("Vary", "Origin");
  }
  return headers;
}

void answer(WebKitURISchemeRequest* request, const std::optional<std::string>& origin,
            const CommandReply& reply) {
  finish_scheme_request(request, reply.ok ? 200 : 400, "application/json", reply.json_text,
                        cors_headers(origin));
}

// Finishes the scheme request with the command's answer. Answers come from any thread; the
// request is finished on the main thread.
class SchemeResponder final : public Responder {
 public:
  SchemeResponder(WebKitURISchemeRequest* request, std::optional<std::string> origin,
                  std::shared_ptr<EventLoop> loop)
      : request_(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))),
        origin_(std::move(origin)),
        loop_(std::move(loop)) {}

  ~SchemeResponder() override {
    if (request_ != nullptr)
      respond(error_reply("the command ended without an answer"));
  }

  void respond(CommandReply reply) override {
    WebKitURISchemeRequest* request = std::exchange(request_, nullptr);
    if (request == nullptr)
      return;
    auto finish = [request, origin = origin_, reply = std::move(reply)]() mutable {
      answer(request, origin, reply);
      g_object_unref(request);
    };
    // Once the loop has ended the process is on its way out; the request is left as it is.
    (void)hand_to_event_loop(*loop_, std::move(finish));
  }

 private:
  WebKitURISchemeRequest* request_;
  std::optional<std::string> origin_;
  std::shared_ptr<EventLoop> loop_;
};

std::optional<std::string> header(WebKitURISchemeRequest* request, const char* name) {
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  if (headers == nullptr)
    return std::nullopt;
  const char* value = soup_message_headers_get_one(headers, name);
  if (value == nullptr)
    return std::nullopt;
  return std::string(value);
}

}  // namespace

struct IpcChannel::PendingCall {
  IpcChannel* channel;
  WebKitURISchemeRequest* request;  // a reference of our own
  std::string command;
  std::optional<std::string> origin;
  bool raw_body;
  GOutputStream* sink;
};

void IpcChannel::handle(WebKitURISchemeRequest* request, const std::string& encoded_path) {
  const auto origin = header(request, "Origin");
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  if (method != nullptr && std::strcmp(method, "OPTIONS") == 0) {
    HeaderList headers = cors_headers(origin);
    headers.emplace_back("Access-Control-Allow-Methods", "POST, OPTIONS");
    headers.emplace_back(
        "Access-Control-Allow-Headers",
        header(request, "Access-Control-Request-Headers").value_or("Content-Type"));
    headers.emplace_back("Access-Control-Max-Age", "600");
    finish_scheme_request(request, 204, "text/plain", "", headers);
    return;
  }
  if (method == nullptr || std::strcmp(method, "POST") != 0) {
    answer(request, origin, error_reply("commands are called with POST"));
    return;
  }
  auto command = command_from_ipc_path(encoded_path);
  if (!command) {
    answer(request, origin, error_reply(command.error()));
    return;
  }
  const auto type = header(request, "Content-Type");
  auto call = std::make_unique<PendingCall>(PendingCall{
      .channel = this,
      .request = WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)),
      .command = std::move(*command),
      .origin = origin,
      .raw_body = type && type->starts_with("application/octet-stream"),
      .sink = g_memory_output_stream_new_resizable(),
  });
  GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
  if (body == nullptr) {
    deliver(std::move(call), std::string());
    return;
  }
  GOutputStream* sink = call->sink;
  g_output_stream_splice_async(
      sink, body,
      static_cast<GOutputStreamSpliceFlags>(G_OUTPUT_STREAM_SPLICE_CLOSE_SOURCE |
                                            G_OUTPUT_STREAM_SPLICE_CLOSE_TARGET),
      G_PRIORITY_DEFAULT, nullptr, &IpcChannel::on_body_read, call.release());
  g_object_unref(body);
}

void IpcChannel::on_body_read(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingCall> call(static_cast<PendingCall*>(data));
  GError* error = nullptr;
  g_output_stream_splice_finish(G_OUTPUT_STREAM(source), result, &error);
  if (error != nullptr) {
    answer(call->request, call->origin,
           error_reply(std::string("the request body could not be read: ") + error->message));
    g_error_free(error);
    g_object_unref(call->request);
    g_object_unref(call->sink);
    return;
  }
  GBytes* bytes = g_memory_output_stream_steal_as_bytes(G_MEMORY_OUTPUT_STREAM(call->sink));
  gsize size = 0;
  const auto* data_ptr = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  std::string body(data_ptr ? data_ptr : "", size);
  g_bytes_unref(bytes);
  call->channel->deliver(std::move(call), std::move(body));
}

void IpcChannel::deliver(std::unique_ptr<PendingCall> call, std::string body) {
  g_object_unref(call->sink);
  WebKitURISchemeRequest* request = call->request;
  auto responder = std::make_unique<SchemeResponder>(request, call->origin, app_->event_loop);
  std::shared_ptr<GtkShellWebview> webview =
      lookup_(webkit_uri_scheme_request_get_web_view(request));
  g_object_unref(request);
  if (!webview) {
    responder->respond(error_reply("the call comes from a webview that this app does not know"));
    return;
  }
  Payload payload;
  if (call->raw_body) {
    payload = RawPayload{std::vector<uint8_t>(body.begin(), body.end())};
  } else {
    payload = JsonPayload{body.empty() ? std::string("{}") : std::move(body)};
  }
  Caller caller{.window_label = webview->shell_window()->label(),
                .webview_label = webview->label(),
                .origin = caller_origin(call->origin)};
  router_.route(InvokeRequest(std::move(call->command), std::move(payload), app_, webview,
                              std::move(responder)),
                caller);
}

}  // namespace zerovo::shell::gtk
