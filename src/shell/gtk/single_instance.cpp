/*
 * Keeps one running instance per session. claim_single_instance first exports an Activate object
 * on the session bus, then requests the application id as a bus name without queuing. Owning the
 * name yields a BusInstance that answers Activate from later starts; finding it taken makes this a
 * later start, which calls the owner's Activate and returns a LaterStart. With no bus, or when any
 * bus step fails, claim_lock_file falls back to an exclusive flock on a lock file, and a failure
 * there yields an UnguardedInstance that lets the program run anyway.
 */
#include "shell/gtk/single_instance.hpp"

#include <fcntl.h>
#include <gio/gio.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "shell/gtk/gerror_text.hpp"

namespace zerovo::shell::gtk {
namespace {

namespace fs = std::filesystem;

// The introspection data for the single exported method; only its first interface is registered.
constexpr const char* kInterfaceXml =
    "<node>"
    "  <interface name='org.freedesktop.Application'>"
    "    <method name='Activate'>"
    "      <arg type='a{sv}' name='platform_data' direction='in'/>"
    "    </method>"
    "  </interface>"
    "</node>";
constexpr const char* kApplicationInterface = "org.freedesktop.Application";
constexpr const char* kLockFileName = "instance.lock";

// RequestName's flag and answers (the D-Bus specification).
constexpr guint32 kDoNotQueue = 4;
constexpr guint32 kPrimaryOwner = 1;
constexpr guint32 kExists = 3;
constexpr guint32 kAlreadyOwner = 4;

// How long a new image of this same process (after exec) waits for the bus to notice that the
// old image's connection closed and to free the name.
constexpr auto kOwnReleaseWait = std::chrono::seconds(5);
// With a 5 s wait and a 20 ms poll, the loop asks for the name at most about 250 times.
constexpr auto kOwnReleasePoll = std::chrono::milliseconds(20);
// How long a later start waits for the first one to answer Activate.
constexpr int kActivateTimeoutMs = 10000;

// The bus itself: RequestName, GetNameOwner, GetConnectionUnixProcessID.
std::expected<GVariant*, std::string> call_bus(GDBusConnection* bus, const char* method,
                                               GVariant* parameters, const char* reply_type) {
  // A blocking call with the default timeout (-1). The reply must match reply_type. The caller
  // owns a successful reply and must unref it; on failure, the GError is turned into text.
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method,
      parameters, G_VARIANT_TYPE(reply_type), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
  if (reply == nullptr)
    return std::unexpected(take_error_text(error));
  return reply;
}

std::expected<guint32, std::string> request_name(GDBusConnection* bus, const std::string& name) {
  auto reply =
      call_bus(bus, "RequestName", g_variant_new("(su)", name.c_str(), kDoNotQueue), "(u)");
  if (!reply)
    return std::unexpected(reply.error());
  guint32 answer = 0;
  g_variant_get(*reply, "(u)", &answer);
  g_variant_unref(*reply);
  return answer;
}

// The process id of the name's owner, when the bus can tell.
std::optional<pid_t> owner_process(GDBusConnection* bus, const std::string& name) {
  auto owner = call_bus(bus, "GetNameOwner", g_variant_new("(s)", name.c_str()), "(s)");
  if (!owner)
    return std::nullopt;
  const gchar* unique = nullptr;
  // "&s" borrows the string from the reply, so the reply is unreferenced only after the second
  // call has used `unique`.
  g_variant_get(*owner, "(&s)", &unique);
  auto pid = call_bus(bus, "GetConnectionUnixProcessID", g_variant_new("(s)", unique), "(u)");
  g_variant_unref(*owner);
  if (!pid)
    return std::nullopt;
  guint32 value = 0;
  g_variant_get(*pid, "(u)", &value);
  g_variant_unref(*pid);
  return static_cast<pid_t>(value);
}

// Asks the first start to show itself, passing on this start's startup-notification id.
std::expected<void, std::string> activate_owner(GDBusConnection* bus, const std::string& name,
                                                const std::string& path) {
  GVariantBuilder platform_data;
  g_variant_builder_init(&platform_data, G_VARIANT_TYPE("a{sv}"));
  // An unset or empty id is left out, so the owner's handler gets an empty string.
  if (const char* startup_id = g_getenv("DESKTOP_STARTUP_ID"); startup_id && *startup_id) {
    g_variant_builder_add(&platform_data, "{sv}", "desktop-startup-id",
                          g_variant_new_string(startup_id));
  }
  GError* error = nullptr;
  // The reply type is null, so any reply counts as success; only an error or the 10 s timeout
  // fails.
  GVariant* reply =
      g_dbus_connection_call_sync(bus, name.c_str(), path.c_str(), kApplicationInterface,
                                  "Activate", g_variant_new("(a{sv})", &platform_data), nullptr,
                                  G_DBUS_CALL_FLAGS_NONE, kActivateTimeoutMs, nullptr, &error);
  if (reply == nullptr)
    return std::unexpected(take_error_text(error));
  g_variant_unref(reply);
  return {};
}

class BusInstance final : public PrimaryInstance {
 public:
  // Takes over the reference from g_bus_get_sync, which the destructor drops.
  BusInstance(GDBusConnection* bus, std::string name) : bus_(bus), name_(std::move(name)) {}
  ~BusInstance() override {
    // registration_ is 0 when export failed or after release_before_exec, so the object is
    // unregistered at most once.
    if (registration_ != 0)
      g_dbus_connection_unregister_object(bus_, registration_);
    g_object_unref(bus_);
  }

