/*
 * Serves a test-only "bench" host on the program's scheme for throughput measurements. /prepare
 * builds a byte pattern, /bytes serves a slice of it without copying, and /sink reads a posted
 * body on a worker thread and reports its length. serve_bench_request claims a request only for
 * host "bench", refuses any origin but our own pages, and answers CORS preflights. The content
 * lives in a function-local shared pointer that /prepare replaces and /bytes shares, so a slice
 * being sent keeps older content alive. In any other build the entry point just returns false.
 */
#include "shell/gtk/bench_scheme.hpp"

#if defined(ZEROVO_TEST_BUILD) && ZEROVO_TEST_BUILD

#include <libsoup/soup.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "shell/channel/call_key.hpp"
#include "shell/channel/ipc_body_type.hpp"
#include "shell/core/command_router.hpp"
#include "shell/gtk/binary_transfers.hpp"
#include "shell/gtk/scheme_response.hpp"

namespace zerovo::shell::gtk {
namespace {

// The content the benchmark reads, made once on the main thread before any timing.
std::shared_ptr<std::vector<uint8_t>>& bench_content() {
  // Starts empty, so /bytes before any /prepare answers with an empty body.
  static auto content = std::make_shared<std::vector<uint8_t>>();
  return content;
}

std::optional<uint64_t> query_number(WebKitURISchemeRequest* request, const char* name) {
  // A URI that does not parse, a missing query or a missing parameter all give nothing.
  GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_ENCODED, nullptr);
  if (uri == nullptr)
    return std::nullopt;
  std::optional<uint64_t> value;
  if (const char* query = g_uri_get_query(uri)) {
    GHashTable* params = g_uri_parse_params(query, -1, "&", G_URI_PARAMS_NONE, nullptr);
    if (params != nullptr) {
      if (const auto* text = static_cast<const char*>(g_hash_table_lookup(params, name)))
        value = g_ascii_strtoull(text, nullptr, 10);
      g_hash_table_unref(params);
    }
  }
  g_uri_unref(uri);
  return value;
}

std::optional<std::string> header(WebKitURISchemeRequest* request, const char* name) {
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* value = headers == nullptr ? nullptr : soup_message_headers_get_one(headers, name);
  if (value == nullptr)
    return std::nullopt;
  return std::string(value);
}

HeaderList open_headers() {
  // Every bench answer is readable only by our own pages and is never cached.
  return {{"Access-Control-Allow-Origin", std::string(kLocalOrigin)},
          {"Cache-Control", "no-store"}};
}

void answer_text(WebKitURISchemeRequest* request, unsigned status, std::string text) {
  finish_scheme_request(request, status, "text/plain", std::move(text), open_headers());
}

void serve_prepare(WebKitURISchemeRequest* request) {
  const uint64_t size = query_number(request, "size").value_or(0);
  // The size is refused before anything is allocated, so an oversized request never builds the
  // vector.
  if (size > kCallBytesLimit) {
    answer_text(request, 400, "at most " + std::to_string(kCallBytesLimit) + " bytes");
    return;
  }
  auto content = std::make_shared<std::vector<uint8_t>>(size);
  for (uint64_t i = 0; i < size; ++i)
    (*content)[i] = static_cast<uint8_t>((i & 255) ^ ((i >> 8) & 255));
  bench_content() = std::move(content);
  answer_text(request, 200, std::to_string(size));
}

void serve_bytes(WebKitURISchemeRequest* request) {
  // A copy of the shared pointer, so a later /prepare cannot free the bytes this answer points
  // into.
  auto content = bench_content();
  // Both values are clamped. With 100 bytes prepared, offset=90&length=50 gives length 10, and
  // offset=500 gives offset 100 and an empty slice.
  const uint64_t offset =
      std::min<uint64_t>(query_number(request, "offset").value_or(0), content->size());
  const uint64_t length = std::min<uint64_t>(
      query_number(request, "length").value_or(content->size()), content->size() - offset);
  // This heap-held shared pointer is the GBytes' owner token: the free function deletes it when
  // the GBytes is released, so the content outlives any replacement.
  auto* holder = new std::shared_ptr<std::vector<uint8_t>>(content);
  GBytes* body = g_bytes_new_with_free_func(
      content->data() + offset, length,
      [](gpointer data) { delete static_cast<std::shared_ptr<std::vector<uint8_t>>*>(data); },
      holder);
  finish_scheme_request_with_bytes(request, 200, "application/octet-stream", body, open_headers());
  g_bytes_unref(body);
}

// Reads the body on a thread of GIO's pool, as the command channel does, and drops it. Only a
// body that the channel would read: with the call key, declared as bytes; reading stops past
// kCallBytesLimit.
void serve_sink(WebKitURISchemeRequest* request, const std::string& call_key) {
  // The key is checked first, so a request without a matching key is refused before its type or
  // body is looked at.
  if (!call_key_matches(header(request, kCallKeyHeader), call_key)) {
    answer_text(request, 400, std::string(kCallWithoutKeyText));
    return;
  }
  const auto type = ipc_body_type(header(request, "Content-Type"));
  if (!type || *type != IpcBodyType::raw) {
    answer_text(request, 400, "the sink takes a body of type application/octet-stream");
    return;
  }
  GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
  if (body == nullptr) {
    answer_text(request, 200, "0");
    return;
  }
  // The callback runs back in the creating thread's main context and answers the request there.
  // The request is referenced for the task and released in that callback.
  GTask* task = g_task_new(
      nullptr, nullptr,
      [](GObject*, GAsyncResult* result, gpointer data) {
        auto* pending = static_cast<WebKitURISchemeRequest*>(data);
        const gssize count = g_task_propagate_int(G_TASK(result), nullptr);
        answer_text(pending, 200, std::to_string(count));
        g_object_unref(pending);
      },
      g_object_ref(request));
  // The stream reaches the worker as task data, with g_object_unref as its destroy function.
  g_task_set_task_data(task, body, g_object_unref);
  g_task_run_in_thread(task, [](GTask* running, gpointer, gpointer data, GCancellable*) {
    auto* stream = static_cast<GInputStream*>(data);
    // One 4 MiB buffer (4 << 20 bytes) is reused for every read.
    std::vector<char> buffer(size_t{4} << 20);
    gssize total = 0;
    for (;;) {
      const gssize count =
          g_input_stream_read(stream, buffer.data(), buffer.size(), nullptr, nullptr);
      // A read error (-1) ends the loop like end of stream, and the bytes counted so far are
      // reported.
      if (count <= 0)
        break;
      total += count;
      // Stops once the total passes the limit, so the reported count can exceed kCallBytesLimit by
      // at most one buffer.
      if (static_cast<uint64_t>(total) > kCallBytesLimit)
        break;
    }
    g_task_return_int(running, total);
  });
  // Drops the creator's reference; g_task_run_in_thread keeps the task alive until its callback
  // has run.
  g_object_unref(task);
}

}  // namespace

