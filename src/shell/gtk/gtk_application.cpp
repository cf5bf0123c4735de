#include "shell/gtk/gtk_application.hpp"

#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "shell/acl/page_origins.hpp"
#include "shell/channel/call_key.hpp"
#include "shell/channel/runtime.hpp"
#include "shell/core/command_router.hpp"
#include "shell/core/event_listeners.hpp"
#include "shell/core/window_directory.hpp"
#include "shell/gtk/automation.hpp"
#include "shell/gtk/context_menu.hpp"
#include "shell/gtk/core_commands.hpp"
#include "shell/gtk/gtk_event_loop.hpp"
#include "shell/gtk/gtk_window.hpp"
#include "shell/gtk/helper_wait.hpp"
#include "shell/gtk/ipc_channel.hpp"
#include "shell/gtk/local_scheme.hpp"
#include "shell/gtk/navigation.hpp"
#include "shell/gtk/resize_edges.hpp"
#include "shell/gtk/script_dialogs.hpp"
#include "shell/gtk/single_instance.hpp"
#include "shell/gtk/store_recovery_notice.hpp"
#include "shell/gtk/test_page_api.hpp"
#include "shell/gtk/test_tls_trust.hpp"
#include "shell/gtk/web_context.hpp"
#include "shell/store/settings_store.hpp"

namespace zerovo::shell::gtk {
namespace {

constexpr size_t kWorkerThreads = 8;

// How long the end of the program waits for WebKit's helper processes to write the site data
// they hold and end; one that takes longer is cut short with the program.
constexpr auto kWebviewSessionEndLimit = std::chrono::seconds(3);

// The script world of the command channel's half of the page API (src/shell/page_api/channel.js):
// its globals are its own, and no page script can reach them.
constexpr const char* kChannelWorld = "zerovo";

// A user script of the page API: run in every frame at the start of its document, where the
// allow list's patterns match the frame's URL (the scripts then check the frame's origin
// themselves); in the channel's world when `world` is given, else in the page's.
WebKitUserScript* page_api_user_script(const std::string& text, const char* world,
                                       const std::vector<std::string>& allow_list) {
  std::vector<const char*> patterns;
  for (const std::string& pattern : allow_list)
    patterns.push_back(pattern.c_str());
  patterns.push_back(nullptr);
  const char* const* allowed = allow_list.empty() ? nullptr : patterns.data();
  if (world != nullptr) {
    return webkit_user_script_new_for_world(text.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world,
                                            allowed, nullptr);
  }
  return webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allowed, nullptr);
}

// The pages' background (#070707, the top of their dark gradient): the window and the webview
// show it until the first page has painted, so a start never flashes a light window.
constexpr GdkRGBA kPageBackground{7.0 / 255, 7.0 / 255, 7.0 / 255, 1.0};

// The whole state of the running application. It lives until the process ends.
class GtkShell final : public ShellWindows, public PageEvents {
 public:
  GtkShell(ShellBuilder builder, AppDescription context, std::unique_ptr<PrimaryInstance> instance)
      : context_(std::move(context)),
        instance_(std::move(instance)),
        setup_hook_(builder.setup_hook()),
        plugins_(builder.take_plugins()),
        router_(context_.authority, builder.command_handler()) {}

  std::expected<void, std::string> build();
  [[noreturn]] void run();
  void end_webview_session();

  // ShellWindows
  std::shared_ptr<GtkShellWindow> window(std::string_view label) const override {
    for (const auto& webview : webviews_) {
      if (webview->shell_window()->label() == label)
        return webview->shell_window();
    }
    return nullptr;
  }
  std::vector<std::shared_ptr<GtkShellWebview>> webviews() const override { return webviews_; }

  // PageEvents
  void emit(std::string_view event, const Json& payload) override {
    deliver_event(std::nullopt, event, payload);
  }
  void emit_to(std::string_view webview, std::string_view event, const Json& payload) override {
    deliver_event(std::string(webview), event, payload);
  }

