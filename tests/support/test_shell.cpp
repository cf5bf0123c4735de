/*
 * Runs a shell without a display. LoopThread runs posted tasks one at a time on its own thread.
 * The folder picker, event recorder and test window store what they are given behind their own
 * locks. TestShell connects these to an App that has a real settings store and runtime. A call
 * builds an InvokeRequest whose responder writes into a ReplySlot, posts the handler to the loop
 * thread, waits for the handler to accept or decline, and then waits on the slot for the reply.
 * The App's event-loop handle does not own the loop, so that handle is only valid while the
 * TestShell exists.
 */
#include "support/test_shell.hpp"

#include <future>
#include <thread>

#include "shell/channel/runtime.hpp"
#include "shell/store/settings_store.hpp"

namespace zerovo::testing {

// The predicate covers a reply that arrived before the wait began and guards against spurious
// wakeups. On timeout the slot's contents are returned as they stand, which is empty if no reply
// came.
std::optional<shell::CommandReply> ReplySlot::wait(std::chrono::seconds timeout) {
  std::unique_lock lock(mutex);
  arrived.wait_for(lock, timeout, [&] { return reply.has_value(); });
  return reply;
}

namespace {

class SlotResponder : public shell::Responder {
 public:
  explicit SlotResponder(std::shared_ptr<ReplySlot> slot, bool binary_answers = false)
      : slot_(std::move(slot)), binary_answers_(binary_answers) {}
  bool takes_binary_answers() const override { return binary_answers_; }
  // The reply and the counter are updated under the lock, and waiters are notified after it is
  // released. A second respond overwrites the reply, but answers becomes 2, so a test can detect
  // it.
  void respond(shell::CommandReply reply) override {
    {
      std::lock_guard lock(slot_->mutex);
      slot_->reply = std::move(reply);
      ++slot_->answers;
    }
    slot_->arrived.notify_all();
  }

 private:
  std::shared_ptr<ReplySlot> slot_;
  bool binary_answers_;
};

}  // namespace

// The test's event loop: one thread that runs posted tasks in order.
class TestShell::LoopThread : public shell::EventLoop {
 public:
  // thread_ is declared last, so the mutex, condition variable, queue and flag are all constructed
  // before run() starts on the new thread.
  LoopThread() : thread_([this] { run(); }) {}
  // Sets stopping first and then joins. Because run() returns only when the queue is empty, tasks
  // already queued still run before the join returns.
  ~LoopThread() override {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  bool on_loop_thread() const override { return std::this_thread::get_id() == thread_.get_id(); }
  std::thread::id id() const { return thread_.get_id(); }
  std::expected<void, std::string> post(shell::Task task) override {
    {
      std::lock_guard lock(mutex_);
      // Once the loop is stopping, new tasks are refused with an error instead of being queued.
      if (stopping_)
        return std::unexpected(std::string("the event loop has ended"));
      tasks_.push_back(std::move(task));
    }
    wake_.notify_all();
    return {};
  }

 private:
  void run() {
    for (;;) {
      shell::Task task;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return stopping_ || !tasks_.empty(); });
        // Reached only when stopping is set and the queue has been drained.
        if (tasks_.empty())
          return;
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      // As the GTK loop does: a failed task does not end the loop.
      try {
        task();
      } catch (...) {
      }
    }
  }
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<shell::Task> tasks_;
  bool stopping_ = false;
  std::thread thread_;
};

void ScriptedFolderPicker::push_answer(std::optional<std::filesystem::path> answer) {
  std::lock_guard lock(mutex_);
  answers_.push_back(std::move(answer));
}

// The options are recorded even when no answer is left, so a test can count picks that were
// cancelled.
std::optional<std::filesystem::path> ScriptedFolderPicker::pick_folder(
    const shell::FolderPickerOptions& options) {
  std::lock_guard lock(mutex_);
  calls_.push_back(options);
  if (answers_.empty())
    return std::nullopt;
  auto answer = std::move(answers_.front());
  answers_.pop_front();
  return answer;
}

std::vector<shell::FolderPickerOptions> ScriptedFolderPicker::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

void RecordingEvents::emit(std::string_view event, const shell::Json& payload) {
  std::lock_guard lock(mutex_);
  events_.emplace_back(std::string(event), payload);
  // targets_ grows in step with events_, so index i of both describes the same event; nullopt
  // marks an event sent to all pages.
  targets_.emplace_back(std::nullopt);
}

void RecordingEvents::emit_to(std::string_view webview, std::string_view event,
                              const shell::Json& payload) {
  std::lock_guard lock(mutex_);
  events_.emplace_back(std::string(event), payload);
  targets_.emplace_back(std::string(webview));
}

std::vector<std::pair<std::string, shell::Json>> RecordingEvents::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

std::vector<std::optional<std::string>> RecordingEvents::targets() const {
  std::lock_guard lock(mutex_);
  return targets_;
}

std::expected<void, std::string> TestWindow::set_decorations(bool on) {
  decorations = on;
  return {};
}

