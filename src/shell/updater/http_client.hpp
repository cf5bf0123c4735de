#pragma once
// HTTP GET over libcurl, for the update manifest (into memory) and the update itself (handed to a
// sink, which writes it to a file). Every URL, redirect targets included, must pass the transport
// policy; redirects are followed here, one checked hop at a time. Only a 2xx answer is a success.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/updater/transport.hpp"

namespace zerovo::shell::updater {

// The slowest an update download may be: 1 KiB per second on average over each two minutes. Only
// a download that has really stalled ends: a steady 2 KiB/s (a throttled mobile line) passes
// with room to spare, and a connection that brings less than 120 KiB in two minutes is taken for
// dead. A package of usual size (tens of megabytes) thus takes at most a day or so, and a server
// that trickles bytes cannot hold the download open for ever.
inline constexpr uint64_t kDownloadSpeedFloor = 1024;
inline constexpr std::chrono::seconds kDownloadSpeedWindow{120};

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
  // When set, takes each chunk of a successful answer's body instead of the response (whose body
  // then stays empty); an error it gives ends the transfer with that text.
  std::function<std::expected<void, std::string>(std::span<const uint8_t>)> body_sink;
};

struct HttpResponse {
  long status = 0;
  std::vector<uint8_t> body;  // empty when the options hand the body to a sink
  uint64_t body_size = 0;     // the bytes of the body, kept or handed on
};

std::expected<HttpResponse, std::string> http_get(std::string_view url,
                                                  const HttpGetOptions& options);

}  // namespace zerovo::shell::updater
