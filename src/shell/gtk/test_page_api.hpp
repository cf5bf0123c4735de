#pragma once
// Test builds only: a program started with ZEROVO_TEST_WITHOUT_PAGE_API=1 gives its pages no
// page API, so that end-to-end tests can show how a page behaves outside the desktop app.

namespace zerovo::shell {

// True only in a test build whose environment sets ZEROVO_TEST_WITHOUT_PAGE_API to "1".
bool page_api_withheld_for_tests();

}  // namespace zerovo::shell
