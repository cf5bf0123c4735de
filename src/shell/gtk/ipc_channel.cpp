#include "shell/gtk/ipc_channel.hpp"

#include <libsoup/soup.h>

#include <cstring>
#include <expected>
#include <optional>

#include "shell/channel/event_loop.hpp"
#include "shell/channel/ipc_body_type.hpp"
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

// The reply's text moves into the response: an answer may be hundreds of megabytes, and this
// runs on the main thread.
void answer(WebKitURISchemeRequest* request, const std::optional<std::string>& origin,
            CommandReply reply) {
  finish_scheme_request(request, reply.ok ? 200 : 400, "application/json",
                        std::move(reply.json_text), cors_headers(origin));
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
      answer(request, origin, std::move(reply));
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
  GInputStream* body = nullptr;  // a reference of our own while it is read
  Payload payload;               // filled by the reading thread
  std::string read_error;        // set by the reading thread when the body cannot be read
};

namespace {

// The whole stream, read with large blocking reads straight into the text's own storage. A
// page may send hundreds of megabytes; the storage grows by doubling and only what has been
// read is ever copied, and room that is never filled is never touched.
std::expected<std::string, std::string> read_whole_stream(GInputStream* stream) {
  constexpr size_t kFirstRead = size_t{1} << 20;
  std::string text;
  size_t room = kFirstRead;
  bool ended = false;
  std::string failure;
  while (!ended && failure.empty()) {
    const size_t filled = text.size();
    text.resize_and_overwrite(filled + room, [&](char* data, size_t size) {
      size_t used = filled;
      while (used < size) {
        GError* error = nullptr;
        const gssize count = g_input_stream_read(stream, data + used, size - used, nullptr, &error);
        if (count < 0) {
          failure = error != nullptr ? error->message : "read failed";
          if (error != nullptr)
            g_error_free(error);
          break;
        }
        if (count == 0) {
          ended = true;
          break;
        }
        used += static_cast<size_t>(count);
      }
      return used;
    });
    room = text.size();
  }
  if (!failure.empty())
    return std::unexpected(failure);
  return text;
}

}  // namespace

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
  // Decided from the headers alone: see ipc_body_type.hpp for the bodies that must never
  // reach webkit_uri_scheme_request_get_http_body.
  const auto body_type = ipc_body_type(header(request, "Content-Type"));
  if (!body_type) {
    answer(request, origin, error_reply(body_type.error()));
    return;
  }
  auto call = std::make_unique<PendingCall>(PendingCall{
      .channel = this,
      .request = WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)),
      .command = std::move(*command),
      .origin = origin,
      .raw_body = *body_type == IpcBodyType::raw,
  });
  call->body = webkit_uri_scheme_request_get_http_body(request);
  if (call->body == nullptr) {
    call->payload = JsonPayload{"{}"};
    deliver(std::move(call));
    return;
  }
  // The body is read on a thread of GIO's pool, so that a large one never holds up the main
  // loop; the call continues on the main thread once it is read.
  GTask* task = g_task_new(nullptr, nullptr, &IpcChannel::on_body_read, call.get());
  g_task_set_task_data(task, call.release(), nullptr);
  g_task_run_in_thread(task, &IpcChannel::read_body);
  g_object_unref(task);
}

void IpcChannel::read_body(GTask* task, gpointer, gpointer data, GCancellable*) {
  auto* call = static_cast<PendingCall*>(data);
  auto text = read_whole_stream(call->body);
  g_input_stream_close(call->body, nullptr, nullptr);
  if (!text) {
    call->read_error = std::move(text.error());
  } else if (call->raw_body) {
    call->payload = RawPayload{std::vector<uint8_t>(text->begin(), text->end())};
  } else {
    call->payload = JsonPayload{text->empty() ? std::string("{}") : std::move(*text)};
  }
  g_task_return_boolean(task, TRUE);
}

void IpcChannel::on_body_read(GObject*, GAsyncResult*, gpointer data) {
  std::unique_ptr<PendingCall> call(static_cast<PendingCall*>(data));
  if (!call->read_error.empty()) {
    answer(call->request, call->origin,
           error_reply("the request body could not be read: " + call->read_error));
    g_object_unref(call->body);
    g_object_unref(call->request);
    return;
  }
  call->channel->deliver(std::move(call));
}

void IpcChannel::deliver(std::unique_ptr<PendingCall> call) {
  if (call->body != nullptr)
    g_object_unref(call->body);
  WebKitURISchemeRequest* request = call->request;
  auto responder = std::make_unique<SchemeResponder>(request, call->origin, app_->event_loop);
  std::shared_ptr<GtkShellWebview> webview =
      lookup_(webkit_uri_scheme_request_get_web_view(request));
  g_object_unref(request);
  if (!webview) {
    responder->respond(error_reply("the call comes from a webview that this app does not know"));
    return;
  }
  Caller caller{.window_label = webview->shell_window()->label(),
                .webview_label = webview->label(),
                .origin = caller_origin(call->origin)};
  router_.route(InvokeRequest(std::move(call->command), std::move(call->payload), app_, webview,
                              std::move(responder)),
                caller);
}

}  // namespace zerovo::shell::gtk
