// The user's own programs through GIO: links open in the default program for
// their scheme (or in a named installed program that handles it), items are
// shown by the file manager through its org.freedesktop.FileManager1 interface,
// or else their folder is opened.
//
// In a test build, ZEROVO_TEST_OPENER_LOG names a file that records every
// request (one JSON object a line) instead of starting any program: end-to-end
// tests must not open a browser.

#include "shell/gtk/opener_gio.hpp"

#include <gio/gio.h>

#include <cctype>
#include <fstream>
#include <mutex>

#include "platform/known_folders.hpp"
#include "platform/paths.hpp"
#include "shell/gtk/gerror_text.hpp"
#include "shell/gtk/gobject_ptr.hpp"
#include "shell/json/json_text.hpp"
#include "shell/plugins/plugins.hpp"

namespace zerovo::shell::gtk {
namespace {

namespace fs = std::filesystem;

std::string lowercase(std::string text) {
  for (char& c : text)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Whether the installed program is the one the page named: by its desktop id
// (with or without ".desktop"), its executable's name, or its display name, in
// any case.
bool names_program(GAppInfo* info, const std::string& wanted) {
  const std::string name = lowercase(wanted);
  std::string id = g_app_info_get_id(info) ? g_app_info_get_id(info) : "";
  id = lowercase(id);
  if (id == name || id == name + ".desktop")
    return true;
  if (const char* executable = g_app_info_get_executable(info)) {
    if (lowercase(fs::path(executable).filename().string()) == name)
      return true;
  }
  const char* display = g_app_info_get_display_name(info);
  return display && lowercase(display) == name;
}

std::expected<void, std::string> launch_with(const std::string& url, const std::string& program) {
  const std::string scheme = url.substr(0, url.find(':'));
  const std::string type = "x-scheme-handler/" + scheme;
  GList* programs = g_app_info_get_all_for_type(type.c_str());
  GObjectPtr<GAppInfo> match;
  for (GList* item = programs; item; item = item->next) {
    if (names_program(G_APP_INFO(item->data), program)) {
      match = ref_gobject(G_APP_INFO(item->data));
      break;
    }
  }
  g_list_free_full(programs, g_object_unref);
  if (!match) {
    return std::unexpected("no installed program named " + program + " opens " + scheme +
                           ": links");
  }
  GList uris{};
  uris.data = const_cast<char*>(url.c_str());
  GError* error = nullptr;
  if (!g_app_info_launch_uris(match.get(), &uris, nullptr, &error))
    return std::unexpected(take_error_text(error));
  return {};
}

std::expected<void, std::string> open_with_default(const std::string& uri) {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
    return std::unexpected(take_error_text(error));
  }
  return {};
}

std::string file_uri(const fs::path& path) {
  const auto file = adopt_gobject(g_file_new_for_path(path.c_str()));
  const GCharPtr uri(g_file_get_uri(file.get()));
  return uri.get();
}

bool show_in_file_manager(const fs::path& item) {
  GError* error = nullptr;
  const auto bus = adopt_gobject(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
  if (!bus) {
    g_clear_error(&error);
    return false;
  }
  GVariantBuilder uris;
  g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
  g_variant_builder_add(&uris, "s", file_uri(item).c_str());
  GVariant* result = g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
      "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(ass)", &uris, ""), nullptr,
      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  if (!result) {
    g_clear_error(&error);
    return false;
  }
  g_variant_unref(result);
  return true;
}

class GioOpener : public SystemOpener {
 public:
  std::expected<void, std::string> open_url(const std::string& url,
                                            const std::optional<std::string>& with) override {
    if (with)
      return launch_with(url, *with);
    return open_with_default(url);
  }

  std::expected<void, std::string> reveal_item(const fs::path& item) override {
    if (show_in_file_manager(item))
      return {};
    std::error_code error;
    const fs::path folder = fs::is_directory(item, error) ? item : item.parent_path();
    return open_with_default(file_uri(folder));
  }
};

#if defined(ZEROVO_TEST_BUILD)
class RecordingFileOpener : public SystemOpener {
 public:
  explicit RecordingFileOpener(fs::path file) : file_(std::move(file)) {}
  std::expected<void, std::string> open_url(const std::string& url,
                                            const std::optional<std::string>& with) override {
    record({{"open_url", url}, {"with", with ? Json(*with) : Json()}});
    return {};
  }
  std::expected<void, std::string> reveal_item(const fs::path& item) override {
    record({{"reveal_item", platform::path_to_text(item)}});
    return {};
  }

 private:
  void record(const Json& line) {
    std::lock_guard lock(mutex_);
    std::ofstream out(file_, std::ios::app | std::ios::binary);
    out << to_compact_json(line) << '\n';
  }
  fs::path file_;
  std::mutex mutex_;
};
#endif

}  // namespace

std::shared_ptr<SystemOpener> make_desktop_opener() {
#if defined(ZEROVO_TEST_BUILD)
  if (auto log = platform::env_read_var("ZEROVO_TEST_OPENER_LOG"); log && !log->empty()) {
    return std::make_shared<RecordingFileOpener>(platform::path_from_text(*log));
  }
#endif
  return std::make_shared<GioOpener>();
}

}  // namespace zerovo::shell::gtk

namespace zerovo::shell {

std::unique_ptr<Plugin> opener_plugin_init() {
  return make_opener_plugin(gtk::make_desktop_opener(), OpenerScope::default_urls());
}

}  // namespace zerovo::shell
