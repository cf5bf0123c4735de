// The settings-store plugin: the page commands over the settings-store facility, and the
// "store://change" event that announces every change of any store document to the pages.
//
// A page opens a store file by name and then works on it through the resource id it got:
//   load       {path, defaults?: {key: value, ...}}  -> rid (keys missing from the file get
//                                                       the defaults; the same path, same rid)
//   get_store  {path}                 -> rid, or null when no page loaded that path in this run
//   set        {rid, key, value}      -> null
//   get        {rid, key}             -> the value, or null when the key is absent
//   has        {rid, key}             -> boolean
//   delete     {rid, key}             -> boolean: whether the key was there
//   clear      {rid}                  -> null: removes every key
//   reset      {rid}                  -> null: back to the defaults given at load (or empty)
//   keys       {rid}                  -> [key, ...] in key order
//   values     {rid}                  -> [value, ...] in key order
//   entries    {rid}                  -> [[key, value], ...] in key order
//   length     {rid}                  -> number of keys
//   reload     {rid}                  -> null: the values of the file replace those in memory
//   save       {rid}                  -> null: writes the document to its file
// Event "store://change": {path, resourceId (or null), key, value (null when removed), exists}.
//
// Pages of a remote origin may call these commands, so a store name must stay inside the
// application-data folder: the facility refuses absolute names and "..". Names of the webview's own
// data (webview_data.hpp) are refused too.

#include <atomic>
#include <map>
#include <mutex>

#include "shell/channel/arguments.hpp"
#include "shell/channel/command_task.hpp"
#include "shell/channel/event_loop.hpp"
#include "shell/channel/reply.hpp"
#include "shell/channel/runtime.hpp"
#include "shell/json/json_errors.hpp"
#include "shell/plugins/plugin_arguments.hpp"
#include "shell/plugins/plugins.hpp"
#include "shell/store/settings_store.hpp"
#include "shell/store/webview_data.hpp"

namespace zerovo::shell {
namespace {

namespace fs = std::filesystem;

inline constexpr std::string_view kChangeEvent = "store://change";

struct StoreResource {
  uint64_t rid = 0;
  std::shared_ptr<SettingsDocument> document;
  Json defaults = Json::object();
};

// The store documents that pages have loaded, by resource id.
class StoreResources {
 public:
  std::shared_ptr<StoreResource> add(std::shared_ptr<SettingsDocument> document, Json defaults) {
    std::lock_guard lock(mutex_);
    for (const auto& [rid, resource] : by_rid_) {
      if (resource->document == document)
        return resource;
    }
    auto resource = std::make_shared<StoreResource>();
    resource->rid = next_rid_++;
    resource->document = std::move(document);
    resource->defaults = std::move(defaults);
    by_rid_.emplace(resource->rid, resource);
    return resource;
  }
  std::shared_ptr<StoreResource> find(uint64_t rid) const {
    std::lock_guard lock(mutex_);
    const auto found = by_rid_.find(rid);
    return found == by_rid_.end() ? nullptr : found->second;
  }
  std::optional<uint64_t> rid_of(const SettingsDocument* document) const {
    std::lock_guard lock(mutex_);
    for (const auto& [rid, resource] : by_rid_) {
      if (resource->document.get() == document)
        return rid;
    }
    return std::nullopt;
  }

 private:
  mutable std::mutex mutex_;
  std::map<uint64_t, std::shared_ptr<StoreResource>> by_rid_;
  uint64_t next_rid_ = 1;
};

struct StoreState {
  std::weak_ptr<SettingsStoreFacility> stores;
  std::optional<fs::path> data_folder;
  StoreResources resources;

