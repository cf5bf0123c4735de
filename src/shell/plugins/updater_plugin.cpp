// The updater plugin: looks for a newer release of the app, downloads and verifies it, and hands
// it to the system's installer. Updates are Debian packages signed with minisign.
//
//   check                 {}                 -> null when there is no newer release, else
//                                               {id, version, currentVersion, date, body,
//                                                target, rawJson}
//   download              {id, channel?}     -> null once the update is downloaded and verified
//   install               {id}               -> {version, restartRequired: true}: installs the
//                                               verified download of that update
//   download_and_install  {id, channel?}     -> as install, after download
//
// While it downloads, the calling page (and only it) receives "updater://download-progress"
// events: {channel, event: "Started", data: {contentLength: bytes or null}}, then
// {channel, event: "Progress", data: {chunkLength}} (the chunk lengths add up to the size), then
// {channel, event: "Finished"} once all bytes arrived; `channel` is the number the page gave.
// After an install the page may restart the app (plugin:process|restart).
//
// Network and installer work runs on the runtime, never on the event loop.

#include <map>
#include <mutex>

#include "shell/channel/arguments.hpp"
#include "shell/channel/command_task.hpp"
#include "shell/channel/event_loop.hpp"
#include "shell/channel/reply.hpp"
#include "shell/channel/runtime.hpp"
#include "shell/channel/window.hpp"
#include "shell/json/json_errors.hpp"
#include "shell/plugins/plugin_arguments.hpp"
#include "shell/plugins/plugins.hpp"
#include "shell/updater/installer.hpp"
#include "shell/updater/package_file.hpp"
#include "shell/updater/update_steps.hpp"
#include "shell/updater/updater_config.hpp"

namespace zerovo::shell {
namespace {

using updater::UpdateRelease;

inline constexpr std::string_view kProgressEvent = "updater://download-progress";
// Progress events carry at least this many bytes, except the last one.
inline constexpr size_t kProgressStep = 64 * 1024;
// Updates found by earlier checks are kept up to this number; the oldest idle one goes first.
inline constexpr size_t kKeptUpdates = 8;

struct PendingUpdate {
  uint64_t id = 0;
  UpdateRelease release;
  std::optional<updater::PackageFile> verified;  // the downloaded, verified package
  bool busy = false;                             // a download or install runs
};

struct UpdaterState {
  updater::UpdaterOptions options;
  updater::UpdaterConfig config;
  SemVer current;
  std::string user_agent;
  std::string app_id;  // names the folder in the user's cache that downloads go to
  std::weak_ptr<EventLoop> loop;
  std::weak_ptr<EventEmitter> events;

  std::mutex mutex;
  std::map<uint64_t, std::shared_ptr<PendingUpdate>> pending;
  uint64_t next_id = 1;

  uint64_t add(UpdateRelease release) {
    std::lock_guard lock(mutex);
    auto update = std::make_shared<PendingUpdate>();
    update->id = next_id++;
    update->release = std::move(release);
    for (auto it = pending.begin(); pending.size() >= kKeptUpdates && it != pending.end();) {
      it = it->second->busy ? std::next(it) : pending.erase(it);
    }
    pending.emplace(update->id, update);
    return update->id;
  }
  // The update, marked busy until `done` is called with it.
  std::expected<std::shared_ptr<PendingUpdate>, std::string> take(uint64_t id) {
    std::lock_guard lock(mutex);
    const auto found = pending.find(id);
    if (found == pending.end())
      return std::unexpected("no update is known under the id " + std::to_string(id) +
                             ": check for updates first");
    if (found->second->busy)
      return std::unexpected("the update " + std::to_string(id) + " is already being worked on");
    found->second->busy = true;
    return found->second;
  }
  void done(PendingUpdate& update) {
    std::lock_guard lock(mutex);
    update.busy = false;
  }
  void forget(uint64_t id) {
    std::lock_guard lock(mutex);
    pending.erase(id);
  }
};

// Sends the progress of one download to the page that asked for it, from the event loop.
class ProgressReporter {
 public:
  ProgressReporter(const UpdaterState& state, std::shared_ptr<Webview> webview, Json channel)
      : loop_(state.loop), events_(state.events), channel_(std::move(channel)) {
    if (webview)
      label_ = webview->label();
  }

  updater::DownloadProgress callbacks() {
    return {.started =
                [this](std::optional<uint64_t> length) {
                  send("Started", Json{{"contentLength", length ? Json(*length) : Json()}});
                },
            .chunk =
                [this](size_t length) {
                  waiting_ += length;
                  if (waiting_ >= kProgressStep)
                    flush();
                },
            .finished =
                [this] {
                  flush();
                  send("Finished", Json());
                }};
  }

 private:
  void flush() {
    if (waiting_ == 0)
      return;
    send("Progress", Json{{"chunkLength", waiting_}});
    waiting_ = 0;
  }
  void send(std::string_view kind, Json data) {
    auto emitter = events_.lock();
    auto loop = loop_.lock();
    if (!emitter || !loop || label_.empty())
      return;
    Json payload = {{"channel", channel_}, {"event", kind}};
    if (!data.is_null())
      payload["data"] = std::move(data);
    (void)hand_to_event_loop(*loop, [emitter, label = label_, payload = std::move(payload)] {
      emitter->emit_to(label, kProgressEvent, payload);
    });
  }

