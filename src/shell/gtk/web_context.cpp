#include "shell/gtk/web_context.hpp"

#include <cstdio>

#include "platform/paths.hpp"
#include "shell/gtk/webview_downloads.hpp"
#include "shell/store/settings_store.hpp"
#include "shell/store/webview_data.hpp"

namespace zerovo::shell::gtk {
namespace {

constexpr const char* kCookieFile = "cookies.sqlite";

void move_earlier_data(const WebContextNames& names, const WebviewFolders& folders) {
  auto old_folder = application_data_folder(names.identifier);
  if (!old_folder)
    return;
  auto moved = move_webview_data(*old_folder, folders.data);
  if (!moved) {
    std::fprintf(stderr, "%s could not move the webview's data from %s to %s, left as it was: %s\n",
                 names.product_name.c_str(), platform::path_to_text(*old_folder).c_str(),
                 platform::path_to_text(folders.data).c_str(), moved.error().c_str());
  }
}

}  // namespace

WebKitWebContext* make_web_context(const WebContextNames& names) {
  auto folders = webview_folders(names.identifier);
  WebKitWebsiteDataManager* data = nullptr;
  if (folders) {
    move_earlier_data(names, *folders);
    data = webkit_website_data_manager_new("base-data-directory", folders->data.c_str(),
                                           "base-cache-directory", folders->cache.c_str(), nullptr);
    // Cookies are kept with the rest of the site data (WebKitGTK holds them in memory unless
    // told otherwise), so that a user signed in to the service is still signed in after a
    // restart or an update.
    const std::string cookies = platform::path_to_text(folders->data / kCookieFile);
    webkit_cookie_manager_set_persistent_storage(
        webkit_website_data_manager_get_cookie_manager(data), cookies.c_str(),
        WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  } else {
    std::fprintf(stderr, "%s keeps no website data for this run: %s\n", names.product_name.c_str(),
                 folders.error().c_str());
    data = webkit_website_data_manager_new_ephemeral();
  }
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  refuse_webview_downloads(context);
  return context;
}

}  // namespace zerovo::shell::gtk