  // The automation session may ask for the view before the loop-ready callback ran.
  WebKitWebView* automation_view() {
    ensure_windows();
    return webviews_.empty() ? nullptr : webviews_.front()->native();
  }

 private:
  void create_windows();
  void ensure_windows() {
    if (windows_created_)
      return;
    windows_created_ = true;
    create_windows();
  }
  void create_window(const WindowConfig& config);
  void window_gone(GtkShellWindow* window);
  void deliver_event(std::optional<std::string> target, std::string_view event,
                     const Json& payload);
  std::shared_ptr<GtkShellWebview> find_webview(WebKitWebView* view) const {
    for (const auto& webview : webviews_) {
      if (webview->native() == view)
        return webview;
    }
    return nullptr;
  }

  static gboolean on_loop_ready(gpointer self);
  struct WindowOwner {
    GtkShell* shell;
    GtkShellWindow* window;
  };
  static void on_window_destroyed(GtkWidget*, gpointer data) {
    auto* owner = static_cast<WindowOwner*>(data);
    owner->shell->window_gone(owner->window);
    delete owner;
  }

  AppDescription context_;
  std::unique_ptr<PrimaryInstance> instance_;
  SetupHook setup_hook_;
  std::vector<std::unique_ptr<Plugin>> plugins_;
  std::vector<std::unique_ptr<Plugin>> core_plugins_;
  CommandRouter router_;
  EventListeners listeners_;
  NavigationRules navigation_rules_;
  std::shared_ptr<GtkEventLoop> loop_;
  std::shared_ptr<LabelledWindowDirectory> directory_;
  std::shared_ptr<App> app_;
  std::unique_ptr<LocalPages> pages_;
  std::unique_ptr<IpcChannel> ipc_;
  WebKitWebContext* web_context_ = nullptr;
  std::vector<std::shared_ptr<GtkShellWebview>> webviews_;
  std::vector<std::string> page_scripts_;  // of the page's world: the page API's, then the plugins'
  size_t page_api_script_count_ = 0;       // the page API's scripts among them
  std::string channel_script_;             // the page API's half in the channel's world
  std::vector<std::string> page_api_allow_list_;
  std::string call_key_;  // this run's key of the page API's calls (call_key.hpp)
  bool automation_ = false;
  bool windows_created_ = false;
  bool session_ended_ = false;
};

std::expected<void, std::string> GtkShell::build() {
  const AppConfig& config = context_.config;
  g_set_prgname(config.identifier.c_str());
  g_set_application_name(config.product_name.c_str());
  // The pages are dark: the program's own dialogs take the dark variant of the GTK theme.
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);

  loop_ = std::make_shared<GtkEventLoop>();
  directory_ = std::make_shared<LabelledWindowDirectory>();
  app_ = std::make_shared<App>();
  app_->identifier = config.identifier;
  app_->version = context_.package_info.version.to_string();
  const std::string identifier = config.identifier;
  app_->stores = std::make_shared<SettingsStoreFacility>(
      [identifier] { return application_data_folder(identifier); });
  app_->runtime = std::make_shared<Runtime>(kWorkerThreads);
  app_->event_loop = loop_;
  // The shell outlives every holder of these handles: the process ends inside its loop.
  app_->events =
      std::shared_ptr<EventEmitter>(static_cast<PageEvents*>(this), [](EventEmitter*) {});
  app_->windows = directory_;
  app_->authority = &context_.authority;
  app_->stores->set_recovery_hook([loop = loop_, shell = this](const StoreRecovery& recovery) {
    (void)hand_to_event_loop(*loop, [shell, recovery] {
      show_store_recovery_notice(
          shell->webviews_.empty() ? nullptr : shell->webviews_.front()->shell_window()->native(),
          shell->context_.config.product_name, recovery);
    });
  });

