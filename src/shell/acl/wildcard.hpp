#pragma once
// The one wildcard match behind glob patterns and URL patterns: a pattern is a sequence of
// items, each either a run ("*": any number of characters, none included) or an item that
// takes exactly one character. Iterative, with one point to go back to (the last run), so a
// match costs at most pattern × subject steps and never recurses.

#include <cstddef>
#include <string_view>

namespace zerovo::shell {

// `is_run(i)` tells whether item i is a run; `takes(i, c)` whether item i takes character c.
template <class IsRun, class Takes>
bool wildcard_match_items(size_t items, IsRun is_run, Takes takes, std::string_view subject) {
  constexpr size_t kNone = static_cast<size_t>(-1);
  size_t item = 0;
  size_t at = 0;
  size_t last_run = kNone;
  size_t run_start = 0;
  while (at < subject.size()) {
    if (item < items && is_run(item)) {
      last_run = item++;
      run_start = at;
    } else if (item < items && takes(item, subject[at])) {
      ++item;
      ++at;
    } else if (last_run != kNone) {
      // The last run takes one more character; try the rest again after it.
      item = last_run + 1;
      at = ++run_start;
    } else {
      return false;
    }
  }
  while (item < items && is_run(item))
    ++item;
  return item == items;
}

}  // namespace zerovo::shell
