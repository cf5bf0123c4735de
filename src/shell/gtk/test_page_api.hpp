#pragma once
// Test builds only: a program started with ZEROVO_TEST_WITHOUT_PAGE_API=1 gives its pages no
// page API, so that end-to-end tests can show how a page behaves outside the desktop app.

#include <cstdint>
#include <optional>
#include <string>

namespace zerovo::shell {

// True only in a test build whose environment sets ZEROVO_TEST_WITHOUT_PAGE_API to "1".
bool page_api_withheld_for_tests();

// Test builds only: the key of the page API's calls given by ZEROVO_TEST_CALL_KEY, so that
// end-to-end tests can post bodies of their own to the command channel. Nothing otherwise.
std::optional<std::string> call_key_for_tests();

// Test builds only: a number given by the environment variable `name`
// (ZEROVO_TEST_HELD_BYTES_CEILING, the ceiling of the bytes held for unfinished calls and answers;
// ZEROVO_TEST_TRANSFER_STALE_SECONDS, how long an unused transfer is kept), so that end-to-end
// tests can reach the ceiling and see the sweep without sending gigabytes or waiting minutes.
// Nothing otherwise.
std::optional<uint64_t> number_for_tests(const char* name);

// Test builds only: with ZEROVO_TEST_CALL_RECORD naming a file, adds a line to it for each
// command call that reaches the channel: the body's declared type ("-" for none). The end-to-end
// tests read which form the page API chose. Does nothing otherwise.
void record_call_for_tests(const std::optional<std::string>& content_type);

}  // namespace zerovo::shell
