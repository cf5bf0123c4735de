/*
 * In test builds, compares ZEROVO_TEST_BREAK_CONTEXT with the asked-for name; constant_or_broken
 * hands back the broken text only on a match.
 */
#include "context/test_seam.hpp"

#include <cstdlib>

namespace zerovo::context {

#ifdef ZEROVO_TEST_BUILD
bool test_break_requested(std::string_view what) {
  const char* value = std::getenv("ZEROVO_TEST_BREAK_CONTEXT");
  // An unset variable, or one naming another seam, breaks nothing.
  return value != nullptr && what == value;
}
#endif

std::string_view constant_or_broken(std::string_view what, std::string_view constant,
                                    std::string_view broken) {
  return test_break_requested(what) ? broken : constant;
}

}  // namespace zerovo::context
