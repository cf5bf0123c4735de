#pragma once
// Ending and restarting the program, as the process plugin asks for it.

#include <expected>
#include <memory>
#include <string>

namespace zerovo::shell {

class ProcessControl {
 public:
  virtual ~ProcessControl() = default;
  // Ends the process with the status; does not return in the real program.
  virtual void exit(int status) = 0;
  // Starts the program afresh in place of this process (same executable, arguments and
  // environment); returns (with the reason) only when that failed.
  virtual std::expected<void, std::string> restart() = 0;
};

// The process itself: its standard streams are flushed, then it ends at once (the event loop's
// windows and the runtime's workers are not waited for), or is replaced by /proc/self/exe.
std::shared_ptr<ProcessControl> make_os_process_control();

}  // namespace zerovo::shell
