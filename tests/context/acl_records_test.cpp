/*
 * Checks the permission authority inside the shared application context. The first test covers the
 * sixteen loaded manifests: the application's own ACL manifest, then fifteen core and plugin
 * manifests, each with its permission count and default-set size. The next tests cover the
 * resolved capability, a map from command key to grants for the main window by a local, service or
 * preview caller, and the opener global scope. The last two tests pass many (command, window,
 * origin) cases through check_call, and then use an authority built from empty arguments.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "context_fixture.hpp"

namespace zerovo::context {
namespace {

using shell::CallerOrigin;
using testing::shared_context;

const std::string kService = ZEROVO_TEST_SERVICE_ORIGIN;
const std::string kPreview = ZEROVO_TEST_PREVIEW_ORIGIN;

std::string host_of(const std::string& origin) {
  return origin.substr(origin.find("://") + 3);
}

// The own permission's allowed commands, compared with operator== and therefore in this exact
// order; the same nine must also appear as keys of the resolved capability.
const std::vector<std::string> kOwnCommands = {
    "get_download_folder",        "pick_download_folder",       "write_download_file",
    "read_local_file_for_upload", "list_download_folder_files", "start_file_drag",
    "register_offline_download",  "sync_offline_downloads",     "get_offline_library"};

TEST(Manifests, SixteenWithTheApplicationsFirst) {
  const auto& manifests = shared_context().authority.manifests();
  ASSERT_EQ(manifests.size(), 16u);
  // In byte order '_' (0x5F) sorts before any lowercase letter, so a key starting with "__" comes
  // ahead of "core" and the plugin keys.
  EXPECT_EQ(manifests.begin()->first, "__app-acl__");

  const auto& app = manifests.at("__app-acl__");
  EXPECT_FALSE(app.default_set.has_value());
  ASSERT_EQ(app.permissions.size(), 1u);
  const auto& own = app.permissions.at("allow-mirelo-desktop");
  EXPECT_EQ(own.allowed_commands, kOwnCommands);  // in the order given
  EXPECT_TRUE(own.denied_commands.empty());
  // The || chain passes only if each optional field converts to false, meaning none is set.
  EXPECT_FALSE(own.description || own.scope.allow || own.scope.deny || own.platforms ||
               own.version);

  // One expected manifest: its key, its number of permissions and the number of members in its
  // default set.
  struct Row {
    const char* key;
    size_t permissions;
    size_t default_members;
  };
  const Row rows[] = {
      {"core", 0, 9},           {"core:app", 30, 8},   {"core:event", 8, 4},
      {"core:image", 10, 5},    {"core:menu", 44, 22}, {"core:path", 16, 8},
      {"core:resources", 2, 1}, {"core:tray", 24, 12}, {"core:webview", 36, 4},
      {"core:window", 156, 28}, {"dialog", 10, 3},     {"opener", 7, 3},
      {"process", 4, 2},        {"store", 28, 14},     {"updater", 8, 4},
  };
  // Every listed manifest must have a default set with an empty description, no named permission
  // sets and no global scope schema, including opener, whose scope is read through global_scope
  // instead.
  for (const Row& row : rows) {
    ASSERT_TRUE(manifests.contains(row.key)) << row.key;
    const auto& m = manifests.at(row.key);
    EXPECT_EQ(m.permissions.size(), row.permissions) << row.key;
    ASSERT_TRUE(m.default_set.has_value()) << row.key;
    EXPECT_EQ(m.default_set->members.size(), row.default_members) << row.key;
    EXPECT_EQ(m.default_set->description, "") << row.key;
    EXPECT_TRUE(m.permission_sets.empty()) << row.key;
    EXPECT_FALSE(m.global_scope_schema.has_value()) << row.key;
  }
  // Default-set members are written as "<manifest>:<permission>", and core's default set begins
  // with the path default.
  EXPECT_EQ(manifests.at("core").default_set->members.front(), "core:path:default");
  EXPECT_EQ(manifests.at("core:window").permissions.at("allow-set-shadow").allowed_commands,
            std::vector<std::string>{"set_shadow"});
  EXPECT_EQ(manifests.at("core:window").permissions.at("deny-set-shadow").denied_commands,
            std::vector<std::string>{"set_shadow"});
  // A permission's name need not match its command: allow-ask grants the "message" command.
  EXPECT_EQ(manifests.at("dialog").permissions.at("allow-ask").allowed_commands,
            std::vector<std::string>{"message"});
  // This permission grants no command by itself, only four allow-scope entries.
  const auto& urls = manifests.at("opener").permissions.at("allow-default-urls");
  EXPECT_TRUE(urls.allowed_commands.empty());
  ASSERT_TRUE(urls.scope.allow.has_value());
  EXPECT_EQ(urls.scope.allow->size(), 4u);
}

TEST(ResolvedCapability, KeysInByteOrderWithTheirGrants) {
  const auto& authority = shared_context().authority;
  const auto& allowed = authority.allowed_commands();
  ASSERT_EQ(allowed.size(), 134u);
  EXPECT_TRUE(authority.denied_commands().empty());

  std::vector<std::string> keys;
  size_t grants = 0, remote = 0;
  for (const auto& [key, list] : allowed) {
    keys.push_back(key);
    grants += list.size();
    // Grants come in runs of three; is_maximized is the one key with two runs, which gives it six.
    EXPECT_EQ(list.size(), key == "plugin:window|is_maximized" ? 6u : 3u) << key;
    for (size_t i = 0; i < list.size(); ++i) {
      const auto& g = list[i];
      ASSERT_EQ(g.windows.size(), 1u);
      EXPECT_EQ(g.windows[0].text(), "main");
      EXPECT_TRUE(g.webviews.empty());
      EXPECT_FALSE(g.scope_id.has_value());
      switch (i % 3) {
        case 0:
          EXPECT_TRUE(std::holds_alternative<shell::LocalCaller>(g.context)) << key;
          break;
        case 1:
          ASSERT_TRUE(std::holds_alternative<shell::RemoteCaller>(g.context));
          EXPECT_EQ(std::get<shell::RemoteCaller>(g.context).pattern.text(),
                    "https://" + host_of(kService) + "/**");
          ++remote;
          break;
        case 2:
          ASSERT_TRUE(std::holds_alternative<shell::RemoteCaller>(g.context));
          EXPECT_EQ(std::get<shell::RemoteCaller>(g.context).pattern.text(),
                    "https://" + host_of(kPreview) + "/**");
          ++remote;
          break;
      }
    }
  }
  // Worked totals: 133 keys × 3 + 1 key × 6 = 405 grants, and two of every three grants are
  // remote, so 133 × 2 + 2 × 2 = 270.
  EXPECT_EQ(grants, 405u);
  EXPECT_EQ(remote, 270u);
  // Keys are in std::string byte order, so "get_…" comes before "plugin:…", "read_…" and "sync_…",
  // and "write_…" comes last.
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  EXPECT_EQ(keys.front(), "get_download_folder");
  EXPECT_EQ(keys.back(), "write_download_file");
  for (const auto& own : kOwnCommands) {
    EXPECT_TRUE(allowed.contains(own)) << own;
  }
  // Counts keys by prefix; app, menu, webview and store match the default-member counts in the
  // table above.
  auto count_prefix = [&](std::string_view prefix) {
    return std::count_if(keys.begin(), keys.end(),
                         [&](const std::string& k) { return k.starts_with(prefix); });
  };
  EXPECT_EQ(count_prefix("plugin:app|"), 8);
  EXPECT_EQ(count_prefix("plugin:menu|"), 22);
  EXPECT_EQ(count_prefix("plugin:window|"), 36);
  EXPECT_EQ(count_prefix("plugin:webview|"), 4);
  EXPECT_EQ(count_prefix("plugin:store|"), 14);
  // A key comes before the longer keys that begin with it.
  auto get = std::find(keys.begin(), keys.end(), "plugin:store|get");
  EXPECT_EQ(*(get + 1), "plugin:store|get_store");
}

TEST(ResolvedCapability, OpenerGlobalScope) {
  const auto* scope = shared_context().authority.global_scope("opener");
  ASSERT_NE(scope, nullptr);
  // Each scope entry is a JSON object with a single "url" glob.
  EXPECT_EQ(scope->allow, (std::vector<nlohmann::json>{{{"url", "mailto:*"}},
                                                       {{"url", "tel:*"}},
                                                       {{"url", "http://*"}},
                                                       {{"url", "https://*"}}}));
  EXPECT_TRUE(scope->deny.empty());
  // A manifest without a global scope gives nullptr, not an empty scope.
  EXPECT_EQ(shared_context().authority.global_scope("store"), nullptr);
}

// One check_call input and whether the authority should accept it.
struct CallCase {
  std::string command;
  std::string window;
  CallerOrigin origin;
  bool accepted;
};

TEST(PermissionAuthority, AcceptsAndRefusesCalls) {
  const CallerOrigin local{true, ""};
  const CallerOrigin service{false, kService + "/library?tab=all#top"};
  const CallerOrigin preview{false, kPreview + "/p/1"};
  const std::string host = host_of(kService);
  // The refusals test exact matching: a wrong scheme, the host as a prefix of another domain, a
  // subdomain, the host placed in the path, in the query or before '@', an explicit port, the
  // custom scheme and an empty URL. The window label must also equal "main" exactly, so "other"
  // and "main-2" are refused.
  const std::vector<CallCase> cases = {
      {"get_offline_library", "main", local, true},
      {"read_local_file_for_upload", "main", local, true},
      {"write_download_file", "main", service, true},
      {"plugin:store|set", "main", service, true},
      {"plugin:store|set", "main", preview, true},
      {"write_download_file", "main", {false, "https://third.example/"}, false},
      {"plugin:store|set", "main", {false, "https://third.example/"}, false},
      {"write_download_file", "main", {false, "http://" + host + "/"}, false},
      {"write_download_file", "main", {false, "https://" + host + ".evil.test/"}, false},
      {"write_download_file", "main", {false, "https://sub." + host + "/"}, false},
      {"write_download_file", "main", {false, "https://evil.test/" + host + "/"}, false},
      {"write_download_file", "main", {false, "https://evil.test/?u=https://" + host + "/"}, false},
      {"write_download_file", "main", {false, "https://" + host + "@evil.test/"}, false},
      {"write_download_file", "main", {false, "https://" + host + ":8443/"}, false},
      {"write_download_file", "main", {false, "zerovo://localhost/offline.html"}, false},
      {"write_download_file", "main", {false, ""}, false},
      {"get_offline_library", "other", local, false},
      {"plugin:store|set", "other", service, false},
      {"plugin:window|close", "main-2", local, false},
      {"plugin:window|start_dragging", "main", local, true},
      {"plugin:window|set_decorations", "main", service, true},
      {"plugin:window|toggle_maximize", "main", preview, true},
      {"plugin:window|is_maximized", "main", local, true},
      {"plugin:window|is_maximized", "other", local, false},
      {"plugin:window|is_maximized", "main", {false, "https://third.example/"}, false},
      {"plugin:window|set_title", "main", local, false},
      {"plugin:window|hide", "main", local, false},
      {"plugin:window|create", "main", local, false},
      {"plugin:webview|create_webview_window", "main", local, false},
      {"plugin:opener|open_path", "main", local, false},
      {"plugin:opener|open_url", "main", service, true},
      {"plugin:app|app_hide", "main", local, false},
      {"no_such_command", "main", local, false},
  };
  const auto& authority = shared_context().authority;
  for (const CallCase& c : cases) {
    // The window label is passed again as the webview label, and the result holds either a value
    // or an error string.
    auto result = authority.check_call(c.command, c.window, c.window, c.origin);
    EXPECT_EQ(result.has_value(), c.accepted) << c.command << " from window " << c.window << " at "
                                              << (c.origin.local ? "local" : c.origin.url);
    if (!result) {
      // Every refusal, including one for an unknown command, gives this same message.
      EXPECT_EQ(result.error(), "Command " + c.command + " not allowed by ACL");
    }
  }
}

TEST(PermissionAuthority, OwnCommandsPassUncheckedOnlyWithoutTheOwnManifest) {
  // Without the own manifest, the application's commands are accepted from any window and any
  // remote origin, while a plugin command is refused even for a local caller in main.
  shell::PermissionAuthority without_own({}, {});
  EXPECT_TRUE(without_own.check_call("get_offline_library", "x", "x", {false, "https://e/"}));
  EXPECT_FALSE(without_own.check_call("plugin:store|set", "main", "main", {true, ""}));
}

}  // namespace
}  // namespace zerovo::context
