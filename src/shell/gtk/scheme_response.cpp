/*
 * Builds a WebKit custom-scheme response from a status, content type, body and extra headers, and
 * finishes the request with it. The string overload moves its body onto the heap and wraps it in
 * GBytes whose free function deletes the string, so both overloads end in the same GBytes path.
 * Each drops only its own references once WebKit holds its own.
 */
#include "shell/gtk/scheme_response.hpp"

#include <libsoup/soup.h>

namespace zerovo::shell::gtk {

void finish_scheme_request(WebKitURISchemeRequest* request, unsigned status,
                           std::string_view content_type, std::string body,
                           const HeaderList& headers) {
  // The string must live until the last GBytes reference goes, which may be long after this
  // function returns.
  auto* owned = new std::string(std::move(body));
  GBytes* bytes = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer data) { delete static_cast<std::string*>(data); },
      owned);
  finish_scheme_request_with_bytes(request, status, content_type, bytes, headers);
  // Drops only this function's reference; the memory stream made from the bytes keeps its own.
  g_bytes_unref(bytes);
}

void finish_scheme_request_with_bytes(WebKitURISchemeRequest* request, unsigned status,
                                      std::string_view content_type, GBytes* body,
                                      const HeaderList& headers) {
  const auto length = static_cast<gint64>(g_bytes_get_size(body));
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);

  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, status, nullptr);
  const std::string type(content_type);
  webkit_uri_scheme_response_set_content_type(response, type.c_str());

  SoupMessageHeaders* soup_headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // Content-Type goes in first, so a Content-Type entry in `headers` replaces it rather than being
  // added beside it.
  soup_message_headers_replace(soup_headers, "Content-Type", type.c_str());
  for (const auto& [name, value] : headers) {
    soup_message_headers_replace(soup_headers, name.c_str(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response, soup_headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

}  // namespace zerovo::shell::gtk