  app_->before_restart = [this] { instance_->release_before_exec(); };
  app_->end_webview_session = [this] { end_webview_session(); };
  // A later start of the program shows this one's window instead.
  instance_->on_activate([this](const std::string& startup_id) {
    if (!webviews_.empty())
      webviews_.front()->shell_window()->present(startup_id);
  });

  navigation_rules_.allowed_origins = config.navigation_origins;
#ifdef ZEROVO_TEST_BUILD
  // The end-to-end tests load pages of a loopback server as foreign origins.
  navigation_rules_.allow_loopback = true;
#endif

  // The core services: the local scheme with the command channel, and the core commands. The
  // web context keeps WebKit's data apart from the store's folder and saves no download.
  web_context_ = make_web_context({config.identifier, config.product_name});
  pages_ = std::make_unique<LocalPages>(*context_.assets, config.content_security_policy);
  call_key_ = call_key_for_tests().value_or(make_call_key());
  ipc_ = std::make_unique<IpcChannel>(router_, app_, call_key_,
                                      [this](WebKitWebView* view) { return find_webview(view); });
  register_zerovo_scheme(web_context_, *pages_, *ipc_);
  if (auto trusted = trust_test_certificate(web_context_); !trusted) {
    return std::unexpected(trusted.error());
  }
  core_plugins_.push_back(core_app_plugin(config));
  core_plugins_.push_back(core_event_plugin(listeners_, *this));
  core_plugins_.push_back(core_window_plugin(*this));
  core_plugins_.push_back(core_webview_plugin(*this));
  for (const char* name : {"image", "menu", "path", "resources", "tray"}) {
    core_plugins_.push_back(core_unserved_plugin(name));
  }
  for (auto& plugin : core_plugins_)
    router_.add_plugin(*plugin);
  automation_ = enable_automation_if_requested(web_context_, this, [](void* shell) {
    return static_cast<GtkShell*>(shell)->automation_view();
  });

  // The plugins, in registration order, each with its section of the configuration.
  for (auto& plugin : plugins_) {
    const std::string name(plugin->name());
    auto section = config.plugins.find(name);
    const Json plugin_config = section == config.plugins.end() ? Json(nullptr) : section->second;
    if (auto started = plugin->initialize(plugin_config, app_); !started) {
      return std::unexpected("plugin " + name + " refused to start: " + started.error());
    }
    router_.add_plugin(*plugin);
  }

  if (config.with_global_page_api && !page_api_withheld_for_tests()) {
    const PageOrigins origins = page_origins(context_.authority);
    const std::string origins_json = page_origins_json(origins);
    page_api_allow_list_ = page_origins_allow_list(origins);
    channel_script_ = with_call_key(
        with_placeholder(context_.page_api_channel_script, kPageOriginsPlaceholder, origins_json),
        call_key_);
    for (std::string_view script : context_.page_api_scripts)
      page_scripts_.push_back(with_placeholder(script, kPageOriginsPlaceholder, origins_json));
    page_api_script_count_ = page_scripts_.size();
  }
  for (const auto& plugin : plugins_) {
    if (!plugin->page_script().empty())
      page_scripts_.emplace_back(plugin->page_script());
  }
  return {};
}

void GtkShell::create_windows() {
  for (const WindowConfig& config : context_.config.windows) {
    if (config.create)
      create_window(config);
  }
}

