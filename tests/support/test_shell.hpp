#pragma once
// A shell without a display for command tests: the real settings-store facility and runtime,
// an event loop on a thread of its own, a scripted folder picker, recorded events and a window
// that records drags. Commands are called through the same request and reply types as in the
// real window.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/bytes.hpp"
#include "shell/channel/app.hpp"
#include "shell/channel/event_loop.hpp"
#include "shell/channel/folder_picker.hpp"
#include "shell/channel/invoke_request.hpp"
#include "shell/channel/window.hpp"

namespace zerovo::testing {

class ScriptedFolderPicker : public shell::FolderPicker {
 public:
  // Each pick takes the next answer; nothing (a cancel) when none is left.
  void push_answer(std::optional<std::filesystem::path> answer);
  std::optional<std::filesystem::path> pick_folder(
      const shell::FolderPickerOptions& options) override;
  std::vector<shell::FolderPickerOptions> calls() const;

 private:
  mutable std::mutex mutex_;
  std::deque<std::optional<std::filesystem::path>> answers_;
  std::vector<shell::FolderPickerOptions> calls_;
};

class RecordingEvents : public shell::EventEmitter {
 public:
  void emit(std::string_view event, const shell::Json& payload) override;
  void emit_to(std::string_view webview, std::string_view event,
               const shell::Json& payload) override;
  // Every event in order, whether sent to all pages or to one.
  std::vector<std::pair<std::string, shell::Json>> events() const;
  // For each event of events(): the webview it was sent to, or nothing when sent to all.
  std::vector<std::optional<std::string>> targets() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, shell::Json>> events_;
  std::vector<std::optional<std::string>> targets_;
};

class TestWindow : public shell::Window {
 public:
  explicit TestWindow(std::string label) : label_(std::move(label)) {}
  std::string label() const override { return label_; }
  std::expected<void, std::string> set_decorations(bool on) override;
  std::expected<void, std::string> set_shadow(bool on) override;
  bool pointer_button_held() const override { return button_held; }
  std::expected<void, std::string> start_os_file_drag(std::vector<std::filesystem::path> files,
                                                      std::vector<uint8_t> png,
                                                      shell::DragMode mode) override;
  // What the last drag was given, how many drags ran and the thread of the last one.
  std::vector<std::filesystem::path> last_drag_files;
  std::vector<uint8_t> last_drag_png;
  std::optional<shell::DragMode> last_drag_mode;
  int drags = 0;
  std::thread::id drag_thread;
  std::optional<bool> decorations;
  std::optional<bool> shadow;
  std::string drag_error;  // when set, drags fail with it
  // What pointer_button_held answers: as in a real drag, the user holds the button.
  bool button_held = true;

 private:
  std::string label_;
};

class TestWebview : public shell::Webview {
 public:
  TestWebview(std::string label, std::shared_ptr<shell::Window> window)
      : label_(std::move(label)), window_(std::move(window)) {}
  std::string label() const override { return label_; }
  std::shared_ptr<shell::Window> window() const override { return window_; }

 private:
  std::string label_;
  std::shared_ptr<shell::Window> window_;
};

// Where a test request's answer arrives.
struct ReplySlot {
  std::mutex mutex;
  std::condition_variable arrived;
  std::optional<shell::CommandReply> reply;
  // How many answers arrived (the channel promises exactly one).
  int answers = 0;
  // Waits up to the timeout for the answer.
  std::optional<shell::CommandReply> wait(std::chrono::seconds timeout = std::chrono::seconds(60));
};

class TestShell {
 public:
  TestShell();
  ~TestShell();

  shell::AppHandle app() const { return app_; }
  ScriptedFolderPicker& folder_picker() { return *picker_; }
  RecordingEvents& events() { return *events_; }
  TestWindow& window() { return *window_; }

  // Builds a request as the channel would for a page of the window "main".
  shell::InvokeRequest request(std::string command, std::string json_arguments,
                               std::shared_ptr<ReplySlot> slot);
  shell::InvokeRequest raw_request(std::string command, platform::Bytes body,
                                   std::shared_ptr<ReplySlot> slot);

  // Dispatches through the given handler and waits for the answer; nothing when the handler
  // declined the call.
  using Handler = bool (*)(shell::InvokeRequest&);
  std::optional<shell::CommandReply> call(Handler handler, std::string command,
                                          std::string json_arguments = "{}");
  std::optional<shell::CommandReply> call_raw(Handler handler, std::string command,
                                              platform::Bytes body);
  // Any payload, answered to a caller that takes binary answers or not (as the page API does).
  std::optional<shell::CommandReply> call_payload(Handler handler, std::string command,
                                                  shell::Payload payload, bool binary_answers);
  // Waits until every task that was started so far has ended.
  void wait_idle();
  // The thread of the shell's own event loop, on which calls are dispatched.
  std::thread::id loop_thread() const;
  // Gives the commands another event loop to hand their work to (the calls are still
  // dispatched on the shell's own loop thread).
  void set_command_event_loop(std::shared_ptr<shell::EventLoop> loop);

 private:
  class LoopThread;
  std::unique_ptr<LoopThread> loop_;
  std::shared_ptr<ScriptedFolderPicker> picker_;
  std::shared_ptr<RecordingEvents> events_;
  std::shared_ptr<TestWindow> window_;
  std::shared_ptr<TestWebview> webview_;
  shell::AppHandle app_;
};

}  // namespace zerovo::testing