  std::weak_ptr<EventLoop> loop_;
  std::weak_ptr<EventEmitter> events_;
  Json channel_;
  std::string label_;
  size_t waiting_ = 0;
};

Json describe(const UpdaterState& state, uint64_t id, const UpdateRelease& release) {
  return Json{{"id", id},
              {"version", release.version.to_string()},
              {"currentVersion", state.current.to_string()},
              {"date", release.pub_date ? Json(*release.pub_date) : Json()},
              {"body", release.notes ? Json(*release.notes) : Json()},
              {"target", release.target},
              {"rawJson", release.raw}};
}

CommandResult check(UpdaterState& state) {
  auto found = updater::check_for_update(state.config, state.options.target, state.current,
                                         state.user_agent);
  if (!found)
    return std::unexpected(found.error());
  if (!*found)
    return null_reply();
  UpdateRelease release = std::move(**found);
  const uint64_t id = state.add(release);
  return json_reply(describe(state, id, release));
}

// The page's progress channel: a number or a text it chose, or null.
std::expected<Json, std::string> channel_argument(InvokeRequest& request) {
  auto channel = optional_argument(request, "channel");
  if (!channel)
    return std::unexpected(channel.error());
  if (!*channel)
    return Json();
  if (!(*channel)->is_number() && !(*channel)->is_string()) {
    return std::unexpected(invalid_args_text(request.command(), "channel",
                                             invalid_type_text(**channel, "a number or a text")));
  }
  return **channel;
}

// Whatever can be known before a download is checked first: the installer's programs are there
// and the system can ask for authorisation, so that a large download is never made in vain.
std::expected<void, std::string> check_before_download(const updater::UpdaterOptions& options) {
  if (auto ready = updater::check_installer_available(options.installer); !ready)
    return std::unexpected(ready.error());
  if (options.check_authority) {
    if (auto authority = options.check_authority(); !authority)
      return std::unexpected(authority.error());
  }
  return {};
}

std::expected<void, std::string> download(UpdaterState& state, PendingUpdate& update,
                                          InvokeRequest& request, const Json& channel) {
  if (auto ready = check_before_download(state.options); !ready)
    return std::unexpected(ready.error());
  update.verified.reset();
  ProgressReporter reporter(state, request.webview(), channel);
  const updater::DownloadRules rules{
      .user_agent = state.user_agent,
      .running = state.current,
      .installed = {.name = state.options.package_name,
                    .architecture = state.options.package_architecture},
      .folder = state.options.download_root.empty() ? updater::default_download_root(state.app_id)
                                                    : state.options.download_root,
      .speed_window = state.options.download_speed_window};
  auto file = updater::download_verified(update.release, state.config, rules, reporter.callbacks());
  if (!file)
    return std::unexpected(file.error());
  update.verified = std::move(*file);
  return {};
}

CommandResult install(UpdaterState& state, PendingUpdate& update) {
  if (!update.verified) {
    return std::unexpected(
        std::string("the update has not been downloaded and verified: download it first"));
  }
  auto installed = updater::install_package(state.options.installer, update.verified->path());
  if (!installed)
    return std::unexpected(installed.error());
  return json_reply(
      Json{{"version", update.release.version.to_string()}, {"restartRequired", true}});
}

CommandResult run_on_update(UpdaterState& state, std::string_view command, InvokeRequest& request) {
  auto id = id_argument(request, "id");
  if (!id)
    return std::unexpected(id.error());
  Json channel;
  if (command != "install") {
    auto given = channel_argument(request);
    if (!given)
      return std::unexpected(given.error());
    channel = std::move(*given);
  }
  auto update = state.take(*id);
  if (!update)
    return std::unexpected(update.error());
  PendingUpdate& pending = **update;

  CommandResult result = null_reply();
  if (command != "install") {
    if (auto fetched = download(state, pending, request, channel); !fetched)
      result = std::unexpected(fetched.error());
  }
  if (result && command != "download")
    result = install(state, pending);
  state.done(pending);
  if (result && command != "download")
    state.forget(pending.id);  // installed: its bytes are no longer needed
  return result;
}

class UpdaterPlugin : public Plugin {
 public:
  explicit UpdaterPlugin(updater::UpdaterOptions options) { state_->options = std::move(options); }
  std::string_view name() const override { return "updater"; }

  std::expected<void, std::string> initialize(const Json& config, AppHandle app) override {
    Json section = config;
    if (section.is_object()) {
      if (state_->options.endpoint)
        section["endpoints"] = Json::array({*state_->options.endpoint});
      if (state_->options.pubkey)
        section["pubkey"] = *state_->options.pubkey;
    }
    auto read = updater::read_updater_config(section, state_->options.allow_loopback_http);
    if (!read)
      return std::unexpected(read.error());
    state_->config = std::move(*read);
    auto version = parse_semver(app->version);
    if (!version)
      return std::unexpected("the app's version \"" + app->version +
                             "\" is not a semantic version: " + version.error());
    state_->current = *version;
    state_->user_agent = "mirelo-zerovo/" + app->version;
    state_->app_id = app->identifier.empty() ? "com.mirelotavrin.zerovo" : app->identifier;
    state_->loop = app->event_loop;
    state_->events = app->events;
    return {};
  }

  bool handle(std::string_view command, InvokeRequest& request) override {
    if (command != "check" && command != "download" && command != "install" &&
        command != "download_and_install") {
      return false;
    }
    Runtime& runtime = *request.app()->runtime;
    spawn_command_task(runtime, std::move(request),
                       [state = state_, name = std::string(command)](InvokeRequest& taken) {
                         command_reply(taken, name == "check" ? check(*state)
                                                              : run_on_update(*state, name, taken));
                       });
    return true;
  }

 private:
  std::shared_ptr<UpdaterState> state_ = std::make_shared<UpdaterState>();
};

}  // namespace

std::unique_ptr<Plugin> make_updater_plugin(updater::UpdaterOptions options) {
  return std::make_unique<UpdaterPlugin>(std::move(options));
}

std::unique_ptr<Plugin> updater_plugin_init() {
  return make_updater_plugin(updater::updater_options_for_this_build());
}

}  // namespace zerovo::shell