void GtkShell::create_window(const WindowConfig& config) {
  auto window = std::make_shared<GtkShellWindow>(config);
  if (context_.default_window_icon) {
    const auto& icon = *context_.default_window_icon;
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(
        icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
        static_cast<int>(icon.height), static_cast<int>(icon.width * 4), nullptr, nullptr);
    gtk_window_set_icon(window->native(), pixbuf);
    g_object_unref(pixbuf);
  }

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  if (!channel_script_.empty()) {
    WebKitUserScript* script =
        page_api_user_script(channel_script_, kChannelWorld, page_api_allow_list_);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  }
  const std::vector<std::string> every_frame;  // the plugins' own scripts
  for (size_t i = 0; i < page_scripts_.size(); ++i) {
    WebKitUserScript* script = page_api_user_script(
        page_scripts_[i], nullptr, i < page_api_script_count_ ? page_api_allow_list_ : every_frame);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  }
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_,
                                            "user-content-manager", content,
                                            "is-controlled-by-automation", automation_, nullptr));
  g_object_unref(content);
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_developer_extras(settings, config.devtools.value_or(false));
  webkit_web_view_set_background_color(view, &kPageBackground);
  window->set_background(kPageBackground);
  connect_script_dialogs(view, context_.config.product_name);
  connect_context_menu(view);
  connect_resize_edges(window->native(), view);

  auto webview = std::make_shared<GtkShellWebview>(config.label, window, view);
  webviews_.push_back(webview);
  directory_->add(window, {config.label});
  window->attach_webview(view);
  connect_navigation_policy(view, navigation_rules_);
  if (!channel_script_.empty())
    connect_call_messages(*ipc_, view, kChannelWorld);

  struct Link {
    GtkShell* shell;
    GtkShellWindow* window;
    std::string label;
  };
  auto* link = new Link{this, window.get(), config.label};
  g_signal_connect_data(
      view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        auto* self = static_cast<Link*>(data);
        if (event == WEBKIT_LOAD_COMMITTED)
          self->shell->listeners_.forget_webview(self->label);
      }),
      link, [](gpointer data, GClosure*) { delete static_cast<Link*>(data); },
      static_cast<GConnectFlags>(0));
  // A page (or the automation session) that closes its view closes the window.
  g_signal_connect(view, "close", G_CALLBACK(+[](WebKitWebView* closing, gpointer) {
                     GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(closing));
                     if (GTK_IS_WINDOW(top))
                       gtk_widget_destroy(top);
                   }),
                   nullptr);
  auto* owner = new WindowOwner{this, window.get()};
  g_signal_connect(window->native(), "destroy", G_CALLBACK(&GtkShell::on_window_destroyed), owner);

  const std::string& url = config.url;
  const std::string start = url.find("://") != std::string::npos
                                ? url
                                : std::string(kSchemeName) + "://localhost/" +
                                      (url.starts_with('/') ? url.substr(1) : url);
  // Shown before the load: starting the load spawns the web process and blocks this thread
  // for a large part of a second, and the window, dark from its first frame, is on screen
  // meanwhile instead of after it.
  if (config.visible)
    window->show();
  webkit_web_view_load_uri(view, start.c_str());
}

void GtkShell::window_gone(GtkShellWindow* window) {
  directory_->remove(*window);
  std::erase_if(webviews_,
                [&](const auto& webview) { return webview->shell_window().get() == window; });
  if (webviews_.empty() && gtk_main_level() > 0)
    gtk_main_quit();
}

// WebKit's network process writes some of the site data pages keep a moment after their calls
// return (local storage waits for a batch), and writes the rest as its session ends; ended by a
// signal it would lose it. So the windows go out of sight first, the views close and the context
// is let go of, which ends WebKit's session: the web processes end, and the network process,
// used by no context any more, writes what it holds and ends. The wait for that is bounded, so
// a hung helper cannot keep the program from ending.
void GtkShell::end_webview_session() {
  if (session_ended_)
    return;
  session_ended_ = true;
  std::vector<GtkWidget*> windows;
  for (const auto& webview : webviews_) {
    windows.push_back(GTK_WIDGET(webview->shell_window()->native()));
    gtk_widget_hide(windows.back());
  }
  if (GdkDisplay* display = gdk_display_get_default())
    gdk_display_flush(display);
  for (GtkWidget* window : windows)
    gtk_widget_destroy(window);
  g_clear_object(&web_context_);
  if (!wait_for_webview_helpers_to_end(kWebviewSessionEndLimit)) {
    std::fprintf(stderr, "%s: the webview's helper processes did not end within %lld s\n",
                 context_.config.product_name.c_str(),
                 static_cast<long long>(kWebviewSessionEndLimit.count()));
  }
}

