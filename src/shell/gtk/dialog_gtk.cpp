// The desktop's dialogs for the dialog plugin and the commands' folder picker:
// GTK file choosers and message dialogs, shown on the main thread while the
// calling worker waits.

#include "shell/gtk/dialog_gtk.hpp"

#include <gtk/gtk.h>

#include "shell/channel/app.hpp"
#include "shell/gtk/folder_picker_gtk.hpp"
#include "shell/plugins/plugins.hpp"

namespace zerovo::shell::gtk {
namespace {

namespace fs = std::filesystem;

// Holds the caller's continuation between show_message and the response handler; it is allocated
// there and deleted by on_message_response.
struct MessageCall {
  std::function<void(bool)> done;
};

// Takes ownership of the call so it is freed when this returns. The handlers are disconnected
// before the dialog is destroyed, so no later response reaches the freed call.
void on_message_response(GtkDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<MessageCall> call(static_cast<MessageCall*>(data));
  g_signal_handlers_disconnect_by_data(dialog, data);
  gtk_widget_destroy(GTK_WIDGET(dialog));
  // Only OK and Yes answer true; Cancel, No and closing the window all answer false.
  call->done(response == GTK_RESPONSE_OK || response == GTK_RESPONSE_YES);
}

// Info and any value outside the switch fall through to GTK_MESSAGE_INFO.
GtkMessageType message_type(MessageKind kind) {
  switch (kind) {
    case MessageKind::warning:
      return GTK_MESSAGE_WARNING;
    case MessageKind::error:
      return GTK_MESSAGE_ERROR;
    case MessageKind::info:
      break;
  }
  return GTK_MESSAGE_INFO;
}

// Builds and shows the dialog without waiting; the answer arrives later through done. The dialog
// is always modal, and is destroyed with its parent only when there is one.
void show_message(const MessageDialogOptions& options, std::function<void(bool)> done) {
  GtkWindow* parent = dialog_parent_window();
  // The message goes in as a "%s" argument, so a % in its text is shown as written.
  GtkWidget* dialog = gtk_message_dialog_new(
      parent,
      static_cast<GtkDialogFlags>(parent ? GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT
                                         : GTK_DIALOG_MODAL),
      message_type(options.kind), GTK_BUTTONS_NONE, "%s", options.message.c_str());
  if (!options.title.empty())
    gtk_window_set_title(GTK_WINDOW(dialog), options.title.c_str());
  // Uses the caller's label when given, otherwise GTK's mnemonic default ("_OK" underlines O).
  const auto label = [](const std::optional<std::string>& given, const char* standard) {
    return given ? given->c_str() : standard;
  };
  switch (options.buttons) {
    case MessageButtons::ok:
      gtk_dialog_add_button(GTK_DIALOG(dialog), label(options.ok_label, "_OK"), GTK_RESPONSE_OK);
      gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
      break;
    case MessageButtons::ok_cancel:
      gtk_dialog_add_button(GTK_DIALOG(dialog), label(options.cancel_label, "_Cancel"),
                            GTK_RESPONSE_CANCEL);
      gtk_dialog_add_button(GTK_DIALOG(dialog), label(options.ok_label, "_OK"), GTK_RESPONSE_OK);
      gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
      break;
    case MessageButtons::yes_no:
      // Yes/No reuses the cancel label for No and the ok label for Yes.
      gtk_dialog_add_button(GTK_DIALOG(dialog), label(options.cancel_label, "_No"),
                            GTK_RESPONSE_NO);
      gtk_dialog_add_button(GTK_DIALOG(dialog), label(options.ok_label, "_Yes"), GTK_RESPONSE_YES);
      gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_YES);
      break;
  }
  // Freed in on_message_response after the dialog answers.
  auto* call = new MessageCall{std::move(done)};
  g_signal_connect(dialog, "response", G_CALLBACK(on_message_response), call);
  gtk_widget_show(dialog);
}

// Each method blocks its caller through the event loop while the dialog runs on the main thread.
class GtkDialogs : public NativeDialogs {
 public:
  explicit GtkDialogs(std::shared_ptr<EventLoop> loop) : loop_(std::move(loop)) {}

  // Runs the file chooser in folder mode and keeps only the first path; a cancel or an empty
  // result gives nullopt.
  std::optional<fs::path> pick_folder(const FolderPickerOptions& options) override {
    FileDialogOptions chooser;
    chooser.title = options.title;
    chooser.default_path = options.start_folder;
    const auto chosen = run_file_chooser(*loop_, chooser, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER);
    if (!chosen || chosen->empty())
      return std::nullopt;
    return chosen->front();
  }

  // The directory option switches the chooser to folder selection.
  std::optional<std::vector<fs::path>> open(const FileDialogOptions& options) override {
    return run_file_chooser(
        *loop_, options,
        options.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN);
  }

  std::optional<fs::path> save(const FileDialogOptions& options) override {
    const auto chosen = run_file_chooser(*loop_, options, GTK_FILE_CHOOSER_ACTION_SAVE);
    if (!chosen || chosen->empty())
      return std::nullopt;
    return chosen->front();
  }

  // Options are copied into the lambda because it runs later on the main thread; false is the
  // fallback passed to show_and_wait.
  bool message(const MessageDialogOptions& options) override {
    return show_and_wait<bool>(
        *loop_,
        [options](std::function<void(bool)> done) { show_message(options, std::move(done)); },
        false);
  }

 private:
  std::shared_ptr<EventLoop> loop_;
};

}  // namespace

// Without an event loop there are no dialogs, and nullptr is returned.
std::shared_ptr<NativeDialogs> make_gtk_dialogs(std::shared_ptr<EventLoop> loop) {
  if (!loop)
    return nullptr;
  return std::make_shared<GtkDialogs>(std::move(loop));
}

}  // namespace zerovo::shell::gtk

namespace zerovo::shell {

std::unique_ptr<Plugin> dialog_plugin_init() {
  return make_dialog_plugin([](const App& app) { return gtk::make_gtk_dialogs(app.event_loop); });
}

}  // namespace zerovo::shell
