// The check that the system can ask for authorisation, against a real message bus: a private
// dbus-daemon started by the test stands in for the system bus (DBUS_SYSTEM_BUS_ADDRESS), since
// this machine's system bus and polkit cannot be changed by a test.

#include "shell/updater/polkit_authority.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

extern char** environ;

namespace zerovo {
namespace {

using shell::updater::check_polkit_authority;

// A dbus-daemon of its own, with the session bus's configuration, until the object goes.
class PrivateBus {
 public:
  PrivateBus() {
    int out[2];
    if (::pipe(out) != 0)
      return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char* argv[] = {const_cast<char*>("dbus-daemon"), const_cast<char*>("--session"),
                    const_cast<char*>("--nofork"), const_cast<char*>("--print-address=1"), nullptr};
    if (posix_spawnp(&pid_, "dbus-daemon", &actions, nullptr, argv, environ) != 0)
      pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    FILE* reader = ::fdopen(out[0], "r");
    char line[1024] = {};
    if (reader != nullptr && std::fgets(line, sizeof line, reader) != nullptr) {
      address_ = line;
      while (!address_.empty() && address_.back() == '\n')
        address_.pop_back();
    }
    if (reader != nullptr)
      std::fclose(reader);
  }
  ~PrivateBus() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& address() const { return address_; }

 private:
  pid_t pid_ = -1;
  std::string address_;
};

// Points the system bus at an address for one test.
class SystemBusAddress {
 public:
  explicit SystemBusAddress(const std::string& address) {
    if (const char* old = std::getenv("DBUS_SYSTEM_BUS_ADDRESS"))
      old_ = old;
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
  }
  ~SystemBusAddress() {
    if (old_)
      ::setenv("DBUS_SYSTEM_BUS_ADDRESS", old_->c_str(), 1);
    else
      ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
  }

 private:
  std::optional<std::string> old_;
};

TEST(PolkitAuthority, ABusThatCannotBeReachedIsSaidSo) {
  SystemBusAddress address("unix:path=/nonexistent/zerovo-test-bus");
  auto checked = check_polkit_authority(std::chrono::seconds(2));
  ASSERT_FALSE(checked);
  EXPECT_TRUE(checked.error().starts_with(
      "cannot install updates: the system's message bus cannot be reached ("))
      << checked.error();
}

TEST(PolkitAuthority, ABusWithoutTheAuthorityIsSaidSoAndOneWithItPasses) {
  PrivateBus bus;
  ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
  SystemBusAddress address(bus.address());
  auto missing = check_polkit_authority(std::chrono::seconds(2));
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().starts_with(
      "cannot install updates: no polkit authority answers on the system bus ("))
      << missing.error();

  // A connection that owns the authority's name answers the ping (GDBus answers the Peer
  // interface by itself), as polkitd does.
  GError* error = nullptr;
  GDBusConnection* owner = g_dbus_connection_new_for_address_sync(
      bus.address().c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  ASSERT_NE(owner, nullptr) << error->message;
  GVariant* reply = g_dbus_connection_call_sync(
      owner, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
      g_variant_new("(su)", "org.freedesktop.PolicyKit1", 0u), nullptr, G_DBUS_CALL_FLAGS_NONE,
      5000, nullptr, &error);
  ASSERT_NE(reply, nullptr) << error->message;
  g_variant_unref(reply);
  auto present = check_polkit_authority(std::chrono::seconds(5));
  EXPECT_TRUE(present) << present.error();
  g_dbus_connection_close_sync(owner, nullptr, nullptr);
  g_object_unref(owner);
}

}  // namespace
}  // namespace zerovo
