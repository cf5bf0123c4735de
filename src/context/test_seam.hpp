#pragma once
// A failure seam that exists only in test builds: ZEROVO_TEST_BREAK_CONTEXT names one constant
// to corrupt ("version", "dev-url", "url-pattern", "glob", "plugin-config"), "thread" to make
// the context thread fail to start, or "memory" to make the build ask for more memory than any
// system has, so tests can watch the real failure paths. In a shipped
// build the seam is compiled out and nothing is read from the environment.

#include <string_view>

namespace zerovo::context {

#ifdef ZEROVO_TEST_BUILD
bool test_break_requested(std::string_view what);
#else
constexpr bool test_break_requested(std::string_view) {
  return false;
}
#endif

// The constant itself, or (in a test build, when asked) a version of it that cannot parse.
std::string_view constant_or_broken(std::string_view what, std::string_view constant,
                                    std::string_view broken);

}  // namespace zerovo::context
