#pragma once
// Ending and restarting the program, as the process plugin asks for it.

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zerovo::shell {

class ProcessControl {
 public:
  virtual ~ProcessControl() = default;
  // Ends the process with the status; does not return in the real program.
  virtual void exit(int status) = 0;
  // Starts the program afresh in place of this process (the program file it was started from,
  // the same arguments and environment); returns (with the reason) only when that failed.
  // `end_webview_session` (when set) runs once the restart is known to be possible, before the
  // webview's helper processes are ended: the place to let them write what pages kept and end
  // by themselves. `before_exec` (when set) runs right before the exec, after the helpers have
  // ended: the place to let go of anything that would make the next start see this process as
  // another instance still running (a lock, a bus name).
  virtual std::expected<void, std::string> restart(const std::function<void()>& end_webview_session,
                                                   const std::function<void()>& before_exec) = 0;
};

// What a restart runs, fixed when the process control is made at start-up.
struct RestartPlan {
  // The program file: the path this process's executable had when it started. After an update
  // has installed a new program there, a restart runs the new one (the running file may by then
  // be deleted, and /proc/self/exe still names it).
  std::filesystem::path program;
  std::vector<std::string> arguments;  // argv, the program's name first
};

// The plan of this process: /proc/self/exe and /proc/self/cmdline as they are now.
RestartPlan current_restart_plan();

// The process itself: its standard streams are flushed, then it ends at once (the event loop's
// windows and the runtime's workers are not waited for; the caller lets the webview end its
// session first), or it ends the webview's helper processes and is replaced by the plan's
// program (exec).
std::shared_ptr<ProcessControl> make_os_process_control(RestartPlan plan = current_restart_plan());

}  // namespace zerovo::shell
