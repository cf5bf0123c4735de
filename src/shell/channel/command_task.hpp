#pragma once
// Running a command's body for one call so that nothing it throws ends the process: an
// exception that escapes the body (std::bad_alloc for a payload too large for memory, among
// others) becomes that call's error answer, and the thread goes on serving calls.

#include <exception>
#include <functional>
#include <string>
#include <string_view>

#include "shell/channel/invoke_request.hpp"

namespace zerovo::shell {

class Runtime;

using CommandBody = std::move_only_function<void(InvokeRequest&)>;

// "command NAME failed: <what the exception says>"; an allocation failure says "not enough
// memory".
std::string escaped_exception_text(std::string_view command, std::exception_ptr error);

// Runs the body; when an exception escapes it, answers the call with escaped_exception_text
// (a call that was already answered keeps its answer).
void run_command_body(InvokeRequest& request, CommandBody& body) noexcept;

// Starts a task on the runtime that runs the body for the request; nothing waits for it.
void spawn_command_task(Runtime& runtime, InvokeRequest request, CommandBody body);

}  // namespace zerovo::shell
