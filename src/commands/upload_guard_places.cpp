#include "commands/upload_guard_places.hpp"

#include <array>

#include "platform/fs.hpp"
#include "platform/known_folders.hpp"
#include "platform/paths.hpp"
#include "platform/text.hpp"

namespace zerovo::commands {
namespace {

// The places where the programs of this system keep the same class of secrets as the folders
// above: keyrings and wallets, browser and mail profiles, developer and cloud credentials,
// shell histories, the Trash, and this program's own data. Hidden folders as such are not
// refused: Wine prefixes and the homes of sandboxed music programs hold samples.

// Names of folders and files, kept in the home folder (the rule of sensitive_component).
constexpr std::array<std::string_view, 28> kPosixCredentialNames{
    // browser and mail profiles: Firefox and its forks, Thunderbird, Evolution's old folder
    ".mozilla", ".librewolf", ".waterfox", ".thunderbird", ".evolution",
    // certificates and wallets
    ".pki", ".electrum", ".bitcoin",
    // developer and cloud credentials, the X server's cookie
    ".docker", ".netrc", ".git-credentials", ".npmrc", ".pypirc", ".vault-token", ".xauthority",
    // shell and console histories
    ".bash_history", ".zsh_history", ".zhistory", ".histfile", ".sh_history", ".history",
    ".python_history", ".node_repl_history", ".psql_history", ".mysql_history", ".sqlite_history",
    ".lesshst",
    // the Trash of a drive (.Trash, .Trash-1000)
    ".trash"};

// Places inside the data folder ($XDG_DATA_HOME, by default ~/.local/share): the desktop
// keyrings (GNOME's and KDE's wallet), the Trash, Evolution's mail, fish's history, Tor
// Browser. A place without a slash at its end also takes the names that begin with it.
constexpr std::array<std::string_view, 6> kDataFolderPlaces{
    "keyrings/", "kwalletd/", "trash/", "evolution/", "fish/fish_history", "torbrowser/"};

// Places inside the configuration folder ($XDG_CONFIG_HOME, by default ~/.config): the
// profiles of the Chromium family, Evolution's accounts, developer and cloud credentials.
constexpr std::array<std::string_view, 18> kConfigFolderPlaces{
    "google-chrome/",
    "google-chrome-beta/",
    "google-chrome-unstable/",
    "chromium/",
    "bravesoftware/",
    "microsoft-edge/",
    "microsoft-edge-beta/",
    "microsoft-edge-dev/",
    "vivaldi/",
    "vivaldi-snapshot/",
    "opera/",
    "opera-beta/",
    "opera-developer/",
    "yandex-browser/",
    "evolution/",
    "gh/",
    "gcloud/",
    "rclone/",
};

// Other places in the home folder: Cargo's registry tokens (credentials, credentials.toml) and
// Evolution's cache, which holds its mail.
constexpr std::array<std::string_view, 2> kHomePlaces{".cargo/credentials", ".cache/evolution/"};

// The Flatpak homes (~/.var/app/<id>/) of browsers and mail programs, lower-cased.
constexpr std::array<std::string_view, 13> kFlatpakHomes{
    "org.mozilla.firefox",
    "io.gitlab.librewolf-community",
    "net.waterfox.waterfox",
    "com.google.chrome",
    "org.chromium.chromium",
    "io.github.ungoogled_software.ungoogled_chromium",
    "com.brave.browser",
    "com.microsoft.edge",
    "com.vivaldi.vivaldi",
    "com.opera.opera",
    "org.mozilla.thunderbird",
    "org.gnome.evolution",
    "org.torproject.torbrowser-launcher"};

// The snap homes (~/snap/<name>/) of browsers and mail programs. Only under the home folder
// itself: "snap" and these names are ordinary folder names elsewhere (Music/Snap/Opera).
constexpr std::array<std::string_view, 6> kSnapHomes{"firefox", "chromium", "brave",
                                                     "opera",   "vivaldi",  "thunderbird"};

// The usual places of the data and configuration folders, tested wherever they appear (another
// user's home, a backup of one on a drive).
constexpr std::string_view kUsualDataFolder = "/.local/share/";
constexpr std::string_view kUsualConfigFolder = "/.config/";
constexpr std::string_view kFlatpakHomesFolder = "/.var/app/";

// Where desktops mount removable and network drives: the user's own places even where they lie
// inside a system folder (/run/media). The desktop's network mounts and the document portal
// are the user's own under /run/user/<uid>/.
constexpr std::array<std::string_view, 3> kMountRoots{"/media", "/run/media", "/mnt"};
constexpr std::array<std::string_view, 2> kUserRuntimeMounts{"gvfs", "doc"};

bool contains(std::string_view text, std::string_view base, std::string_view place) {
  std::string fragment(base);
  fragment += place;
  return text.find(fragment) != std::string_view::npos;
}

// A folder's text as a base for fragments: slashes collapsed, none at the end.
std::string folder_base(std::string_view folder_text) {
  std::string text = collapse_slashes(folder_text);
  while (text.size() > 1 && text.ends_with('/'))
    text.pop_back();
  return text;
}

// The place itself or a path below it, by whole components.
bool inside_place(std::string_view path_text, std::string_view place) {
  if (!path_text.starts_with(place))
    return false;
  return path_text.size() == place.size() || path_text[place.size()] == '/';
}

// At least two names below the root: a home or mount root of "/" or "/var" would spare a whole
// system folder.
bool deep_enough(std::string_view folder) {
  return folder.size() > 1 && folder.find('/', 1) != std::string_view::npos &&
         !folder.ends_with('/');
}

}  // namespace

bool names_or_extends(std::string_view lowered, std::string_view name) {
  if (!lowered.starts_with(name))
    return false;
  return lowered.size() == name.size() ||
         !(lowered[name.size()] >= 'a' && lowered[name.size()] <= 'z');
}

bool is_posix_credential_name(std::string_view lowered) {
  for (const std::string_view name : kPosixCredentialNames) {
    if (names_or_extends(lowered, name))
      return true;
  }
  return false;
}

std::string collapse_slashes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c == '/' && !out.empty() && out.back() == '/')
      continue;
    out.push_back(c);
  }
  return out;
}

