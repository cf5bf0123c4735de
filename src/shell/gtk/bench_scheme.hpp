#pragma once
// Test builds only: host "bench" of our scheme, the limit that the payload benchmark compares the
// command channel with. It moves bytes through the scheme with no command behind them:
//   GET  zerovo://bench/prepare?size=N             makes N bytes of content once (not timed)
//   GET  zerovo://bench/bytes?offset=O&length=L    answers those bytes as a binary body
//   POST zerovo://bench/sink                        reads the body and answers its length
// It keeps the command channel's rules, so that it is no way around them: only our own pages
// (Origin zerovo://localhost) are served; the sink reads only a body that carries the call key
// and declares application/octet-stream (the channel's reasons are in call_key.hpp and
// ipc_body_type.hpp), of at most kCallBytesLimit; prepare makes at most that many bytes.

#include <webkit2/webkit2.h>

#include <string>

namespace zerovo::shell::gtk {

// True when the request was for host "bench" and has been answered (test builds only; the
// shipped build answers nothing here).
bool serve_bench_request(WebKitURISchemeRequest* request, const std::string& host,
                         const std::string& encoded_path, const std::string& call_key);

}  // namespace zerovo::shell::gtk
