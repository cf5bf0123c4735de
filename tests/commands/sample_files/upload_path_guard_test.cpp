// The upload guard on real folders, through read_local_file_for_upload and directly. The home
// folder is the profile folder, so every file inside it lies under an allowed root.

#include "commands/upload_path_guard.hpp"

#include <stdlib.h>
#include <unistd.h>

#include "platform/fs.hpp"
#include "sample_files_fixture.hpp"

namespace zerovo::testing {
namespace {

// The guard's two refusals: a denied place, and a path outside every allowed root.
constexpr std::string_view kNotAllowed = "Path not allowed";
constexpr std::string_view kOutside =
    "File must be in your user folders (Downloads, Documents, Desktop, etc.)";

// read() returns only the reply text, to compare with error_json of a refusal.
class UploadPathGuard : public SampleFilesTest {
 protected:
  std::string read(const fs::path& path) {
    return call("read_local_file_for_upload", path_arguments(path.string())).json_text;
  }
  // Passes the text unchanged, which lets a test send a relative path.
  std::string read(const char* path) {
    return call("read_local_file_for_upload", path_arguments(path)).json_text;
  }
};

// Credential folders match in any ASCII case and at any depth, even under Music; a file named
// .gnupg is refused too.
TEST_F(UploadPathGuard, CredentialsFoldersAreRefusedInAnyAsciiCase) {
  const fs::path h = home.home();
  for (const fs::path& file :
       {h / ".ssh" / "id_ed25519.wav", h / "Music" / ".AWS" / "loop.wav", h / ".Kube" / "a.wav",
        h / "Music" / ".gnupg", h / ".local" / "share" / "keyrings" / "login.wav",
        h / ".local" / "share" / "KEYRINGS" / "login.wav"}) {
    make_file(file, "x");
    EXPECT_EQ(read(file), error_json(kNotAllowed)) << file;
  }
}

TEST_F(UploadPathGuard, KeyringsAreRefusedWhereTheSystemKeepsThem) {
  const fs::path h = home.home();
  make_file(h / ".local" / "share" / "kwalletd" / "kdewallet.wav", "x");
  // The wallet folder under the default data folder is refused.
  EXPECT_EQ(read(h / ".local" / "share" / "kwalletd" / "kdewallet.wav"), error_json(kNotAllowed));
  // With XDG_DATA_HOME set, the keyrings live in that folder, whatever its name.
  const fs::path data = h / "data";
  ::setenv("XDG_DATA_HOME", data.c_str(), 1);
  for (const fs::path& file :
       {data / "keyrings" / "login.wav", data / "KWALLETD" / "kdewallet.wav"}) {
    make_file(file, "x");
    EXPECT_EQ(read(file), error_json(kNotAllowed)) << file;
  }
  // Other folders in the XDG data folder stay allowed, because the home is an allowed root.
  make_file(data / "samples" / "kick.wav", "k");
  const auto allowed =
      call("read_local_file_for_upload", path_arguments((data / "samples" / "kick.wav").string()));
  ::unsetenv("XDG_DATA_HOME");
  EXPECT_TRUE(allowed.ok) << allowed.json_text;
}

// A credential folder kept as a link is refused by the path as named, even though its target is an
// ordinary folder.
TEST_F(UploadPathGuard, CredentialsFoldersKeptAsLinksAreRefusedByTheirNamedPath) {
  const fs::path h = home.home();
  make_file(h / "dotfiles" / "ssh" / "id_ed25519.wav", "secret");
  make_file(h / "dotfiles" / "keys" / "key.wav", "secret");
  fs::create_directories(h / ".local" / "share");
  fs::create_directories(h / "Music");
  fs::create_symlink(h / "dotfiles" / "ssh", h / ".ssh");
  fs::create_symlink(h / "dotfiles" / "keys", h / ".local" / "share" / "keyrings");
  for (const fs::path& named :
       {h / ".ssh" / "id_ed25519.wav", h / "Music" / ".." / ".ssh" / "id_ed25519.wav",
        h / ".local" / "share" / "keyrings" / "key.wav"}) {
    EXPECT_EQ(read(named), error_json(kNotAllowed)) << named;
  }
  // The same files named by their own place are the user's files.
  const auto reply = call("read_local_file_for_upload",
                          path_arguments((h / "dotfiles" / "ssh" / "id_ed25519.wav").string()));
  // The same file named by its real place is allowed. So a path is judged by its named form as
  // well as where it leads.
  EXPECT_TRUE(reply.ok) << reply.json_text;
  // A relative path is made absolute first (the working folder here is the home folder).
  const fs::path before = fs::current_path();
  // The relative path resolves against the working folder; the old one is restored straight after.
  fs::current_path(h);
  EXPECT_EQ(read(".ssh/id_ed25519.wav"), error_json(kNotAllowed));
  fs::current_path(before);
}

// Covers browser profiles, including packaged copies, mail, certificate stores, wallets, tool
// credentials, shell history, the trash, and this app's own data and web storage.
TEST_F(UploadPathGuard, CredentialPlacesOfOtherProgramsAreRefused) {
  const fs::path h = home.home();
  const fs::path data = h / ".local" / "share";
  for (const fs::path& file : {
           h / ".ssh.zip",
           h / ".mozilla" / "firefox" / "x.default" / "backup.zip",
           h / ".config" / "google-chrome" / "Default" / "profile.zip",
           h / ".config" / "BraveSoftware" / "Brave-Browser" / "profile.zip",
           h / "snap" / "chromium" / "common" / "chromium" / "profile.zip",
           h / ".var" / "app" / "org.mozilla.firefox" / ".mozilla" / "profile.zip",
           h / ".thunderbird" / "x.default" / "mail.zip",
           h / ".pki" / "nssdb" / "certs.zip",
           h / ".electrum" / "wallets" / "default_wallet.zip",
           h / ".docker" / "config.zip",
           h / ".netrc.zip",
           h / ".cargo" / "credentials.toml.zip",
           h / ".Xauthority.zip",
           h / ".bash_history.zip",
           data / "Trash" / "files" / "keys.zip",
           home.app_data() / "mirelo-settings.zip",
           home.app_data() / "WebKit" / "cookies.zip",
           data / "com.mirelotavrin.zerovo-webkit" / "cookies.zip",
       }) {
    make_file(file, "secret");
    EXPECT_EQ(read(file), error_json(kNotAllowed)) << file;
  }
  // Samples in hidden places of the user's own programs are the user's.
  for (const fs::path& file : {
           // A folder being hidden is not enough for refusal: samples under the user's own program
           // folders are allowed.
           h / ".wine" / "drive_c" / "users" / "u" / "Music" / "kick.wav",
           h / ".var" / "app" / "org.ardour.Ardour" / "data" / "kick.wav",
           h / "Music" / "Opera" / "aria.wav",
       }) {
    make_file(file, "k");
    const auto reply = call("read_local_file_for_upload", path_arguments(file.string()));
    EXPECT_TRUE(reply.ok) << file << ": " << reply.json_text;
  }
}

TEST_F(UploadPathGuard, CredentialPlacesFollowTheXdgFolders) {
  const fs::path data = home.root() / "data";
  const fs::path config = home.home() / "conf";
  ::setenv("XDG_DATA_HOME", data.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  const fs::path samples = home.root() / "samples";
  make_file(samples / "kick.wav", "k");
  set_download_folder(home.root().string());  // so that the data folder lies under a root
  std::vector<std::string> answers;
  // The trash and this app's folder under XDG_DATA_HOME, and two folders under XDG_CONFIG_HOME,
  // must be refused.
  for (const fs::path& file :
       {data / "Trash" / "files" / "a.zip", data / "com.mirelotavrin.zerovo" / "a.zip",
        config / "chromium" / "Default" / "a.zip", config / "gh" / "a.zip"}) {
    make_file(file, "secret");
    answers.push_back(read(file));
  }
  // A sample elsewhere under the same root is still answered.
  const auto sample =
      call("read_local_file_for_upload", path_arguments((samples / "kick.wav").string()));
  ::unsetenv("XDG_DATA_HOME");
  ::unsetenv("XDG_CONFIG_HOME");
  for (const std::string& answer : answers)
    EXPECT_EQ(answer, error_json(kNotAllowed));
  EXPECT_TRUE(sample.ok) << sample.json_text;
}

// A home under /var, reached through a link as on systems whose /home leads to /var/home: the
// user's files there are the user's, the rest of /var stays shut.
class HomeUnderVar : public UploadPathGuard {
 protected:
  // Puts the real home under /var/tmp and points HOME at a link to it. Skips where /var/tmp cannot
  // be written.
  void SetUp() override {
    if (!fs::is_directory("/var/tmp") || ::access("/var/tmp", W_OK) != 0)
      GTEST_SKIP() << "/var/tmp cannot be written here";
    std::string pattern = "/var/tmp/zerovo-home-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    real_root_ = pattern;
    fs::create_directories(real_root_ / "home");
    fs::create_symlink(real_root_ / "home", home.root() / "var-home");
    ::setenv("HOME", (home.root() / "var-home").c_str(), 1);
  }
  // Restores HOME, and removes the folder only if SetUp got as far as making it.
  void TearDown() override {
    ::setenv("HOME", home.home().c_str(), 1);
    if (!real_root_.empty())
      fs::remove_all(real_root_);
  }
  fs::path linked_home() const { return home.root() / "var-home"; }
  fs::path real_home() const { return real_root_ / "home"; }

  // Stays empty when SetUp skipped before mkdtemp.
  fs::path real_root_;
};

TEST_F(HomeUnderVar, TheUsersFilesThereAreAllowed) {
  const fs::path sample = linked_home() / "Downloads" / "Mirelo Zerovo" / "kick.wav";
  make_file(sample, "k");
  make_file(linked_home() / "Music" / "snare.wav", "s");
  // The same files are allowed whether named through the link or by their real place under /var.
  for (const fs::path& file :
       {sample, real_home() / "Downloads" / "Mirelo Zerovo" / "kick.wav",
        linked_home() / "Music" / "snare.wav", real_home() / "Music" / "snare.wav"}) {
    const auto reply = call("read_local_file_for_upload", path_arguments(file.string()));
    EXPECT_TRUE(reply.ok) << file << ": " << reply.json_text;
  }
  // Credentials stay refused there, by either name.
  make_file(linked_home() / ".ssh" / "id.wav", "secret");
  make_file(linked_home() / ".local" / "share" / "Trash" / "files" / "a.zip", "secret");
  // Each credential place is refused under both the linked and the real name.
  for (const fs::path& file : {linked_home() / ".ssh" / "id.wav", real_home() / ".ssh" / "id.wav",
                               linked_home() / ".local" / "share" / "Trash" / "files" / "a.zip",
                               real_home() / ".local" / "share" / "Trash" / "files" / "a.zip"}) {
    EXPECT_EQ(read(file), error_json(kNotAllowed)) << file;
  }
}

TEST_F(HomeUnderVar, TheRestOfVarStaysShutEvenUnderTheDownloadFolder) {
  make_file(real_root_ / "other" / "kick.wav", "k");
  // Even with "/" as the download folder, places in /var outside the home are refused.
  set_download_folder("/");
  EXPECT_EQ(read(real_root_ / "other" / "kick.wav"), error_json(kNotAllowed));
  // A neighbour whose name begins like the home is another place.
  make_file(real_root_ / "home2" / "kick.wav", "k");
  // home2 only begins like home, so it is not inside it; matching is by whole folder names.
  EXPECT_EQ(read(real_root_ / "home2" / "kick.wav"), error_json(kNotAllowed));
}

TEST_F(UploadPathGuard, SystemFoldersAreRefusedEvenUnderTheDownloadFolder) {
  // Folders that anybody may write to, inside two system folders.
  std::vector<fs::path> files;
  // Makes a folder inside each system folder that exists, and refuses a file there despite the
  // download folder "/".
  for (const char* base : {"/var/tmp", "/dev/shm"}) {
    if (!fs::is_directory(base))
      continue;
    std::string pattern = std::string(base) + "/zerovo-guard-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    files.push_back(fs::path(pattern) / "kick.wav");
    make_file(files.back(), "k");
  }
  // At least one of the two system folders must exist for the test to mean anything.
  ASSERT_FALSE(files.empty());
  set_download_folder("/");
  for (const fs::path& file : files) {
    EXPECT_EQ(read(file), error_json(kNotAllowed)) << file;
    // Each made folder is removed once checked.
    fs::remove_all(file.parent_path());
  }
}

// Links and ".." are judged by where they lead.
TEST_F(UploadPathGuard, LinksAndDotDotAreJudgedByWhereTheyLead) {
  const fs::path music = home.music();
  make_file(home.home() / ".ssh" / "key.wav", "secret");
  make_file(outside() / "kick.wav", "k");
  make_file(music / "kick.wav", "k");
  fs::create_symlink(home.home() / ".ssh" / "key.wav", music / "innocent.wav");
  fs::create_symlink(outside() / "kick.wav", music / "away.wav");
  fs::create_symlink(home.home() / ".ssh", music / "keys");

  // A harmless-looking link to the key is refused as a denied place.
  EXPECT_EQ(read(music / "innocent.wav"), error_json(kNotAllowed));
  EXPECT_EQ(read(music / "keys" / "key.wav"), error_json(kNotAllowed));
  // A link out of Music to a file outside every root gets the outside refusal.
  EXPECT_EQ(read(music / "away.wav"), error_json(kOutside));
  EXPECT_EQ(read(music / ".." / ".ssh" / "key.wav"), error_json(kNotAllowed));
  EXPECT_EQ(read(home.home() / ".." / "outside" / "kick.wav"), error_json(kOutside));
  const auto allowed = call("read_local_file_for_upload",
                            path_arguments((music / ".." / "Music" / "kick.wav").string()));
  EXPECT_TRUE(allowed.ok) << allowed.json_text;
}

TEST_F(UploadPathGuard, DownloadFolderOutsideHomeIsARoot) {
  const fs::path samples = outside() / "samples";
  make_file(samples / "kick.wav", "k");
  EXPECT_EQ(read(samples / "kick.wav"), error_json(kOutside));
  // A download folder outside home becomes an allowed root once stored.
  set_download_folder(samples.string());
  EXPECT_TRUE(
      call("read_local_file_for_upload", path_arguments((samples / "kick.wav").string())).ok);
  // A neighbour of the download folder whose name merely begins the same is no child of it.
  make_file(outside() / "samples2" / "kick.wav", "k");
  // samples2 only begins like samples, so it is no child of it.
  EXPECT_EQ(read(outside() / "samples2" / "kick.wav"), error_json(kOutside));
}

TEST_F(UploadPathGuard, CredentialsStayRefusedInsideTheDownloadFolder) {
  const fs::path samples = outside() / "samples";
  make_file(samples / ".ssh" / "a.wav", "x");
  set_download_folder(samples.string());
  // The deny list still applies inside the download folder.
  EXPECT_EQ(read(samples / ".ssh" / "a.wav"), error_json(kNotAllowed));
}

TEST_F(UploadPathGuard, SystemDriveDoesNotOpenOtherPlacesHere) {
  make_file(outside() / "kick.wav", "k");
  // No SystemDrive value, including empty, opens another root here.
  for (const char* drive : {"D:", "C:", ""}) {
    ::setenv("SystemDrive", drive, 1);
    EXPECT_EQ(read(outside() / "kick.wav"), error_json(kOutside)) << drive;
  }
  ::unsetenv("SystemDrive");
}

// With HOME unset there is no root at all. HOME is restored before the check, so later tests keep
// their home.
TEST_F(UploadPathGuard, NoUsableRoot) {
  make_file(outside() / "kick.wav", "k");
  // Without a home folder there is no settings folder, no download folder and no known folder.
  ::unsetenv("HOME");
  ::setenv("SystemDrive", "D:", 1);
  const auto reply =
      call("read_local_file_for_upload", path_arguments((outside() / "kick.wav").string()));
  ::unsetenv("SystemDrive");
  ::setenv("HOME", home.home().c_str(), 1);
  EXPECT_EQ(reply.json_text, error_json("Could not resolve allowed folders"));
}

// add_allowed_root canonicalises each path, skips missing ones and keeps each place once.
TEST_F(UploadPathGuard, RootsAreCanonicalExistingAndUnique) {
  fs::create_directories(home.music());
  fs::create_directories(outside());
  fs::create_symlink(home.music(), outside() / "music-link");
  std::vector<fs::path> roots;
  commands::add_allowed_root(roots, outside() / "music-link");
  commands::add_allowed_root(roots, home.music());
  commands::add_allowed_root(roots, home.music() / ".." / "Music");
  commands::add_allowed_root(roots, home.home() / "Documents");  // missing
  // The link, the folder itself and the ".." form all name the same Music folder, and Documents is
  // missing, so only one root remains.
  ASSERT_EQ(roots.size(), 1u);
  EXPECT_EQ(roots[0], *platform::fs_canonical_path(home.music()));

  // The default download folder does not exist yet: the profile is the first root.
  const auto all = commands::allowed_roots(*shell.app());
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all[0], *platform::fs_canonical_path(home.home()));
  EXPECT_EQ(all.size(), 2u);  // the profile and Music
}

}  // namespace
}  // namespace zerovo::testing