bool has_usual_credential_place(std::string_view lowered) {
  for (const std::string_view place : kDataFolderPlaces) {
    if (contains(lowered, kUsualDataFolder, place))
      return true;
  }
  for (const std::string_view place : kConfigFolderPlaces) {
    if (contains(lowered, kUsualConfigFolder, place))
      return true;
  }
  for (const std::string_view place : kHomePlaces) {
    if (contains(lowered, "/", place))
      return true;
  }
  for (const std::string_view id : kFlatpakHomes) {
    if (contains(lowered, kFlatpakHomesFolder, std::string(id) + "/"))
      return true;
  }
  return false;
}

bool inside_any(std::string_view path_text, const std::vector<std::string>& places) {
  for (const std::string& place : places) {
    if (inside_place(path_text, place))
      return true;
  }
  return false;
}

bool in_user_place(std::string_view path_text, const LocalPlaces& places) {
  for (const std::string_view root : kMountRoots) {
    if (inside_place(path_text, root))
      return true;
  }
  return inside_any(path_text, places.user_places);
}

LocalPlaces local_places(const UserFolders& folders) {
  LocalPlaces places;
  const std::string identifier = platform::lowercase_ascii(folders.identifier);
  // The program's own data folder, and every folder beside it whose name begins with it
  // (WebKit's data, kept beside the settings).
  if (!identifier.empty())
    places.fragments.push_back(std::string(kUsualDataFolder) + identifier);
  for (const std::string& data : folders.data_folders) {
    const std::string base = platform::lowercase_ascii(folder_base(data)) + "/";
    for (const std::string_view place : kDataFolderPlaces)
      places.fragments.push_back(base + std::string(place));
    if (!identifier.empty())
      places.fragments.push_back(base + identifier);
  }
  for (const std::string& config : folders.config_folders) {
    const std::string base = platform::lowercase_ascii(folder_base(config)) + "/";
    for (const std::string_view place : kConfigFolderPlaces)
      places.fragments.push_back(base + std::string(place));
  }
  for (const std::string& home : folders.homes) {
    const std::string base = platform::lowercase_ascii(folder_base(home)) + "/snap/";
    for (const std::string_view name : kSnapHomes)
      places.fragments.push_back(base + std::string(name) + "/");
  }

  // Paths of the system step are canonical: these are compared as they are, case and all.
  for (const std::string& home : folders.homes) {
    std::string place = folder_base(home);
    if (deep_enough(place))
      places.user_places.push_back(std::move(place));
  }
  for (const std::string& root : folders.mount_roots) {
    std::string place = folder_base(root);
    if (deep_enough(place))
      places.user_places.push_back(std::move(place));
  }
  if (!folders.user_id.empty()) {
    for (const std::string_view mount : kUserRuntimeMounts)
      places.user_places.push_back("/run/user/" + folders.user_id + "/" + std::string(mount));
  }
  return places;
}

UserFolders current_user_folders(std::string_view identifier) {
  UserFolders folders;
  folders.identifier = std::string(identifier);
  folders.user_id = platform::current_user_id();
  // Each folder as the environment names it and, when a link leads elsewhere, as it really is.
  const auto add_both = [](std::vector<std::string>& out, platform::KnownFolder which) {
    auto folder = platform::known_folder_path(which);
    if (!folder)
      return;
    out.push_back(platform::path_to_text(folder->lexically_normal()));
    if (auto canonical = platform::fs_canonical_path(*folder)) {
      std::string text = platform::path_to_text(*canonical);
      if (folder_base(text) != folder_base(out.back()))
        out.push_back(std::move(text));
    }
  };
  add_both(folders.homes, platform::KnownFolder::profile);
  add_both(folders.data_folders, platform::KnownFolder::app_data);
  add_both(folders.config_folders, platform::KnownFolder::config);
  for (const std::string_view root : kMountRoots) {
    if (auto canonical = platform::fs_canonical_path(platform::path_from_text(root))) {
      std::string text = platform::path_to_text(*canonical);
      if (text != root)
        folders.mount_roots.push_back(std::move(text));
    }
  }
  return folders;
}

}  // namespace zerovo::commands
