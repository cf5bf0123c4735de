#pragma once
// HTTP GET into memory over libcurl, for the update manifest and the update itself. Every URL,
// redirect targets included, must pass the transport policy; redirects are followed here, one
// checked hop at a time. Only a 2xx answer is a success.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/updater/transport.hpp"

namespace zerovo::shell::updater {

// The slowest an update download may be: 8 KiB per second on average over each minute. A
// server that sends less (a stalled or trickling connection) ends the download with an error;
// the package limit of 1 GiB thus takes at most about a day and a half, a package of usual
// size (tens of megabytes) at most an hour or two.
inline constexpr uint64_t kDownloadSpeedFloor = 8 * 1024;
inline constexpr std::chrono::seconds kDownloadSpeedWindow{60};

struct HttpGetOptions {
  TransportPolicy policy;
  std::string_view what = "update downloads";  // names the URL kind in transport errors
  std::string accept;                          // the Accept header; none when empty
  std::string user_agent;
  uint64_t max_bytes = 0;  // the largest body taken
  std::chrono::seconds connect_timeout{30};
  // The whole transfer's limit; none when zero. A transfer slower than 1 byte/s for
  // `stall_timeout` ends too.
  std::chrono::seconds total_timeout{0};
  std::chrono::seconds stall_timeout{60};
  // A floor on the speed, in bytes per second, averaged over each `speed_window` from the
  // start of a request: a window that brings fewer than min_speed × window bytes ends the
  // transfer with an error. None when zero.
  uint64_t min_speed = 0;
  std::chrono::seconds speed_window = kDownloadSpeedWindow;
  int max_redirects = 5;
  // Called once before the first byte of a successful answer, with its length when known.
  std::function<void(std::optional<uint64_t>)> on_start;
  // Called for each chunk of the body as it arrives.
  std::function<void(size_t)> on_chunk;
};

struct HttpResponse {
  long status = 0;
  std::vector<uint8_t> body;
};

std::expected<HttpResponse, std::string> http_get(std::string_view url,
                                                  const HttpGetOptions& options);

}  // namespace zerovo::shell::updater
