#pragma once
// The text of a GLib error, taking ownership of the error.

#include <glib.h>

#include <string>
#include <string_view>

namespace zerovo::shell::gtk {

// The error's message, or `fallback` when there is no error; frees the error.
inline std::string take_error_text(GError* error, std::string_view fallback = "unknown error") {
  std::string text = error != nullptr ? std::string(error->message) : std::string(fallback);
  g_clear_error(&error);
  return text;
}

}  // namespace zerovo::shell::gtk
