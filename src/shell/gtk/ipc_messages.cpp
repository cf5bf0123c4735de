// Small calls as script messages. The page API's half in its own script world posts a call whose
// arguments are a short JSON text to the "zerovo" message handler, which is registered in that
// world alone: a page's own scripts have no handle on it, so no key is needed, and the call goes
// through the same access check, router and commands as one that comes through the scheme. The
// answer goes back as [ok, text]; an answer with bytes as [true, text, "", BASE64] when they are
// few, else as [true, text, "ID TOTAL", ""]: the bytes wait in the transfer table and the page
// fetches them piece by piece through the scheme, as it fetches the rest of a large answer there
// (a reply cannot carry bytes as they are: WebKit passes a typed array in a reply as a plain
// object).

#include <memory>
#include <optional>
#include <string>

#include "shell/channel/event_loop.hpp"
#include "shell/channel/reply.hpp"
#include "shell/gtk/binary_transfers.hpp"
#include "shell/gtk/gobject_ptr.hpp"
#include "shell/gtk/ipc_channel.hpp"
#include "shell/gtk/test_page_api.hpp"

namespace zerovo::shell::gtk {
namespace {

constexpr const char* kHandlerName = "zerovo";

// An answer's bytes up to this size travel inline in the reply, in base64: fetching them as a
// piece would cost a second round trip, a good part of a small read's time.
constexpr size_t kInlineAnswerBytes = size_t{64} << 10;

// The longest arguments' text a message may carry, in UTF-8. The page API sends longer texts
// through the scheme; a message carrying more is refused.
constexpr size_t kMessageTextLimit = size_t{256} << 10;

struct ReplyUnref {
  void operator()(WebKitScriptMessageReply* reply) const {
    webkit_script_message_reply_unref(reply);
  }
};
using ReplyPtr = std::unique_ptr<WebKitScriptMessageReply, ReplyUnref>;

// A string property of the message; nothing when it is missing or not a string.
std::optional<std::string> string_property(JSCValue* message, const char* name) {
  auto value = adopt_gobject(jsc_value_object_get_property(message, name));
  if (!value || !jsc_value_is_string(value.get()))
    return std::nullopt;
  // As bytes: a text may hold NUL characters, which a C string would end at.
  GBytes* bytes = jsc_value_to_string_as_bytes(value.get());
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  std::string text(data != nullptr ? data : "", size);
  g_bytes_unref(bytes);
  return text;
}

bool property_is_undefined(JSCValue* message, const char* name) {
  auto value = adopt_gobject(jsc_value_object_get_property(message, name));
  return !value || jsc_value_is_undefined(value.get());
}

// Answers on the main thread.
void send_reply(WebKitScriptMessageReply* reply, JSCContext* context, CommandReply answer,
                BinaryTransfers& transfers, const TransferOwner& owner) {
  std::string transfer;
  GCharPtr inline_bytes;
  if (answer.ok && answer.bytes && answer.bytes->size() <= kInlineAnswerBytes) {
    inline_bytes.reset(g_base64_encode(answer.bytes->data(), answer.bytes->size()));
  } else if (answer.ok && answer.bytes) {
    auto bytes = std::make_shared<const platform::Bytes>(std::move(*answer.bytes));
    const size_t total = bytes->size();
    auto id = transfers.add_outgoing(owner, std::move(bytes), /*first_piece_sent=*/false);
    if (!id) {
      send_reply(reply, context, error_reply(id.error()), transfers, owner);
      return;
    }
    transfer = *id + " " + std::to_string(total);
  }
  GPtrArray* items = g_ptr_array_new_with_free_func(g_object_unref);
  g_ptr_array_add(items, jsc_value_new_boolean(context, answer.ok));
  g_ptr_array_add(items, jsc_value_new_string(context, answer.json_text.c_str()));
  if (answer.ok && answer.bytes) {
    g_ptr_array_add(items, jsc_value_new_string(context, transfer.c_str()));
    g_ptr_array_add(items, jsc_value_new_string(context, inline_bytes ? inline_bytes.get() : ""));
  }
  auto value = adopt_gobject(jsc_value_new_array_from_garray(context, items));
  g_ptr_array_unref(items);
  webkit_script_message_reply_return_value(reply, value.get());
}

class MessageResponder final : public Responder {
 public:
  MessageResponder(WebKitScriptMessageReply* reply, JSCValue* message,
                   std::shared_ptr<EventLoop> loop, BinaryTransfers& transfers, TransferOwner owner)
      : reply_(webkit_script_message_reply_ref(reply)),
        message_(ref_gobject(message)),
        loop_(std::move(loop)),
        transfers_(transfers),
        owner_(std::move(owner)) {}

