/*
 * Checks, before any download, that a polkit authority answers on the system bus. It resolves the
 * system bus address, opens a private connection, pings the authority's object through the
 * standard D-Bus Peer interface and closes the connection again. Each failure becomes one error
 * text that carries GLib's message.
 */
#include "shell/updater/polkit_authority.hpp"

#include <gio/gio.h>

#include <memory>

namespace zerovo::shell::updater {
namespace {

constexpr const char* kAuthorityName = "org.freedesktop.PolicyKit1";
constexpr const char* kAuthorityPath = "/org/freedesktop/PolicyKit1/Authority";

struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};

// Copies the message and then clears the GError, so each failure path frees its error once; a null
// error gives "unknown error".
std::string take_message(GError* error) {
  std::string text = error != nullptr ? error->message : "unknown error";
  g_clear_error(&error);
  return text;
}

}  // namespace

std::expected<void, std::string> check_polkit_authority(std::chrono::milliseconds timeout) {
  GError* error = nullptr;
  // A private connection: nothing of it is shared with the rest of the program, and it is closed
  // again at once.
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
  if (address == nullptr) {
    return std::unexpected("cannot install updates: the system's message bus cannot be reached (" +
                           take_message(error) + ")");
  }
  // These flags make the connection do the bus handshake itself; the unique_ptr unrefs it on every
  // return.
  std::unique_ptr<GDBusConnection, ObjectUnref> bus(g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error));
  g_free(address);
  if (!bus) {
    return std::unexpected("cannot install updates: the system's message bus cannot be reached (" +
                           take_message(error) + ")");
  }
  GVariant* answer = g_dbus_connection_call_sync(
      bus.get(), kAuthorityName, kAuthorityPath, "org.freedesktop.DBus.Peer", "Ping", nullptr,
      nullptr, G_DBUS_CALL_FLAGS_NONE, static_cast<gint>(timeout.count()), nullptr, &error);
  // Closed before the answer is looked at, whether the ping succeeded or failed.
  g_dbus_connection_close_sync(bus.get(), nullptr, nullptr);
  if (answer == nullptr) {
    return std::unexpected(
        "cannot install updates: no polkit authority answers on the system bus (" +
        take_message(error) + ")");
  }
  g_variant_unref(answer);
  return {};
}

}  // namespace zerovo::shell::updater
