#include "shell/gtk/webview_downloads.hpp"

namespace zerovo::shell::gtk {
namespace {

// Claims the choice of destination, so that WebKit's own choice (a file in the Downloads
// folder) never runs.
gboolean on_decide_destination(WebKitDownload* download, gchar*, gpointer) {
  webkit_download_cancel(download);
  return TRUE;
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(&on_decide_destination), nullptr);
  webkit_download_cancel(download);
}

}  // namespace

void refuse_webview_downloads(WebKitWebContext* context) {
  g_signal_connect(context, "download-started", G_CALLBACK(&on_download_started), nullptr);
}

}  // namespace zerovo::shell::gtk
