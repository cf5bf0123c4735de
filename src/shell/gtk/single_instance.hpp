#pragma once
// One running program per user session, the way GTK programs do it: the first start owns the
// application id as a name on the session bus and offers org.freedesktop.Application's Activate
// there; a later start asks it to show its window and ends. Without a session bus, a lock file
// keeps a later start from running: in the session's runtime folder, never in the
// application-data folder, whose files pages open by name through the store.

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace zerovo::shell::gtk {

// The first start. It holds the id (bus name or lock file) until the process ends, or until
// release_before_exec.
class PrimaryInstance {
 public:
  // Gets the startup-notification id that the later start passed on (empty when none).
  using ActivateHandler = std::function<void(const std::string& startup_id)>;

  virtual ~PrimaryInstance() = default;

  // The handler runs on the main loop for each later start; requests that came before it was
  // set are handed to it at once.
  virtual void on_activate(ActivateHandler handler) = 0;

  // Gives the id up before the process replaces its image (exec), so that the new image is not
  // taken for a second start. Call it right before exec; afterwards the process must not go on
  // without exec succeeding. (The lock file is closed on exec anyway; the bus name is released
  // here at once instead of whenever the bus notices the closed connection. A new image that
  // still finds its own process owning the name waits for it to be released.)
  virtual void release_before_exec() = 0;
};

// A later start, done: the process ends with this status, after writing the message (if any) to
// standard error.
struct LaterStart {
  int status = 0;
  std::string message;  // with its line end; empty when there is nothing to say
};

struct InstanceIdentity {
  std::string identifier;    // com.mirelotavrin.zerovo: the bus name
  std::string product_name;  // for the messages
};

// Needs no display. `lock_file` is where the lock goes when there is no session bus (made with
// its folder when missing); an error there lets the program run unguarded, with a line on
// standard error.
std::variant<std::unique_ptr<PrimaryInstance>, LaterStart> claim_single_instance(
    const InstanceIdentity& identity,
    const std::expected<std::filesystem::path, std::string>& lock_file);

// The lock file: "<runtime folder>/<identifier>/instance.lock" when the session has a runtime
// folder ($XDG_RUNTIME_DIR, the place for such files, private to the user and emptied at log
// out), else "<state folder>/<identifier>/instance.lock" ($XDG_STATE_HOME, by default
// ~/.local/state). Neither is inside the application-data folder.
std::filesystem::path instance_lock_file_in(const std::optional<std::filesystem::path>& runtime,
                                            const std::filesystem::path& state_home,
                                            std::string_view identifier);
// The same for this process's environment (absolute values only); the error when neither the
// runtime folder nor a home folder is known.
std::expected<std::filesystem::path, std::string> instance_lock_file(std::string_view identifier);

// The bus object path of an application id, as GApplication forms it:
// "com.mirelotavrin.zerovo" -> "/com/mirelotavrin/zerovo".
std::string application_object_path(const std::string& identifier);

}  // namespace zerovo::shell::gtk
