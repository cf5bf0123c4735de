#include "shell/channel/command_task.hpp"

#include <new>

#include "shell/channel/reply.hpp"
#include "shell/channel/runtime.hpp"

namespace zerovo::shell {

std::string escaped_exception_text(std::string_view command, std::exception_ptr error) {
  std::string what = "an unknown error";
  try {
    std::rethrow_exception(error);
  } catch (const std::bad_alloc&) {
    what = "not enough memory";
  } catch (const std::exception& exception) {
    what = exception.what();
  } catch (...) {
  }
  return "command " + std::string(command) + " failed: " + what;
}

void run_command_body(InvokeRequest& request, CommandBody& body) noexcept {
  try {
    body(request);
  } catch (...) {
    // The body's own frames are unwound by now, so what it held (a payload that did not fit
    // in memory, say) is released before the answer is written.
    try {
      request.reply(
          error_reply(escaped_exception_text(request.command(), std::current_exception())));
    } catch (...) {
      // Not even the answer could be written: the request's own end answers the call.
    }
  }
}

void spawn_command_task(Runtime& runtime, InvokeRequest request, CommandBody body) {
  runtime.spawn([request = std::move(request), body = std::move(body)]() mutable {
    run_command_body(request, body);
  });
}

}  // namespace zerovo::shell