void GtkShell::deliver_event(std::optional<std::string> target, std::string_view event,
                             const Json& payload) {
  auto deliver = [this, target = std::move(target), event = std::string(event), payload] {
    const std::string script = event_dispatch_script(event, payload);
    for (const std::string& label : listeners_.listening_webviews(event)) {
      if (target && *target != label)
        continue;
      for (const auto& webview : webviews_) {
        if (webview->label() != label)
          continue;
        webkit_web_view_evaluate_javascript(webview->native(), script.c_str(),
                                            static_cast<gssize>(script.size()), nullptr, nullptr,
                                            nullptr, nullptr, nullptr);
      }
    }
  };
  (void)hand_to_event_loop(*loop_, std::move(deliver));
}

gboolean GtkShell::on_loop_ready(gpointer data) {
  auto* shell = static_cast<GtkShell*>(data);
  shell->ensure_windows();
  if (shell->setup_hook_ != nullptr) {
    if (auto done = shell->setup_hook_(*shell->app_); !done) {
      std::fprintf(stderr, "the window setup failed: %s\n", done.error().c_str());
    }
  }
  GtkWindow* parent =
      shell->webviews_.empty() ? nullptr : shell->webviews_.front()->shell_window()->native();
  for (const StoreRecovery& recovery : shell->app_->stores->recoveries()) {
    show_store_recovery_notice(parent, shell->context_.config.product_name, recovery);
  }
  return G_SOURCE_REMOVE;
}

void GtkShell::run() {
  g_idle_add(&GtkShell::on_loop_ready, this);
  gtk_main();
  loop_->close();
  end_webview_session();
  std::fflush(stdout);
  std::fflush(stderr);
  // The loop ends when the window closes: status 0, once WebKit has written the site data. (An
  // exit request of a page ends the process in the process plugin with its own code, after the
  // same end of the webview's session.) Tasks may still be running or blocked (a dialog, a
  // file): the process ends here without waiting for them.
  _exit(0);
}

// WebKit's helper processes open the display named in their environment, which they inherit
// from this process; the display GTK opened may have been named by --display instead. Runs
// before the web context starts any helper.
void pass_display_to_helper_processes() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr)
    return;
  const char* name = gdk_display_get_name(display);
  if (name == nullptr || *name == '\0')
    return;
#ifdef GDK_WINDOWING_X11
  if (GDK_IS_X11_DISPLAY(display))
    g_setenv("DISPLAY", name, TRUE);
#endif
#ifdef GDK_WINDOWING_WAYLAND
  if (GDK_IS_WAYLAND_DISPLAY(display))
    g_setenv("WAYLAND_DISPLAY", name, TRUE);
#endif
}

}  // namespace

std::expected<void, std::string> build_and_run(ShellBuilder builder, AppDescription context) {
  // One program per session: a later start hands over to the first and ends here, before it
  // needs a display.
  auto claim = claim_single_instance({context.config.identifier, context.config.product_name},
                                     instance_lock_file(context.config.identifier));
  if (auto* later = std::get_if<LaterStart>(&claim)) {
    std::fputs(later->message.c_str(), stderr);
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(later->status);
  }
  if (!gtk_init_check(nullptr, nullptr)) {
    return std::unexpected(std::string("failed to initialize GTK: no display could be opened"));
  }
  pass_display_to_helper_processes();
  // Never released: the process ends inside the loop.
  auto* shell = new GtkShell(std::move(builder), std::move(context),
                             std::move(std::get<std::unique_ptr<PrimaryInstance>>(claim)));
  if (auto built = shell->build(); !built)
    return std::unexpected(built.error());
  shell->run();
}

}  // namespace zerovo::shell::gtk
