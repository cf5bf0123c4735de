/*
 * Routes each request of the zerovo scheme by its host. The URL is parsed with its escapes kept.
 * Host "localhost" gets its path decoded and served as an embedded page, and host "ipc" goes to
 * the command channel with the path still encoded. The benchmark host is offered the request next,
 * and any other host is answered with 404. The two handlers travel as one heap struct that the web
 * context deletes when it drops the scheme.
 */
#include "shell/gtk/local_scheme.hpp"

#include <cstring>

#include "shell/assets/page_serving.hpp"
#include "shell/config/url.hpp"
#include "shell/gtk/bench_scheme.hpp"
#include "shell/gtk/ipc_channel.hpp"
#include "shell/gtk/scheme_response.hpp"

namespace zerovo::shell::gtk {
namespace {

// Borrowed pointers given to WebKit as the scheme's user data; the struct itself is freed by the
// context, the objects it points to are not.
struct SchemeHandlers {
  LocalPages* pages;
  IpcChannel* ipc;
};

struct RequestTarget {
  std::string host;
  std::string encoded_path;
};

std::optional<RequestTarget> request_target(WebKitURISchemeRequest* request) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  // G_URI_FLAGS_ENCODED keeps percent escapes as they are, so "ipc" paths reach the channel
  // encoded and only page paths are decoded here.
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_ENCODED, nullptr);
  if (parsed == nullptr)
    return std::nullopt;
  RequestTarget target;
  const char* host = g_uri_get_host(parsed);
  target.host = host ? host : "";
  const char* path = g_uri_get_path(parsed);
  target.encoded_path = (path && *path) ? path : "/";
  g_uri_unref(parsed);
  return target;
}

void answer_text(WebKitURISchemeRequest* request, unsigned status, std::string text) {
  finish_scheme_request(request, status, "text/plain; charset=utf-8", std::move(text), {});
}

void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* handlers = static_cast<SchemeHandlers*>(data);
  auto target = request_target(request);
  if (!target) {
    answer_text(request, 400, "malformed URL");
    return;
  }
  if (target->host == "localhost") {
    const auto decoded = percent_decode(target->encoded_path);
    if (!decoded) {
      answer_text(request, 400, "malformed path");
      return;
    }
    handlers->pages->serve(request, *decoded);
    return;
  }
  if (target->host == "ipc") {
    handlers->ipc->handle(request, target->encoded_path);
    return;
  }
  // Passed the channel's call key; a false return means the host is not the benchmark's, so the
  // request falls through to 404.
  if (serve_bench_request(request, target->host, target->encoded_path, handlers->ipc->call_key()))
    return;
  answer_text(request, 404, "unknown host");
}

}  // namespace

void LocalPages::serve(WebKitURISchemeRequest* request, const std::string& path) const {
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  // A missing method is let through as a read; any method other than GET or HEAD gets 405.
  if (method != nullptr && std::strcmp(method, "GET") != 0 && std::strcmp(method, "HEAD") != 0) {
    answer_text(request, 405, "method not allowed");
    return;
  }
  auto page = serve_local_page(assets_, path, policy_, make_style_nonce());
  if (!page) {
    answer_text(request, 404, "not found");
    return;
  }
  // Each answer is built with a fresh style nonce, and no-store keeps the webview from reusing an
  // earlier answer.
  HeaderList headers{{"Cache-Control", "no-store"}};
  if (page->content_security_policy) {
    headers.emplace_back("Content-Security-Policy", *page->content_security_policy);
  }
  std::string type = page->mime_type;
  // Only text types without a charset get one: "text/html" becomes "text/html; charset=utf-8",
  // while a type that already names a charset is left alone.
  if (type.starts_with("text/") && type.find("charset") == std::string::npos) {
    type += "; charset=utf-8";
  }
  finish_scheme_request(request, 200, type, std::move(page->body), headers);
}

void register_zerovo_scheme(WebKitWebContext* context, LocalPages& pages, IpcChannel& ipc) {
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Secure and CORS-enabled, so the scheme's pages can make the cross-origin POSTs that the ipc
  // host receives.
  webkit_security_manager_register_uri_scheme_as_secure(security, kSchemeName);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kSchemeName);
  auto* handlers = new SchemeHandlers{&pages, &ipc};
  webkit_web_context_register_uri_scheme(
      context, kSchemeName, &on_scheme_request, handlers,
      [](gpointer data) { delete static_cast<SchemeHandlers*>(data); });
}

}  // namespace zerovo::shell::gtk
