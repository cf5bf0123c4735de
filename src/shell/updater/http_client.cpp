/*
 * Runs an HTTP GET as a loop of single hops. Each URL is checked by check_transport and fetched
 * with a fresh easy handle that never follows redirects, and a 3xx answer's location becomes the
 * next hop's URL, up to max_redirects. A Transfer per hop is shared with the write and progress
 * callbacks through libcurl's user pointers. The write callback decides at the first byte whether
 * the answer is a success, then keeps the body, hands it to body_sink, or drops it. The callbacks
 * record why they stopped a transfer in flags, which http_get reads before libcurl's own result.
 */
#include "shell/updater/http_client.hpp"

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

namespace zerovo::shell::updater {
namespace {

struct CurlDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;

// curl_global_init runs once per process under call_once, and its result is kept, so a failed
// start is reported the same way on every later call.
bool curl_ready() {
  static std::once_flag once;
  static CURLcode status = CURLE_OK;
  std::call_once(once, [] { status = curl_global_init(CURL_GLOBAL_DEFAULT); });
  return status == CURLE_OK;
}

// One hop: what the write callback sees and keeps.
struct Transfer {
  CURL* handle = nullptr;
  const HttpGetOptions* options = nullptr;
  HttpResponse response;
  bool started = false;
  bool success = false;  // a 2xx answer, known at the first byte
  bool too_large = false;
  bool too_slow = false;
  std::optional<std::string> sink_error;
  // The current speed window: when it began and how many bytes had arrived then.
  std::chrono::steady_clock::time_point window_start;
  curl_off_t window_bytes = 0;
};

bool is_success(long status) {
  return status >= 200 && status < 300;
}

// Runs at the first write of a hop. The status is read here so that the body of a non-2xx answer
// (a redirect or an error page) is dropped without counting against max_bytes. A declared length
// over max_bytes stops the transfer before any byte is kept, and on_start is called only for an
// accepted success.
void start(Transfer& transfer) {
  transfer.started = true;
  curl_easy_getinfo(transfer.handle, CURLINFO_RESPONSE_CODE, &transfer.response.status);
  transfer.success = is_success(transfer.response.status);
  if (!transfer.success)
    return;
  curl_off_t length = -1;
  curl_easy_getinfo(transfer.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  // A length of -1 means the server declared none, so only the per-chunk check in on_write bounds
  // the size.
  if (length >= 0 && static_cast<uint64_t>(length) > transfer.options->max_bytes) {
    transfer.too_large = true;
    return;
  }
  if (transfer.options->on_start) {
    transfer.options->on_start(length >= 0 ? std::optional<uint64_t>(length) : std::nullopt);
  }
}

size_t on_write(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  // Returning anything other than this length makes libcurl abort the transfer with a write error;
  // that is how a size or sink failure ends it.
  const size_t length = size * count;
  if (!transfer.started)
    start(transfer);
  if (transfer.too_large)
    return 0;
  if (!transfer.success)
    return length;  // an error page or a redirect's body: not kept
  // The sum is checked before the chunk is kept. With max_bytes 1000 and 900 bytes taken, a
  // 200-byte chunk ends the transfer, so the body never passes the limit; max_bytes 0 refuses any
  // non-empty successful body.
  if (transfer.response.body_size + length > transfer.options->max_bytes) {
    transfer.too_large = true;
    return 0;
  }
  if (transfer.options->body_sink) {
    auto taken = transfer.options->body_sink(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(data), length));
    if (!taken) {
      transfer.sink_error = taken.error();
      return 0;
    }
  } else {
    transfer.response.body.insert(transfer.response.body.end(), data, data + length);
  }
  transfer.response.body_size += length;
  // on_chunk only sees chunks that were actually taken, after body_size has counted them.
  if (transfer.options->on_chunk)
    transfer.options->on_chunk(length);
  return length;
}

// libcurl calls this about once a second, and more often while data arrives; it is installed
// only when the options set a speed floor.
int on_progress(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t) {
  auto& transfer = *static_cast<Transfer*>(user);
  const HttpGetOptions& options = *transfer.options;
  const auto now = std::chrono::steady_clock::now();
  // With a 120 s window and min_speed 1024, the check runs only once 120 s have passed since
  // window_start. Fewer than 122880 bytes since window_bytes then ends the transfer; otherwise the
  // next window starts at this moment.
  if (now - transfer.window_start < options.speed_window)
    return 0;
  const auto window = static_cast<uint64_t>(options.speed_window.count());
  if (static_cast<uint64_t>(received - transfer.window_bytes) < options.min_speed * window) {
    transfer.too_slow = true;
    // A non-zero return makes curl_easy_perform fail with CURLE_ABORTED_BY_CALLBACK; too_slow lets
    // http_get give the speed message instead.
    return 1;  // ends the transfer
  }
  transfer.window_start = now;
  transfer.window_bytes = received;
  return 0;
}

std::string size_text(uint64_t bytes) {
  return std::to_string(bytes) + " bytes";
}

}  // namespace

std::expected<HttpResponse, std::string> http_get(std::string_view url,
                                                  const HttpGetOptions& options) {
  if (!curl_ready())
    return std::unexpected(std::string("the network library could not start"));
  std::string current(url);
  // hop runs from 0 to max_redirects inclusive, so a limit of 5 allows six requests: the first and
  // five redirects.
  for (int hop = 0; hop <= options.max_redirects; ++hop) {
    auto checked = check_transport(current, options.policy, options.what);
    if (!checked)
      return std::unexpected(checked.error());
    const std::string href = checked->href();

    // Each hop gets a new handle, so no option or state of the previous hop carries over.
    CurlHandle handle(curl_easy_init());
    if (!handle)
      return std::unexpected(std::string("the network library could not start"));
    CURL* curl = handle.get();
    Transfer transfer{.handle = curl, .options = &options};
    char error_text[CURL_ERROR_SIZE] = {};
    curl_slist* headers = nullptr;
    if (!options.accept.empty())
      headers = curl_slist_append(headers, ("Accept: " + options.accept).c_str());
    // The header list has to outlive curl_easy_perform, which reads it during the transfer; the
    // unique_ptr frees it on every return and at the end of each hop.
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> header_list(headers,
                                                                            curl_slist_free_all);

    curl_easy_setopt(curl, CURLOPT_URL, href.c_str());
    // Restricts libcurl to the one scheme the transport policy accepted for this URL.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, checked->scheme == "https" ? "https" : "http");
    // Redirect targets go back to the top of the loop, where check_transport checks them like the
    // first URL.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for its timeouts, which a multi-threaded program needs.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &on_write);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    if (!options.user_agent.empty())
      curl_easy_setopt(curl, CURLOPT_USERAGENT, options.user_agent.c_str());
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT,
                     static_cast<long>(options.connect_timeout.count()));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(options.total_timeout.count()));
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME,
                     static_cast<long>(options.stall_timeout.count()));
    if (options.min_speed > 0) {
      curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
      curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &on_progress);
      curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    }
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, options.policy.accept_invalid_certs ? 0L : 1L);
    // 2 makes libcurl check that the certificate names the host; 0 skips that check.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST,
                     options.policy.accept_invalid_hostnames ? 0L : 2L);

    // Set just before perform, so the first window counts from the request, connection time
    // included.
    transfer.window_start = std::chrono::steady_clock::now();  // the first speed window
    const CURLcode result = curl_easy_perform(curl);
    // The flags come before result, because an abort by a callback leaves only a generic write or
    // callback error in result. This order also puts too_slow ahead of a sink error and too_large.
    if (transfer.too_slow) {
      return std::unexpected("the download from " + href + " was slower than " +
                             std::to_string(options.min_speed) + " bytes per second over " +
                             std::to_string(options.speed_window.count()) + " seconds");
    }
    if (transfer.sink_error)
      return std::unexpected(*transfer.sink_error);
    if (transfer.too_large) {
      return std::unexpected("the answer of " + href + " is larger than the limit of " +
                             size_text(options.max_bytes));
    }
    if (result != CURLE_OK) {
      const std::string detail = error_text[0] != '\0' ? error_text : curl_easy_strerror(result);
      return std::unexpected("the update server could not be reached at " + href + ": " + detail);
    }
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // A 3xx body was already dropped by on_write. Assigning location to current copies the text
    // before the handle that owns it is freed at the end of this hop.
    if (status >= 300 && status < 400) {
      char* location = nullptr;
      curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location);
      if (location == nullptr) {
        return std::unexpected("the update server answered HTTP " + std::to_string(status) +
                               " without a location for " + href);
      }
      current = location;
      continue;
    }
    if (!is_success(status)) {
      return std::unexpected("the update server answered HTTP " + std::to_string(status) + " for " +
                             href);
    }
    // A successful answer with an empty body never reaches on_write, so on_start is called here
    // with 0 to keep its promise of one call.
    if (!transfer.started && options.on_start)
      options.on_start(0);  // an empty body
    // Set again because start only ran if body bytes arrived.
    transfer.response.status = status;
    return std::move(transfer.response);
  }
  // Reached only when the last allowed hop was itself a redirect.
  return std::unexpected("the update server redirected more than " +
                         std::to_string(options.max_redirects) + " times from " + std::string(url));
}

}  // namespace zerovo::shell::updater
