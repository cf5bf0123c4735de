#pragma once
// The application context: everything the shell needs to know about the application before it
// opens its window, built once at start-up from constants compiled into the program.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/assets/embedded_asset_table.hpp"
#include "shell/core/app_description.hpp"

namespace zerovo::context {

using shell::EmbeddedAssetTable;

// The application context is the shell's description of the application: this layer builds it,
// start-up hands it down to the shell.
using AppContext = shell::AppDescription;
using Image = shell::Image;

// The pages generated from the frontend folder at build time.
EmbeddedAssetTable embedded_asset_table();

// Builds the whole context in one pass; the error text says which constant did not parse.
std::expected<AppContext, std::string> try_build_app_context(EmbeddedAssetTable table);

// The same, on the context thread: a constant that does not parse is a fatal error of that
// thread. Its report goes to stderr and the thread ends as failed (pthread_exit, so everything
// built so far is released); it never returns then. Call it only on the context thread.
AppContext build_app_context(EmbeddedAssetTable table);

// The body of the context thread: build_app_context, result returned unchanged.
AppContext context_thread_main(EmbeddedAssetTable table);

// Runs context_thread_main on its own thread (8 MiB stack, named) and joins it at once.
// When the thread cannot be started the result is start-up's fatal error,
// "unable to create thread with 8MiB stack: <error>", for the caller to end the process with
// status 101 once it has released what it holds. When the build failed it prints a one-line
// message after the thread's report and exits 101 at once, without unwinding.
std::expected<AppContext, std::string> build_context_on_thread(EmbeddedAssetTable table);

inline constexpr std::string_view kContextSpawnFailureText =
    "unable to create thread with 8MiB stack";

// Starting the thread, as a result: the context, or why it failed.
struct ContextThreadFailure {
  enum class Kind { spawn, build } kind;
  std::string message;
};
std::expected<AppContext, ContextThreadFailure> run_context_thread(EmbeddedAssetTable table);

inline constexpr std::size_t kContextThreadStackSize = 8u * 1024u * 1024u;
inline constexpr const char* kContextThreadName = "gen-app-context";  // at most 15 bytes
inline constexpr int kContextFailureExitStatus = 101;
// The context thread's report when memory ran out while it built the context.
inline constexpr std::string_view kContextOutOfMemoryText =
    "memory ran out while the application context was built";

}  // namespace zerovo::context