std::expected<void, std::string> TestWindow::set_shadow(bool on) {
  shadow = on;
  return {};
}

// The arguments, count and thread are recorded before drag_error is checked, so a failed drag is
// also visible to the test.
std::expected<void, std::string> TestWindow::start_os_file_drag(
    std::vector<std::filesystem::path> files, std::vector<uint8_t> png, shell::DragMode mode) {
  last_drag_files = std::move(files);
  last_drag_png = std::move(png);
  last_drag_mode = mode;
  ++drags;
  drag_thread = std::this_thread::get_id();
  if (!drag_error.empty())
    return std::unexpected(drag_error);
  return {};
}

TestShell::TestShell()
    : loop_(std::make_unique<LoopThread>()),
      picker_(std::make_shared<ScriptedFolderPicker>()),
      events_(std::make_shared<RecordingEvents>()),
      window_(std::make_shared<TestWindow>("main")),
      webview_(std::make_shared<TestWebview>("main", window_)) {
  auto app = std::make_shared<shell::App>();
  app->identifier = "com.mirelotavrin.zerovo";
  app->version = "0.1.21";
  const std::string identifier = app->identifier;
  app->stores = std::make_shared<shell::SettingsStoreFacility>(
      [identifier] { return shell::application_data_folder(identifier); });
  app->runtime = std::make_shared<shell::Runtime>(4);
  // The deleter does nothing: loop_ owns the loop, and the App only borrows it.
  app->event_loop = std::shared_ptr<shell::EventLoop>(loop_.get(), [](shell::EventLoop*) {});
  app->folder_picker = picker_;
  app->events = events_;
  app_ = app;
}

// Waits for runtime tasks to finish before dropping the App handle. loop_ is declared first, so it
// is destroyed last, after app_ and the other members.
TestShell::~TestShell() {
  app_->runtime->wait_idle();
  app_.reset();
}

shell::InvokeRequest TestShell::request(std::string command, std::string json_arguments,
                                        std::shared_ptr<ReplySlot> slot) {
  return shell::InvokeRequest(std::move(command), shell::JsonPayload{std::move(json_arguments)},
                              app_, webview_, std::make_unique<SlotResponder>(std::move(slot)));
}

shell::InvokeRequest TestShell::raw_request(std::string command, platform::Bytes body,
                                            std::shared_ptr<ReplySlot> slot) {
  return shell::InvokeRequest(std::move(command), shell::RawPayload{std::move(body)}, app_,
                              webview_, std::make_unique<SlotResponder>(std::move(slot)));
}

namespace {

// The handler runs on the loop thread, and its bool travels back through the promise. If posting
// fails or the handler declines, the result is nullopt without waiting on the slot; if the handler
// accepts, the slot is waited on with its default timeout. Capturing by reference relies on
// done.get() blocking until the task has run.
std::optional<shell::CommandReply> dispatch_on_loop(shell::EventLoop& loop,
                                                    TestShell::Handler handler,
                                                    shell::InvokeRequest request,
                                                    const std::shared_ptr<ReplySlot>& slot) {
  std::promise<bool> handled;
  auto done = handled.get_future();
  auto posted = loop.post(
      [&, request = std::move(request)]() mutable { handled.set_value(handler(request)); });
  if (!posted || !done.get())
    return std::nullopt;
  return slot->wait();
}

}  // namespace

// A fresh slot per call keeps replies from different calls apart; json_arguments defaults to "{}".
std::optional<shell::CommandReply> TestShell::call(Handler handler, std::string command,
                                                   std::string json_arguments) {
  auto slot = std::make_shared<ReplySlot>();
  return dispatch_on_loop(*loop_, handler,
                          request(std::move(command), std::move(json_arguments), slot), slot);
}

std::optional<shell::CommandReply> TestShell::call_raw(Handler handler, std::string command,
                                                       platform::Bytes body) {
  auto slot = std::make_shared<ReplySlot>();
  return dispatch_on_loop(*loop_, handler, raw_request(std::move(command), std::move(body), slot),
                          slot);
}

// binary_answers is passed to the responder, which reports it through takes_binary_answers.
std::optional<shell::CommandReply> TestShell::call_payload(Handler handler, std::string command,
                                                           shell::Payload payload,
                                                           bool binary_answers) {
  auto slot = std::make_shared<ReplySlot>();
  shell::InvokeRequest request(std::move(command), std::move(payload), app_, webview_,
                               std::make_unique<SlotResponder>(slot, binary_answers));
  return dispatch_on_loop(*loop_, handler, std::move(request), slot);
}

void TestShell::wait_idle() {
  app_->runtime->wait_idle();
}

std::thread::id TestShell::loop_thread() const {
  return loop_->id();
}

// Replaces only the App's loop that commands post their work to. dispatch_on_loop still uses loop_
// directly, so handlers keep running on loop_thread().
void TestShell::set_command_event_loop(std::shared_ptr<shell::EventLoop> loop) {
  app_->event_loop = std::move(loop);
}

}  // namespace zerovo::testing
