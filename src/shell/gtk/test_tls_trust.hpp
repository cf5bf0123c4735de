#pragma once
// Test builds only: lets the webview accept a self-signed certificate, so that end-to-end tests
// can stand in for the service with a loopback HTTPS server.

#include <webkit2/webkit2.h>

#include <expected>
#include <string>

namespace zerovo::shell {

// When ZEROVO_TEST_TRUSTED_CERT names a PEM certificate file, the context accepts that
// certificate for the host ZEROVO_TEST_TRUSTED_HOST ("localhost" when unset). Without the
// variable it does nothing and succeeds. In a build that is not a test build it never trusts
// anything.
std::expected<void, std::string> trust_test_certificate(WebKitWebContext* context);

}  // namespace zerovo::shell
