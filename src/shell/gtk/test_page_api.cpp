/*
 * Reads test-only settings from environment variables, each call reading them afresh, so nothing
 * is kept between calls. Outside a test build every function gives its neutral answer (false,
 * nothing, no write) without touching the environment.
 */
#include "shell/gtk/test_page_api.hpp"

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace zerovo::shell {

bool page_api_withheld_for_tests() {
#if defined(ZEROVO_TEST_BUILD) && ZEROVO_TEST_BUILD
  const char* value = std::getenv("ZEROVO_TEST_WITHOUT_PAGE_API");
  return value != nullptr && std::string_view(value) == "1";
#else
  return false;
#endif
}

void record_call_for_tests(const std::optional<std::string>& content_type) {
#if defined(ZEROVO_TEST_BUILD) && ZEROVO_TEST_BUILD
  const char* path = std::getenv("ZEROVO_TEST_CALL_RECORD");
  if (path == nullptr || *path == '\0')
    return;
  if (std::FILE* file = std::fopen(path, "a")) {
    // The file is opened in append mode and closed for each line, so lines from successive calls
    // pile up in call order; a file that cannot be opened is skipped without a word.
    std::fprintf(file, "%s\n", content_type.value_or("-").c_str());
    std::fclose(file);
  }
#else
  (void)content_type;
#endif
}

std::optional<std::string> call_key_for_tests() {
#if defined(ZEROVO_TEST_BUILD) && ZEROVO_TEST_BUILD
  const char* value = std::getenv("ZEROVO_TEST_CALL_KEY");
  if (value != nullptr && *value != '\0')
    return std::string(value);
#endif
  return std::nullopt;
}

std::optional<uint64_t> number_for_tests(const char* name) {
#if defined(ZEROVO_TEST_BUILD) && ZEROVO_TEST_BUILD
  const char* value = std::getenv(name);
  // Base 10 with no check of what follows: "12abc" gives 12, text with no leading digit gives 0,
  // and a value beyond 64 bits saturates at the largest uint64_t.
  if (value != nullptr && *value != '\0')
    return std::strtoull(value, nullptr, 10);
#else
  (void)name;
#endif
  return std::nullopt;
}

}  // namespace zerovo::shell
