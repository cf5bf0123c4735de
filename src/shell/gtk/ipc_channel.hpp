#pragma once
// The command channel: a page POSTs its call to zerovo://ipc/<command> (JSON text or a raw
// byte body) and receives the answer as JSON, or an error status whose body is the error text
// as a JSON string. Every call is cross-origin, so it carries the Origin header that tells the
// access check where the call comes from.
//
// A call whose arguments are a short JSON text (almost every call) travels instead as a script
// message of the page API's own script world (ipc_messages.cpp): WebKit hands such a message
// to the main thread without the scheme's request and response, and no page script can post
// one, since the handler exists only in that world.

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "shell/channel/app.hpp"
#include "shell/core/command_router.hpp"
#include "shell/gtk/binary_transfers.hpp"
#include "shell/gtk/gtk_window.hpp"

namespace zerovo::shell::gtk {

using WebviewLookup = std::function<std::shared_ptr<GtkShellWebview>(WebKitWebView*)>;

class IpcChannel {
 public:
  // `call_key`: the key that the page API's calls carry (call_key.hpp); a call without it is
  // answered with an error before its body is touched.
  // A timer on the main loop drops the transfers that went unused for a minute.
  IpcChannel(const CommandRouter& router, AppHandle app, std::string call_key,
             WebviewLookup lookup);
  ~IpcChannel();
  IpcChannel(const IpcChannel&) = delete;
  IpcChannel& operator=(const IpcChannel&) = delete;

  // On the main thread, for a request to host "ipc". Never blocks: the body is read on a
  // worker thread and the answer finishes the request when it comes, on the main thread.
  void handle(WebKitURISchemeRequest* request, const std::string& encoded_path);

  // On the main thread, for a script message of the channel's world of `view`'s pages: a call
  // {cmd, origin, text} whose answer goes back through `reply` (ipc_messages.cpp).
  void handle_message(WebKitWebView* view, JSCValue* message, WebKitScriptMessageReply* reply);

  // This run's key of the page API's calls (the test build's benchmark host asks for it too).
  const std::string& call_key() const { return call_key_; }

 private:
  struct PendingCall;
  static void read_body(GTask* task, gpointer source, gpointer data, GCancellable* cancellable);
  static void on_body_read(GObject* source, GAsyncResult* result, gpointer data);
  void deliver(std::unique_ptr<PendingCall> call);
  // Answers a call whose body could not be read or was refused.
  static void finish_unread(std::unique_ptr<PendingCall> call);
  // A piece of a large call's bytes, or of a large answer's (binary_transfers.hpp).
  // Checked already: the caller may call the command.
  void handle_piece(WebKitURISchemeRequest* request, const std::optional<std::string>& origin);

  const CommandRouter& router_;
  AppHandle app_;
  std::string call_key_;
  WebviewLookup lookup_;
  BinaryTransfers transfers_;
  guint sweep_timer_ = 0;
};

// Who calls, for the access check and the router: the webview's window and labels, and the
// page's origin as the call gave it.
Caller caller_of(const GtkShellWebview& webview, const std::optional<std::string>& origin);

// Registers the call message handler in `world` of the view's pages (the page API's own world)
// and passes its messages to the channel.
void connect_call_messages(IpcChannel& channel, WebKitWebView* view, const char* world);

}  // namespace zerovo::shell::gtk