  std::expected<void, std::string> export_object(const std::string& path) {
    GError* error = nullptr;
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterfaceXml, &error);
    if (node == nullptr)
      return std::unexpected(take_error_text(error));
    // Static, so the vtable outlives the registration. Only method calls are handled; there are no
    // properties.
    static const GDBusInterfaceVTable vtable = {&BusInstance::on_method_call, nullptr, nullptr, {}};
    // Calls are dispatched on the main context, which the GTK main loop runs.
    registration_ = g_dbus_connection_register_object(bus_, path.c_str(), node->interfaces[0],
                                                      &vtable, this, nullptr, &error);
    g_dbus_node_info_unref(node);
    if (registration_ == 0)
      return std::unexpected(take_error_text(error));
    return {};
  }

  // Replays in arrival order the Activate calls that came before any handler was set, then keeps
  // none of them.
  void on_activate(ActivateHandler handler) override {
    handler_ = std::move(handler);
    for (const std::string& startup_id : pending_)
      handler_(startup_id);
    pending_.clear();
  }

  void release_before_exec() override {
    // A second call does nothing.
    if (released_)
      return;
    released_ = true;
    if (registration_ != 0) {
      g_dbus_connection_unregister_object(bus_, registration_);
      registration_ = 0;
    }
    // The reply is only freed; a failed ReleaseName is ignored, and the name then goes when the
    // connection closes.
    if (auto reply = call_bus(bus_, "ReleaseName", g_variant_new("(s)", name_.c_str()), "(u)"))
      g_variant_unref(*reply);
    // Flushing makes sure ReleaseName has left the process before exec replaces the image.
    g_dbus_connection_flush_sync(bus_, nullptr, nullptr);
  }

 private:
  static void on_method_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                             const gchar* method, GVariant* parameters,
                             GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<BusInstance*>(data);
    // Any method other than Activate gets UnknownMethod.
    if (std::strcmp(method, "Activate") != 0) {
      g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                            "no method %s", method);
      return;
    }
    std::string startup_id;
    GVariant* platform_data = g_variant_get_child_value(parameters, 0);
    const gchar* given = nullptr;
    // A missing key or a value that is not a string leaves startup_id empty.
    if (g_variant_lookup(platform_data, "desktop-startup-id", "&s", &given) && given)
      startup_id = given;
    g_variant_unref(platform_data);
    // The caller is answered before the handler runs, so the later start does not wait for the
    // handler.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    if (self->handler_) {
      self->handler_(startup_id);
    } else {
      // Kept until on_activate sets a handler.
      self->pending_.push_back(startup_id);
    }
  }

  GDBusConnection* bus_;
  std::string name_;
  guint registration_ = 0;
  ActivateHandler handler_;
  std::vector<std::string> pending_;
  bool released_ = false;
};

// Without a session bus: the lock file, held for the life of the process image.
class LockedInstance final : public PrimaryInstance {
 public:
  explicit LockedInstance(int fd) : fd_(fd) {}
  // Closing the descriptor also drops the flock.
  ~LockedInstance() override { release_before_exec(); }
  // Nothing can reach this start without a bus.
  void on_activate(ActivateHandler) override {}
  // Setting fd_ to -1 makes a second call, from the destructor after an earlier call, do nothing.
  void release_before_exec() override {
    if (fd_ >= 0)
      ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// A start that could not be guarded runs all the same.
class UnguardedInstance final : public PrimaryInstance {
 public:
  void on_activate(ActivateHandler) override {}
  void release_before_exec() override {}
};

std::variant<std::unique_ptr<PrimaryInstance>, LaterStart> claim_lock_file(
    const InstanceIdentity& identity, const std::expected<fs::path, std::string>& lock_file) {
  // Prints the reason to standard error and returns an instance that guards nothing.
  const auto unguarded = [&](const std::string& reason) {
    std::fprintf(stderr, "%s cannot make sure that it runs only once: %s\n",
                 identity.product_name.c_str(), reason.c_str());
    return std::unique_ptr<PrimaryInstance>(std::make_unique<UnguardedInstance>());
  };
  if (!lock_file)
    return unguarded(lock_file.error());
  std::error_code ec;
  // Errors are ignored here; a folder that could not be made shows up as open's failure below.
  fs::create_directories(lock_file->parent_path(), ec);
  const fs::path& lock_path = *lock_file;
  // Close-on-exec: the web processes do not inherit it, and exec lets it go.
  const int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0)
    return unguarded(lock_path.string() + ": " + std::strerror(errno));
  // LOCK_NB makes a lock held elsewhere fail at once with EWOULDBLOCK instead of waiting.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    ::close(fd);
    // Only a held lock means another instance is running. It cannot be asked to show itself
    // without a bus, so the status is 0 with a message. Any other flock error runs unguarded.
    if (error == EWOULDBLOCK) {
      return LaterStart{0, identity.product_name + " is already running.\n"};
    }
    return unguarded(lock_path.string() + ": " + std::strerror(error));
  }
  return std::unique_ptr<PrimaryInstance>(std::make_unique<LockedInstance>(fd));
}

}  // namespace

