#pragma once
// The desktop's dialogs (file choosers, message dialogs) over GTK, for callers
// on worker threads.

#include <memory>

#include "shell/channel/event_loop.hpp"
#include "shell/plugins/native_dialogs.hpp"

namespace zerovo::shell::gtk {

std::shared_ptr<NativeDialogs> make_gtk_dialogs(std::shared_ptr<EventLoop> loop);

}  // namespace zerovo::shell::gtk
