#include "shell/gtk/test_page_api.hpp"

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

}  // namespace zerovo::shell
