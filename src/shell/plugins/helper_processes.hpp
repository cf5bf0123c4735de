#pragma once
// The webview's helper processes of this process (WebKit's web, network and GPU processes and
// the sandbox launcher and D-Bus proxy it starts them with), found among this process's
// descendants in /proc. A restart ends them before it replaces the program: exec does not end a
// process's children, so they would otherwise run on beside the next start's own.

#include <sys/types.h>

#include <chrono>
#include <string_view>

namespace zerovo::shell {

// Whether a process whose executable has this file name is one of the webview's helpers.
// Other descendants (a browser the link opener started, say) are never touched.
bool is_webview_helper_name(std::string_view executable_name);

// Whether a helper of this process still runs (one that has ended and waits to be reaped does
// not). Reaps nothing: WebKit's own child watch does that.
bool webview_helpers_running();

// Asks every helper of this process to end (SIGTERM), waits for them up to `grace`, then ends
// those left at once (SIGKILL) and waits for them too; this process's own children among them
// are reaped.
void end_webview_helper_processes(std::chrono::milliseconds grace);

}  // namespace zerovo::shell
