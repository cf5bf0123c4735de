#pragma once
// Ending the application with an exit code, for the services that offer it to the pages (the
// process plugin). The shell's event loop implements it; reach it through the application's
// event loop:
//   if (auto* exits = dynamic_cast<shell::ExitRequests*>(app->event_loop.get()))
//     exits->request_exit(code);
// Nothing here needs a display.

namespace zerovo::shell {

class ExitRequests {
 public:
  virtual ~ExitRequests() = default;
  // From any thread: the event loop ends and the process exits with the code.
  virtual void request_exit(int code) = 0;
};

}  // namespace zerovo::shell