  // The name a page uses for the document's file.
  std::string page_path(const SettingsDocument& document) const {
    if (data_folder) {
      const fs::path relative = document.file().lexically_relative(*data_folder);
      if (!relative.empty() && *relative.begin() != "..")
        return relative.generic_string();
    }
    return document.file().filename().string();
  }
};

std::expected<std::shared_ptr<StoreResource>, std::string> resource_argument(
    StoreState& state, InvokeRequest& request) {
  auto rid = id_argument(request, "rid");
  if (!rid)
    return std::unexpected(rid.error());
  auto resource = state.resources.find(*rid);
  if (!resource) {
    return std::unexpected("no store is loaded under the resource id " + std::to_string(*rid));
  }
  return resource;
}

std::expected<std::shared_ptr<SettingsDocument>, std::string> open_store(StoreState& state,
                                                                         InvokeRequest& request) {
  auto path = argument_text(request, "path");
  if (!path)
    return std::unexpected(path.error());
  // Earlier versions let WebKit keep its data in the store's folder, and what a failed move or
  // an earlier version started again leaves there is still a user's signed-in session.
  if (names_webview_data(*path))
    return std::unexpected(std::string(kStoreWebviewDataText));
  auto stores = state.stores.lock();
  if (!stores)
    return std::unexpected(std::string("the settings store is not available"));
  return stores->open(*path);
}

CommandResult load(StoreState& state, InvokeRequest& request) {
  auto defaults = optional_argument(request, "defaults");
  if (!defaults)
    return std::unexpected(defaults.error());
  if (*defaults && !(*defaults)->is_object()) {
    return std::unexpected(
        invalid_args_text(request.command(), "defaults", invalid_type_text(**defaults, "a map")));
  }
  auto document = open_store(state, request);
  if (!document)
    return std::unexpected(document.error());
  Json given = *defaults ? **defaults : Json::object();
  for (const auto& [key, value] : given.items()) {
    if (!(*document)->has(key))
      (*document)->set(key, value);
  }
  auto resource = state.resources.add(std::move(*document), std::move(given));
  return json_reply(Json(resource->rid));
}

CommandResult get_store(StoreState& state, InvokeRequest& request) {
  auto document = open_store(state, request);
  if (!document)
    return std::unexpected(document.error());
  const std::optional<uint64_t> rid = state.resources.rid_of(document->get());
  return rid ? json_reply(Json(*rid)) : null_reply();
}

CommandResult with_key(InvokeRequest& request, const std::shared_ptr<StoreResource>& resource,
                       std::string_view command) {
  auto key = argument_text(request, "key");
  if (!key)
    return std::unexpected(key.error());
  SettingsDocument& document = *resource->document;
  if (command == "set") {
    auto value = argument_value(request, "value");
    if (!value)
      return std::unexpected(value.error());
    document.set(*key, **value);
    return null_reply();
  }
  if (command == "get")
    return json_reply(document.get(*key).value_or(Json()));
  if (command == "has")
    return json_reply(Json(document.has(*key)));
  return json_reply(Json(document.erase(*key)));  // delete
}

CommandResult on_document(const std::shared_ptr<StoreResource>& resource,
                          std::string_view command) {
  SettingsDocument& document = *resource->document;
  if (command == "clear") {
    document.clear();
    return null_reply();
  }
  if (command == "reset") {
    auto update = document.lock_for_update();
    document.clear();
    for (const auto& [key, value] : resource->defaults.items())
      document.set(key, value);
    return null_reply();
  }
  if (command == "keys")
    return json_reply(Json(document.keys()));
  if (command == "values")
    return json_reply(Json(document.values()));
  if (command == "entries") {
    Json list = Json::array();
    for (auto& [key, value] : document.entries())
      list.push_back(Json::array({key, value}));
    return json_reply(list);
  }
  if (command == "length")
    return json_reply(Json(document.length()));
  auto done = command == "reload" ? document.reload() : document.save();
  if (!done)
    return std::unexpected(done.error());
  return null_reply();
}

constexpr std::string_view kKeyCommands[] = {"set", "get", "has", "delete"};
constexpr std::string_view kDocumentCommands[] = {"clear",   "reset",  "keys",   "values",
                                                  "entries", "length", "reload", "save"};

template <size_t N>
bool one_of(std::string_view command, const std::string_view (&names)[N]) {
  for (std::string_view name : names) {
    if (name == command)
      return true;
  }
  return false;
}

CommandResult run_command(StoreState& state, std::string_view command, InvokeRequest& request) {
  if (command == "load")
    return load(state, request);
  if (command == "get_store")
    return get_store(state, request);
  auto resource = resource_argument(state, request);
  if (!resource)
    return std::unexpected(resource.error());
  if (one_of(command, kKeyCommands))
    return with_key(request, *resource, command);
  return on_document(*resource, command);
}

class StorePlugin : public Plugin {
 public:
  std::string_view name() const override { return "store"; }

  std::expected<void, std::string> initialize(const Json&, AppHandle app) override {
    state_->stores = app->stores;
    if (auto folder = application_data_folder(app->identifier))
      state_->data_folder = *folder;
    if (!app->stores)
      return {};
    std::weak_ptr<EventLoop> loop = app->event_loop;
    std::weak_ptr<EventEmitter> events = app->events;
    std::weak_ptr<StoreState> state = state_;
    app->stores->set_change_hook([loop, events, state](const SettingsDocument& document,
                                                       const std::string& key,
                                                       const std::optional<Json>& value) {
      auto current = state.lock();
      if (!current)
        return;
      const std::optional<uint64_t> rid = current->resources.rid_of(&document);
      Json payload = {{"path", current->page_path(document)},
                      {"resourceId", rid ? Json(*rid) : Json()},
                      {"key", key},
                      {"value", value.value_or(Json())},
                      {"exists", value.has_value()}};
      announce(loop, events, std::move(payload));
    });
    return {};
  }

  bool handle(std::string_view command, InvokeRequest& request) override {
    if (command != "load" && command != "get_store" && !one_of(command, kKeyCommands) &&
        !one_of(command, kDocumentCommands)) {
      return false;
    }
    // File work (load, reload, save) may block: every command runs as a task.
    Runtime& runtime = *request.app()->runtime;
    spawn_command_task(runtime, std::move(request),
                       [state = state_, name = std::string(command)](InvokeRequest& taken) {
                         command_reply(taken, run_command(*state, name, taken));
                       });
    return true;
  }

 private:
  // Events reach the pages from the event loop, whatever thread changed the document.
  static void announce(const std::weak_ptr<EventLoop>& loop,
                       const std::weak_ptr<EventEmitter>& events, Json payload) {
    auto emitter = events.lock();
    if (!emitter)
      return;
    auto send = [emitter, payload = std::move(payload)] { emitter->emit(kChangeEvent, payload); };
    if (auto event_loop = loop.lock()) {
      (void)hand_to_event_loop(*event_loop, std::move(send));
    } else {
      send();
    }
  }

  std::shared_ptr<StoreState> state_ = std::make_shared<StoreState>();
};

}  // namespace

std::unique_ptr<Plugin> store_plugin_init() {
  return std::make_unique<StorePlugin>();
}

}  // namespace zerovo::shell
