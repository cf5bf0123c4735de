#pragma once
// Between the context build and the thread that runs it.

#include <source_location>
#include <string_view>

namespace zerovo::context {

// Writes the thread's fatal report ("thread '<name>' failed at <file>:<line>:" and the message)
// to stderr and ends the calling thread as failed; destructors of everything built so far run.
[[noreturn]] void fail_context_thread(std::string_view message, std::source_location where);

}  // namespace zerovo::context
