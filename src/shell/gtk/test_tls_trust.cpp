/*
 * In a test build, loads the PEM certificate named by the environment and has the WebKit context
 * accept it for one host; in any other build the context is left as it was.
 */
#include "shell/gtk/test_tls_trust.hpp"

#include <cstdlib>

#include "shell/gtk/gerror_text.hpp"

namespace zerovo::shell {

std::expected<void, std::string> trust_test_certificate(WebKitWebContext* context) {
#if defined(ZEROVO_TEST_BUILD) && ZEROVO_TEST_BUILD
  const char* pem_file = std::getenv("ZEROVO_TEST_TRUSTED_CERT");
  if (pem_file == nullptr || *pem_file == '\0') {
    return {};
  }
  const char* host = std::getenv("ZEROVO_TEST_TRUSTED_HOST");
  // An empty host counts as unset, so it falls back to localhost.
  if (host == nullptr || *host == '\0') {
    host = "localhost";
  }
  GError* error = nullptr;
  GTlsCertificate* certificate = g_tls_certificate_new_from_file(pem_file, &error);
  if (certificate == nullptr) {
    return std::unexpected("cannot trust test certificate " + std::string(pem_file) + ": " +
                           gtk::take_error_text(error, "unreadable certificate"));
  }
  webkit_web_context_allow_tls_certificate_for_host(context, certificate, host);
  // Drops the reference that g_tls_certificate_new_from_file returned, once the certificate has
  // been handed to the context.
  g_object_unref(certificate);
#else
  (void)context;
#endif
  return {};
}

}  // namespace zerovo::shell
