// The upload guard on real folders, through read_local_file_for_upload and directly. The home
// folder is the profile folder, so every file inside it lies under an allowed root.

#include "commands/upload_path_guard.hpp"

#include <stdlib.h>

#include "platform/fs.hpp"
#include "sample_files_fixture.hpp"

namespace zerovo::testing {
namespace {

constexpr std::string_view kNotAllowed = "Path not allowed";
constexpr std::string_view kOutside =
    "File must be in your user folders (Downloads, Documents, Desktop, etc.)";

class UploadPathGuard : public SampleFilesTest {
 protected:
  std::string read(const fs::path& path) {
    return call("read_local_file_for_upload", path_arguments(path.string())).json_text;
  }
};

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

TEST_F(UploadPathGuard, LinksAndDotDotAreJudgedByWhereTheyLead) {
  const fs::path music = home.music();
  make_file(home.home() / ".ssh" / "key.wav", "secret");
  make_file(outside() / "kick.wav", "k");
  make_file(music / "kick.wav", "k");
  fs::create_symlink(home.home() / ".ssh" / "key.wav", music / "innocent.wav");
  fs::create_symlink(outside() / "kick.wav", music / "away.wav");
  fs::create_symlink(home.home() / ".ssh", music / "keys");

  EXPECT_EQ(read(music / "innocent.wav"), error_json(kNotAllowed));
  EXPECT_EQ(read(music / "keys" / "key.wav"), error_json(kNotAllowed));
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
  set_download_folder(samples.string());
  EXPECT_TRUE(
      call("read_local_file_for_upload", path_arguments((samples / "kick.wav").string())).ok);
  // A neighbour of the download folder whose name merely begins the same is no child of it.
  make_file(outside() / "samples2" / "kick.wav", "k");
  EXPECT_EQ(read(outside() / "samples2" / "kick.wav"), error_json(kOutside));
}

TEST_F(UploadPathGuard, CredentialsStayRefusedInsideTheDownloadFolder) {
  const fs::path samples = outside() / "samples";
  make_file(samples / ".ssh" / "a.wav", "x");
  set_download_folder(samples.string());
  EXPECT_EQ(read(samples / ".ssh" / "a.wav"), error_json(kNotAllowed));
}

TEST_F(UploadPathGuard, SystemDriveDoesNotOpenOtherPlacesHere) {
  make_file(outside() / "kick.wav", "k");
  for (const char* drive : {"D:", "C:", ""}) {
    ::setenv("SystemDrive", drive, 1);
    EXPECT_EQ(read(outside() / "kick.wav"), error_json(kOutside)) << drive;
  }
  ::unsetenv("SystemDrive");
}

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

TEST_F(UploadPathGuard, RootsAreCanonicalExistingAndUnique) {
  fs::create_directories(home.music());
  fs::create_directories(outside());
  fs::create_symlink(home.music(), outside() / "music-link");
  std::vector<fs::path> roots;
  commands::add_allowed_root(roots, outside() / "music-link");
  commands::add_allowed_root(roots, home.music());
  commands::add_allowed_root(roots, home.music() / ".." / "Music");
  commands::add_allowed_root(roots, home.home() / "Documents");  // missing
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
