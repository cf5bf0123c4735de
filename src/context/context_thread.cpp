#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <new>
#include <optional>

#include "context/app_context.hpp"
#include "context/context_thread_internal.hpp"
#include "context/test_seam.hpp"
#include "platform/fatal_report.hpp"
#include "platform/fs.hpp"

namespace zerovo::context {
namespace {

// The value a failed context thread ends with; any other pointer means it finished.
int failed_marker;

struct ThreadData {
  EmbeddedAssetTable table;
  std::optional<AppContext> result;
};

void* context_thread_entry(void* arg) {
  pthread_setname_np(pthread_self(), kContextThreadName);
  auto* data = static_cast<ThreadData*>(arg);
  // Memory that runs out while the context is built fails the build like any other fault,
  // instead of ending the process from a thread that does not catch.
  bool out_of_memory = false;
  try {
    data->result.emplace(context_thread_main(data->table));
  } catch (const std::bad_alloc&) {
    out_of_memory = true;
  }
  if (out_of_memory)
    fail_context_thread(kContextOutOfMemoryText, std::source_location::current());
  return nullptr;
}

std::string system_error_text(int code) {
  return platform::io_error_text(platform::fs_error_from_errno(code));
}

std::string thread_name() {
  char name[16] = {};
  if (pthread_getname_np(pthread_self(), name, sizeof name) != 0) {
    return "<unnamed>";
  }
  return name;
}

}  // namespace

void fail_context_thread(std::string_view message, std::source_location where) {
  platform::write_fatal_report(thread_name(), where, message);
  // Unwinds this thread only (the runtime's forced unwind), so everything built so far is
  // released; the joining thread sees the failed marker.
  pthread_exit(&failed_marker);
}

std::expected<AppContext, ContextThreadFailure> run_context_thread(EmbeddedAssetTable table) {
  size_t stack_size = kContextThreadStackSize;
  if (test_break_requested("thread")) {
    stack_size = SIZE_MAX / 2;  // no system can map this: thread creation fails for real
  }
  pthread_attr_t attr;
  if (int rc = pthread_attr_init(&attr); rc != 0) {
    return std::unexpected(
        ContextThreadFailure{ContextThreadFailure::Kind::spawn, system_error_text(rc)});
  }
  ThreadData data{table, std::nullopt};
  pthread_t thread;
  int rc = pthread_attr_setstacksize(&attr, stack_size);
  if (rc == 0) {
    rc = pthread_create(&thread, &attr, &context_thread_entry, &data);
  }
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    return std::unexpected(
        ContextThreadFailure{ContextThreadFailure::Kind::spawn, system_error_text(rc)});
  }
  void* status = nullptr;
  if (int join_rc = pthread_join(thread, &status); join_rc != 0) {
    return std::unexpected(
        ContextThreadFailure{ContextThreadFailure::Kind::build, system_error_text(join_rc)});
  }
  if (status == &failed_marker || status == PTHREAD_CANCELED || !data.result) {
    return std::unexpected(
        ContextThreadFailure{ContextThreadFailure::Kind::build, "the context thread failed"});
  }
  return std::move(*data.result);
}

std::expected<AppContext, std::string> build_context_on_thread(EmbeddedAssetTable table) {
  auto context = run_context_thread(table);
  if (context) {
    return std::move(*context);
  }
  if (context.error().kind == ContextThreadFailure::Kind::spawn) {
    return std::unexpected(std::string(kContextSpawnFailureText) + ": " + context.error().message);
  }
  std::cerr << "the generated application context failed during its creation" << std::endl;
  std::fflush(nullptr);
  _exit(kContextFailureExitStatus);
}

}  // namespace zerovo::context
