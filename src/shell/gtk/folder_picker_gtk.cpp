/*
 * Runs GTK's native file choosers for opening, saving and folder selection, and finds the window
 * that dialogs attach to. run_file_chooser hands show_chooser to show_and_wait with nullopt as its
 * fallback. show_chooser configures a GtkFileChooserNative, stores the continuation in a heap
 * ChooserCall and shows the dialog. on_response then collects the local paths, tears the dialog
 * down and calls the continuation once. A cancel, or an accept that yields no local path, answers
 * nullopt.
 */
#include "shell/gtk/folder_picker_gtk.hpp"

#include <cctype>

#include "platform/paths.hpp"

namespace zerovo::shell::gtk {
namespace {

namespace fs = std::filesystem;

using Chosen = std::optional<std::vector<fs::path>>;

// Created in show_chooser and deleted by on_response.
struct ChooserCall {
  std::function<void(Chosen)> done;
};

// Files with no local path (g_file_get_path returns null) are skipped. The list and its GFile
// references are freed here.
std::vector<fs::path> chosen_files(GtkFileChooser* chooser) {
  std::vector<fs::path> paths;
  GSList* files = gtk_file_chooser_get_files(chooser);
  for (GSList* item = files; item; item = item->next) {
    GFile* file = G_FILE(item->data);
    if (char* path = g_file_get_path(file)) {
      paths.emplace_back(path);
      g_free(path);
    }
  }
  g_slist_free_full(files, g_object_unref);
  return paths;
}

// Only an accept reads the files, and an empty result stays nullopt, so done never receives an
// empty vector. The dialog is destroyed and its creation reference dropped before done runs.
void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<ChooserCall> call(static_cast<ChooserCall*>(data));
  Chosen chosen;
  if (response == GTK_RESPONSE_ACCEPT) {
    std::vector<fs::path> paths = chosen_files(GTK_FILE_CHOOSER(dialog));
    if (!paths.empty())
      chosen = std::move(paths);
  }
  g_signal_handlers_disconnect_by_data(dialog, data);
  gtk_native_dialog_destroy(dialog);
  g_object_unref(dialog);
  call->done(std::move(chosen));
}

// GTK glob patterns match case-sensitively, so each letter becomes a class: "Png" gives
// "*.[pP][nN][gG]", and "mp3" gives "*.[mM][pP]3".
std::string either_case_pattern(const std::string& extension) {
  std::string pattern = "*.";
  for (unsigned char c : extension) {
    if (std::isalpha(c)) {
      pattern += '[';
      pattern += static_cast<char>(std::tolower(c));
      pattern += static_cast<char>(std::toupper(c));
      pattern += ']';
    } else {
      pattern += static_cast<char>(c);
    }
  }
  return pattern;
}

// One GtkFileFilter per filter, with one pattern per extension.
void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
  for (const FileFilter& filter : filters) {
    GtkFileFilter* gtk_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
    for (const std::string& extension : filter.extensions) {
      gtk_file_filter_add_pattern(gtk_filter, either_case_pattern(extension).c_str());
    }
    gtk_file_chooser_add_filter(chooser,
                                gtk_filter);  // takes the floating reference
  }
}

// A directory opens as the current folder. In save mode a file path opens its parent folder, if
// that exists, with the file name prefilled: "/tmp/out.txt" opens /tmp with "out.txt". Otherwise
// only an existing file is selected, and an error_code keeps the filesystem checks from throwing.
void set_start(GtkFileChooser* chooser, const fs::path& start, GtkFileChooserAction action) {
  std::error_code error;
  if (fs::is_directory(start, error)) {
    gtk_file_chooser_set_current_folder(chooser, start.c_str());
    return;
  }
  if (action == GTK_FILE_CHOOSER_ACTION_SAVE) {
    if (start.has_parent_path() && fs::is_directory(start.parent_path(), error)) {
      gtk_file_chooser_set_current_folder(chooser, start.parent_path().c_str());
    }
    gtk_file_chooser_set_current_name(chooser, platform::path_to_text(start.filename()).c_str());
    return;
  }
  // An existing file: open its folder with the file selected.
  if (fs::exists(start, error))
    gtk_file_chooser_set_filename(chooser, start.c_str());
}

// An empty title passes null so GTK uses its default title. Filters are skipped in folder mode.
void show_chooser(const FileDialogOptions& options, GtkFileChooserAction action,
                  std::function<void(Chosen)> done) {
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(options.title.empty() ? nullptr : options.title.c_str(),
                                  dialog_parent_window(), action, nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  gtk_file_chooser_set_select_multiple(chooser, options.multiple ? TRUE : FALSE);
  gtk_file_chooser_set_create_folders(chooser, options.can_create_directories ? TRUE : FALSE);
  if (action == GTK_FILE_CHOOSER_ACTION_SAVE) {
    // Saving over an existing file asks for confirmation first.
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  }
  if (action != GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER)
    add_filters(chooser, options.filters);
  if (options.default_path) {
    set_start(chooser, *options.default_path, action);
  } else {
    // Without a start, GTK would open on its "Recent" list, where a typed location cannot be
    // chosen: the user's home folder is the better default.
    gtk_file_chooser_set_current_folder(chooser, g_get_home_dir());
  }
  // Freed in on_response.
  auto* call = new ChooserCall{std::move(done)};
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), call);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace

// Considers only visible plain toplevels that are not transient for another window, which skips
// dialogs. The active one wins; otherwise the first in list order is used, or nullptr if there is
// none.
GtkWindow* dialog_parent_window() {
  GtkWindow* first_visible = nullptr;
  GList* windows = gtk_window_list_toplevels();
  GtkWindow* chosen = nullptr;
  for (GList* item = windows; item; item = item->next) {
    GtkWindow* window = GTK_WINDOW(item->data);
    if (!gtk_widget_get_visible(GTK_WIDGET(window)) ||
        gtk_window_get_window_type(window) != GTK_WINDOW_TOPLEVEL ||
        gtk_window_get_transient_for(window) != nullptr) {
      continue;
    }
    if (gtk_window_is_active(window)) {
      chosen = window;
      break;
    }
    if (!first_visible)
      first_visible = window;
  }
  // Frees only the list; the windows are not owned here.
  g_list_free(windows);
  return chosen ? chosen : first_visible;
}

// Options are copied into the lambda because it runs later on the main thread.
std::optional<std::vector<fs::path>> run_file_chooser(EventLoop& loop,
                                                      const FileDialogOptions& options,
                                                      GtkFileChooserAction action) {
  return show_and_wait<Chosen>(
      loop,
      [options, action](std::function<void(Chosen)> done) {
        show_chooser(options, action, std::move(done));
      },
      std::nullopt);
}

}  // namespace zerovo::shell::gtk
