#pragma once
// The places of this system that the upload guard knows by name: where other programs keep
// keys and credentials (keyrings and wallets, browser and mail profiles, developer and cloud
// tokens, histories, the Trash, this program's own data), and the user's own places inside the
// system's folders (the home where it really lies, the folders where drives are mounted). All
// of it works on texts, but for current_user_folders, which reads the environment and the file
// system. Hidden folders as such are not credential places: Wine prefixes and the homes of
// sandboxed music programs hold samples.

#include <string>
#include <string_view>
#include <vector>

namespace zerovo::commands {

// The lower-cased component is the name, or begins with it followed by anything but a letter
// (.ssh.zip, .ssh-old, .ssh2 for .ssh; not .sshkeys).
bool names_or_extends(std::string_view lowered, std::string_view name);
// The lower-cased component names, in that way, a credentials folder or file of this system's
// programs (.mozilla, .thunderbird, .pki, .docker, .netrc, .bash_history, .Trash, …).
bool is_posix_credential_name(std::string_view lowered);
// Runs of slashes as one: //home/u//.ssh names the same place as /home/u/.ssh.
std::string collapse_slashes(std::string_view text);
// The lower-cased path text (slashes collapsed) holds a credential place of the usual data or
// configuration folder (/.local/share/keyrings/, /.config/google-chrome/, …), a browser's or
// mail program's Flatpak home (/.var/app/org.mozilla.firefox/) or another place of a home
// (/.cargo/credentials). Anywhere in the text: another user's home, or a backup of one, counts.
bool has_usual_credential_place(std::string_view lowered);
// The path text is one of the places or lies inside one, compared by whole components.
bool inside_any(std::string_view path_text, const std::vector<std::string>& places);

// The user's folders that the text steps are measured against, each as the environment names it
// and in canonical form (when that differs).
struct UserFolders {
  std::vector<std::string> homes;           // $HOME
  std::vector<std::string> data_folders;    // $XDG_DATA_HOME, by default ~/.local/share
  std::vector<std::string> config_folders;  // $XDG_CONFIG_HOME, by default ~/.config
  // Where removable and network drives are mounted, in canonical form, beside the usual texts
  // (on image-based systems /mnt leads to /var/mnt, /media to /run/media).
  std::vector<std::string> mount_roots;
  std::string user_id;     // the process's user, for its folders under /run/user/
  std::string identifier;  // the program's own identifier, the name of its data folder
};

// What the text steps know of this system's own places.
struct LocalPlaces {
  // Credential places inside the user's folders, lower-cased, sought anywhere in the path text:
  // keyrings, the Trash, browser and mail profiles, snap homes of browsers, developer
  // credentials, and the program's own data (its settings and the webview's data).
  std::vector<std::string> fragments;
  // The user's own places inside the system's folders, beside the usual mount folders (/media,
  // /run/media, /mnt): the home as its canonical path gives it (/var/home/someone), the mount
  // folders' canonical forms, the desktop's network mounts and the document portal
  // (/run/user/<uid>/gvfs, /run/user/<uid>/doc). The system-folder step spares them.
  std::vector<std::string> user_places;
};

LocalPlaces local_places(const UserFolders& folders);
// The canonical path text lies in one of the user's own places: those of `places`, or a folder
// where desktops mount drives (/media, /run/media, /mnt).
bool in_user_place(std::string_view path_text, const LocalPlaces& places);
// The folders of the user running this process, read from the environment and the file system.
UserFolders current_user_folders(std::string_view identifier);

}  // namespace zerovo::commands
