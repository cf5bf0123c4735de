#pragma once
// The user's own programs through GIO (see opener_gio.cpp).

#include <memory>

#include "shell/plugins/system_opener.hpp"

namespace zerovo::shell::gtk {

std::shared_ptr<SystemOpener> make_desktop_opener();

}  // namespace zerovo::shell::gtk