fs::path instance_lock_file_in(const std::optional<fs::path>& runtime, const fs::path& state_home,
                               std::string_view identifier) {
  // For example, runtime "/run/user/1000" and identifier "a.b" give
  // "/run/user/1000/a.b/instance.lock"; state_home is used only when runtime is absent.
  return (runtime ? *runtime : state_home) / std::string(identifier) / kLockFileName;
}

std::expected<fs::path, std::string> instance_lock_file(std::string_view identifier) {
  // Relative or empty values count as unset.
  const auto absolute = [](const char* name) -> std::optional<fs::path> {
    const char* value = g_getenv(name);
    if (value == nullptr || *value != '/')
      return std::nullopt;
    return fs::path(value);
  };
  const std::optional<fs::path> runtime = absolute("XDG_RUNTIME_DIR");
  std::optional<fs::path> state_home = absolute("XDG_STATE_HOME");
  if (!state_home) {
    if (const auto home = absolute("HOME"))
      state_home = *home / ".local" / "state";
  }
  if (!runtime && !state_home)
    return std::unexpected(std::string("neither a runtime folder nor a home folder is known"));
  // The empty fallback path is reached only when runtime is set, and it is then not used.
  return instance_lock_file_in(runtime, state_home.value_or(fs::path()), identifier);
}

// Dots become slashes and dashes become underscores, and other characters are copied as they are:
// "a.b-c" gives "/a/b_c".
std::string application_object_path(const std::string& identifier) {
  std::string path = "/";
  for (char c : identifier) {
    if (c == '.') {
      path += '/';
    } else if (c == '-') {
      path += '_';
    } else {
      path += c;
    }
  }
  return path;
}

std::variant<std::unique_ptr<PrimaryInstance>, LaterStart> claim_single_instance(
    const InstanceIdentity& identity, const std::expected<fs::path, std::string>& lock_file) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  // Any failure to reach the session bus drops the error and uses the lock file.
  if (bus == nullptr) {
    g_clear_error(&error);
    return claim_lock_file(identity, lock_file);
  }
  const std::string& name = identity.identifier;
  const std::string path = application_object_path(name);
  // The instance now owns the bus reference, so every early return below destroys it and drops the
  // connection.
  auto instance = std::make_unique<BusInstance>(bus, name);
  if (auto exported = instance->export_object(path); !exported)
    return claim_lock_file(identity, lock_file);

  const auto deadline = std::chrono::steady_clock::now() + kOwnReleaseWait;
  while (true) {
    auto answer = request_name(bus, name);
    if (!answer)
      return claim_lock_file(identity, lock_file);
    // kAlreadyOwner means this connection already holds the name, which also makes it the first
    // start.
    if (*answer == kPrimaryOwner || *answer == kAlreadyOwner)
      return std::unique_ptr<PrimaryInstance>(std::move(instance));
    // Any other answer, such as being queued, falls back to the lock file.
    if (*answer != kExists)
      return claim_lock_file(identity, lock_file);
    // After exec the bus may not yet have noticed that the old image's connection is gone.
    if (owner_process(bus, name) == ::getpid() && std::chrono::steady_clock::now() < deadline) {
      // While the owner is still this same process id (the old image's connection), retry until
      // the deadline. After the deadline, or for another owner, this start activates the owner
      // like any later start.
      std::this_thread::sleep_for(kOwnReleasePoll);
      continue;
    }
    break;
  }
  // An owner that fails to answer ends this start with status 1 and the error's text.
  if (auto activated = activate_owner(bus, name, path); !activated) {
    return LaterStart{1, identity.product_name +
                             " is already running but did not answer: " + activated.error() + "\n"};
  }
  // Activated: this start ends with status 0 and nothing to print.
  return LaterStart{0, ""};
}

}  // namespace zerovo::shell::gtk