bool serve_bench_request(WebKitURISchemeRequest* request, const std::string& host,
                         const std::string& encoded_path, const std::string& call_key) {
  if (host != "bench")
    return false;
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  // Any method other than POST, or no method at all, makes /sink fall through to the OPTIONS and
  // 404 branches.
  const bool post = method != nullptr && std::strcmp(method, "POST") == 0;
  // A missing Origin counts as foreign too. The 403 echoes the caller's origin, or "null" when
  // there is none, in Access-Control-Allow-Origin.
  if (const auto origin = header(request, "Origin"); origin.value_or("") != kLocalOrigin) {
    // The refusal is readable by the page that asked; nothing else is served to it.
    finish_scheme_request(request, 403, "text/plain",
                          "the benchmark host serves only our own pages",
                          {{"Access-Control-Allow-Origin", origin.value_or("null")}});
  } else if (encoded_path == "/prepare") {
    // The path is matched before the method, so /prepare and /bytes answer any method, a preflight
    // included.
    serve_prepare(request);
  } else if (encoded_path == "/bytes") {
    serve_bytes(request);
  } else if (encoded_path == "/sink" && post) {
    serve_sink(request, call_key);
  } else if (method != nullptr && std::strcmp(method, "OPTIONS") == 0) {
    // The preflight answer lists the methods and headers a page may send, and lets the browser
    // reuse it for 600 seconds.
    HeaderList headers = open_headers();
    headers.emplace_back("Access-Control-Allow-Methods", "GET, POST, OPTIONS");
    headers.emplace_back("Access-Control-Allow-Headers", "Content-Type, X-Zerovo-Call");
    headers.emplace_back("Access-Control-Max-Age", "600");
    finish_scheme_request(request, 204, "text/plain", "", headers);
  } else {
    answer_text(request, 404, "unknown bench path");
  }
  // True for every bench-host request, since once the host matches, one of the branches above has
  // answered it.
  return true;
}

}  // namespace zerovo::shell::gtk

#else

namespace zerovo::shell::gtk {

bool serve_bench_request(WebKitURISchemeRequest*, const std::string&, const std::string&,
                         const std::string&) {
  return false;
}

}  // namespace zerovo::shell::gtk

#endif