  ~MessageResponder() override {
    if (reply_)
      respond(error_reply("the command ended without an answer"));
  }

  void respond(CommandReply answer) override {
    if (!reply_)
      return;
    // The message's context belongs to the main thread: the reply is made there.
    auto finish = [reply = std::move(reply_), message = std::move(message_),
                   answer = std::move(answer), transfers = &transfers_, owner = owner_]() mutable {
      send_reply(reply.get(), jsc_value_get_context(message.get()), std::move(answer), *transfers,
                 owner);
    };
    // Once the loop has ended the process is on its way out; the page gets no answer.
    (void)hand_to_event_loop(*loop_, std::move(finish));
  }

  bool takes_binary_answers() const override { return true; }

 private:
  ReplyPtr reply_;
  GObjectPtr<JSCValue> message_;
  std::shared_ptr<EventLoop> loop_;
  BinaryTransfers& transfers_;
  TransferOwner owner_;
};

}  // namespace

void IpcChannel::handle_message(WebKitWebView* view, JSCValue* message,
                                WebKitScriptMessageReply* reply) {
  const auto origin = jsc_value_is_object(message) ? string_property(message, "origin")
                                                   : std::optional<std::string>();
  auto responder = std::make_unique<MessageResponder>(
      reply, message, app_->event_loop, transfers_,
      TransferOwner{.webview = view, .origin = origin.value_or("")});
  auto command = jsc_value_is_object(message) ? string_property(message, "cmd") : std::nullopt;
  if (!command || command->empty()) {
    responder->respond(error_reply("the message names no command"));
    return;
  }
  std::optional<std::string> text = string_property(message, "text");
  if (!text && !property_is_undefined(message, "text")) {
    responder->respond(error_reply("the message's arguments are not a JSON text"));
    return;
  }
  if (text && text->size() > kMessageTextLimit) {
    responder->respond(error_reply("the arguments' text is larger than a message may carry"));
    return;
  }
  std::shared_ptr<GtkShellWebview> webview = lookup_(view);
  if (!webview) {
    responder->respond(error_reply("the call comes from a webview that this app does not know"));
    return;
  }
  record_call_for_tests(std::string("application/json"));
  const Caller caller = caller_of(*webview, origin);
  Payload payload = JsonPayload{text && !text->empty() ? std::move(*text) : std::string("{}")};
  router_.route(
      InvokeRequest(std::move(*command), std::move(payload), app_, webview, std::move(responder)),
      caller);
}

void connect_call_messages(IpcChannel& channel, WebKitWebView* view, const char* world) {
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kHandlerName,
                                                                         world);
  struct Link {
    IpcChannel* channel;
    WebKitWebView* view;  // owns the content manager, so it outlives every message
  };
  g_signal_connect_data(
      content, "script-message-with-reply-received::zerovo",
      G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                     gpointer data) -> gboolean {
        auto* link = static_cast<Link*>(data);
        link->channel->handle_message(link->view, message, reply);
        return TRUE;
      }),
      new Link{&channel, view}, [](gpointer data, GClosure*) { delete static_cast<Link*>(data); },
      static_cast<GConnectFlags>(0));
}

}  // namespace zerovo::shell::gtk
