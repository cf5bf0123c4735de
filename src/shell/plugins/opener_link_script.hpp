#pragma once
#include <string_view>

namespace zerovo::shell {

// The opener's page script: a primary-button click on a link that opens a new browsing context
// (target "_blank", or Ctrl or Shift held) goes to the user's program instead of the window,
// for http:, https:, mailto: and tel: links. Clicks with Meta or Alt, and clicks the page has
// already handled, are left alone.
extern const std::string_view kOpenerLinkScript;

}  // namespace zerovo::shell
