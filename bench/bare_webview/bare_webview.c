// A bare WebKitGTK window: the yardstick the program's own start and channel are measured
// against (bench/bare_window_bench.py). Nothing of the program is in it: one undecorated GTK
// window holding one webview, painted the pages' dark colour, with a custom scheme of its own
// that serves one page and answers calls as plainly as WebKitGTK allows, on the main thread.
//
//   bare_webview            shows a dark page with a lime line (what the frame probe waits
//                           for) and runs until it is ended
//   bare_webview --calls N  runs N small calls each way on the page (the scheme sequentially
//                           and 16 in flight, the script message handler likewise), prints the
//                           rates as one JSON line and ends
//
// It takes the program's window class, so that the frame probe finds it the same way.
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <webkit2/webkit2.h>

static const char kPage[] =
    "<!doctype html><html><head><meta charset='utf-8'><style>"
    "html,body{margin:0;height:100%;background:#070707;color:#f2f2f2}"
    "div{position:absolute;top:40%;left:30%;width:40%;height:6px;background:#d8ff00}"
    "</style></head><body><div></div><script>"
    "const params = new URLSearchParams(location.search);"
    "const count = Number(params.get('calls') || 0);"
    "const viaScheme = () => fetch('bare://ipc/version', {method: 'POST',"
    "  headers: {'Content-Type': 'application/json'}, body: '{}'}).then((r) => r.json());"
    "const viaMessage = () => window.webkit.messageHandlers.bare.postMessage({});"
    "async function sequential(call) {"
    "  const start = performance.now();"
    "  for (let i = 0; i < count; i++) await call();"
    "  return count * 1000 / (performance.now() - start);"
    "}"
    "async function inFlight(call, width) {"
    "  let next = 0;"
    "  const worker = async () => { while (next < count) { next++; await call(); } };"
    "  const start = performance.now();"
    "  await Promise.all(Array.from({length: width}, worker));"
    "  return count * 1000 / (performance.now() - start);"
    "}"
    "async function measure() {"
    "  for (let i = 0; i < 50; i++) { await viaScheme(); await viaMessage(); }"
    "  const rates = {"
    "    scheme_sequential: await sequential(viaScheme),"
    "    scheme_16: await inFlight(viaScheme, 16),"
    "    message_sequential: await sequential(viaMessage),"
    "    message_16: await inFlight(viaMessage, 16),"
    "  };"
    "  window.webkit.messageHandlers.done.postMessage(JSON.stringify(rates));"
    "}"
    "if (count > 0) measure();"
    "</script></body></html>";

static void finish(WebKitURISchemeRequest* request, int status, const char* type, const char* body,
                   const char* origin) {
  GInputStream* stream =
      g_memory_input_stream_new_from_data(g_strdup(body), (gssize)strlen(body), g_free);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, (gint64)strlen(body));
  webkit_uri_scheme_response_set_status(response, (guint)status, NULL);
  webkit_uri_scheme_response_set_content_type(response, type);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type);
  if (origin != NULL) {
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", origin);
    soup_message_headers_append(headers, "Access-Control-Allow-Methods", "POST, OPTIONS");
    soup_message_headers_append(headers, "Access-Control-Allow-Headers", "Content-Type");
    soup_message_headers_append(headers, "Access-Control-Max-Age", "600");
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

static void on_request(WebKitURISchemeRequest* request, gpointer data) {
  (void)data;
  const char* path = webkit_uri_scheme_request_get_uri(request);
  if (g_str_has_prefix(path, "bare://page/")) {
    finish(request, 200, "text/html", kPage, NULL);
    return;
  }
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* origin = headers ? soup_message_headers_get_one(headers, "Origin") : NULL;
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  if (method != NULL && strcmp(method, "OPTIONS") == 0) {
    finish(request, 204, "text/plain", "", origin);
    return;
  }
  // A small body, read where it is: the plainest way the scheme allows.
  GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
  if (body != NULL) {
    char buffer[4096];
    gsize read = 0;
    g_input_stream_read_all(body, buffer, sizeof buffer, &read, NULL, NULL);
    g_object_unref(body);
  }
  finish(request, 200, "application/json", "\"0.0.0\"", origin);
}

static gboolean on_message(WebKitUserContentManager* manager, JSCValue* value,
                           WebKitScriptMessageReply* reply, gpointer data) {
  (void)manager;
  (void)data;
  JSCValue* answer = jsc_value_new_string(jsc_value_get_context(value), "0.0.0");
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  return TRUE;
}

static void on_done(WebKitUserContentManager* manager, WebKitJavascriptResult* result,
                    gpointer data) {
  (void)manager;
  (void)data;
  char* text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  printf("%s\n", text);
  fflush(stdout);
  g_free(text);
  gtk_main_quit();
}

int main(int argc, char** argv) {
  int calls = 0;
  if (argc == 3 && strcmp(argv[1], "--calls") == 0)
    calls = atoi(argv[2]);
  g_set_prgname("com.mirelotavrin.zerovo");
  gtk_init(NULL, NULL);

  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, "bare", on_request, NULL, NULL);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "bare");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "bare");

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "bare", NULL);
  g_signal_connect(content, "script-message-with-reply-received::bare", G_CALLBACK(on_message),
                   NULL);
  webkit_user_content_manager_register_script_message_handler(content, "done");
  g_signal_connect(content, "script-message-received::done", G_CALLBACK(on_done), NULL);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "MIRELO ZEROVO");
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 840);
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, "window { background: #070707; }", -1, NULL);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);

  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "user-content-manager", content, NULL));
  const GdkRGBA dark = {7 / 255.0, 7 / 255.0, 7 / 255.0, 1.0};
  webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(view), &dark);
  gtk_container_add(GTK_CONTAINER(window), view);
  char url[64];
  snprintf(url, sizeof url, "bare://page/?calls=%d", calls);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
