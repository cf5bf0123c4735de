// The updater plugin's commands end to end without a display: manifests and packages served by
// a loopback server, signed at test time with the minisign tool, and a recorder script in place
// of pkexec (the real installer needs root and would change this machine).

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>

#include "../plugins/plugin_call.hpp"
#include "shell/plugins/plugins.hpp"
#include "shell/updater/installer.hpp"
#include "updater_fixture.hpp"

namespace zerovo {
namespace {

namespace fs = std::filesystem;
using shell::Json;
using testing::base64;
using testing::read_file;
using testing::write_file;

// Fixture for the updater's commands. Members are built in declaration order, so `folder` and
// `key_folder` exist before `server` and `keys` take their paths, and the path members below all
// live in `key_folder`. Each test therefore gets fresh folders, a fresh server, a fresh key pair
// and no install record.
class UpdaterPlugin : public ::testing::Test {
 protected:
  // Every test stops at once if the server is down. A 0.2.0 package with an uncompressed
  // 200000-byte payload is then built, served under the name publish() uses by default, and
  // signed. Tests that publish `signature` rely on exactly these bytes.
  void SetUp() override {
    ASSERT_TRUE(server.running()) << "the loopback server did not start";
    // Created up front so tests can call fs::is_empty or list it even when nothing was downloaded;
    // both need the folder to exist.
    fs::create_directories(temp_root);
    // The recorder gets pkexec's arguments; it writes them, the mode of the package file and
    // of its folder, and the package's SHA-256, then exits with the status of exit_code.
    write_file(
        recorder,
        "#!/bin/sh\n"
        "record='" +
            record.string() +
            "'\n"
            "for arg in \"$@\"; do last=\"$arg\"; printf 'arg %s\\n' \"$arg\" >> \"$record\"; "
            "done\n"
            "cat '" +
            error_output.string() +
            "' >&2 2>/dev/null\n"
            "printf 'mode %s\\n' \"$(stat -c %a \"$last\")\" >> \"$record\"\n"
            "printf 'folder %s\\n' \"$(stat -c %a \"$(dirname \"$last\")\")\" >> \"$record\"\n"
            "printf 'sha256 %s\\n' \"$(sha256sum \"$last\" | cut -d' ' -f1)\" >> \"$record\"\n"
            "exit \"$(cat '" +
            exit_code.string() + "' 2>/dev/null || echo 0)\"\n");
    // Owner read, write and execute (0700) lets the script run in place of pkexec. In the script,
    // the loop leaves the final argument in `last`, which is then taken as the package path for
    // stat and sha256sum. A missing exit-code file makes it exit 0, and a missing error-output
    // file writes nothing to stderr.
    fs::permissions(recorder, fs::perms::owner_all);
    package =
        testing::build_debian_package(key_folder.path(), "0.2.0", std::string(200000, 'p'), "none");
    // publish() points the manifest at this name when no other URL is given.
    write_file(folder.path() / "app_0.2.0_amd64.deb", package);
    // The trusted comment's text is found and replaced in the tampering test, so it must appear
    // verbatim in the signature file.
    signature = keys.sign(folder.path() / "app_0.2.0_amd64.deb", "mirelo-zerovo 0.2.0");
  }

  // Starts from the real installer command and replaces only its first element (the program), so
  // the recorder receives the real arguments. The target and architecture match the manifest's
  // linux-x86_64 entry and the amd64 packages built here. Loopback http is allowed because the
  // server speaks plain http. Other http hosts are still expected to be refused, as
  // ServerAndManifestProblemsAreReported shows.
  shell::updater::UpdaterOptions options() const {
    shell::updater::UpdaterOptions given;
    given.installer = shell::updater::system_installer_command();
    given.installer.front() = recorder.string();
    given.download_root = temp_root;
    given.target = "linux-x86_64";
    given.package_architecture = "amd64";
    given.allow_loopback_http = true;
    return given;
  }
  // The section the plugin reads: one endpoint on the loopback server, and the public key in
  // base64. The windows install mode is checked at start even on Linux (see
  // StartRefusesAnUnusableConfiguration).
  Json config() const {
    return Json{{"endpoints", Json::array({server.url("/latest.json")})},
                {"pubkey", keys.public_key_base64()},
                {"windows", {{"installMode", "passive"}}}};
  }
  // Returns the plugin even when initialize failed, after a non-fatal expectation, so the test
  // goes on. Tests assign the result to `plugin`, which call() dereferences.
  std::unique_ptr<shell::Plugin> started_plugin(const Json& section) {
    auto made = shell::make_updater_plugin(options());
    auto started = made->initialize(section, shell.app());
    EXPECT_TRUE(started.has_value()) << started.error();
    return made;
  }
  // The signature goes into the manifest as base64 of the whole signature file text. The
  // windows-x86_64 entry sits beside the target that options() selects.
  void publish(const std::string& version, const std::string& signature_text,
               std::string url = "") {
    Json manifest = {
        {"version", version},
        {"notes", "New sounds"},
        {"pub_date", "2025-02-01T10:00:00Z"},
        {"platforms",
         {{"linux-x86_64",
           {{"url", url.empty() ? server.url("/app_0.2.0_amd64.deb") : url},
            {"signature", base64(signature_text)}}},
          {"windows-x86_64", {{"url", "https://dl.example/setup.exe"}, {"signature", "eA=="}}}}}};
    // Overwrites the previous manifest, so loops over cases reuse one file, and the next check
    // reads the new one.
    write_file(folder.path() / "latest.json", manifest.dump());
  }

  // `plugin` must be set before any command; args travel as JSON text.
  testing::PluginAnswer call(const std::string& command, const Json& args) {
    return testing::call_plugin(shell, *plugin, command, args.dump());
  }
  // Expects a handled success but keeps running on failure, returning whatever value the reply
  // held.
  Json ok(const std::string& command, const Json& args = Json::object()) {
    auto answer = call(command, args);
    EXPECT_TRUE(answer.handled) << command;
    EXPECT_TRUE(answer.reply.ok) << command << ": " << answer.reply.json_text;
    return answer.value();
  }
  // Returns the error text when the reply's value is a string, else the raw reply JSON, so a
  // mismatch shows what came back.
  std::string error(const std::string& command, const Json& args = Json::object()) {
    auto answer = call(command, args);
    EXPECT_TRUE(answer.handled) << command;
    EXPECT_FALSE(answer.reply.ok) << command << " answered " << answer.reply.json_text;
    return answer.value().is_string() ? answer.value().get<std::string>() : answer.reply.json_text;
  }
  // When check finds nothing (null) or fails, this returns 0 instead of reading a missing "id".
  uint64_t check_id() {
    const Json update = ok("check");
    EXPECT_TRUE(update.is_object()) << update;
    return update.is_object() ? update["id"].get<uint64_t>() : 0;
  }
  // Only the recorder writes `record`, and each test's folder starts empty, so its existence means
  // the installer command ran at least once.
  bool installer_ran() const { return fs::exists(record); }

  testing::TestShell shell;
  testing::TempFolder folder;
  testing::TempFolder key_folder;
  // Needs `folder` built before it; it serves manifests and packages written there.
  testing::LoopbackServer server{folder.path()};
  // Keys live apart from the served folder, so key files are never reachable over HTTP.
  testing::MinisignKeys keys{key_folder.path()};
  fs::path temp_root = key_folder.path() / "tmp";
  fs::path recorder = key_folder.path() / "record-install.sh";
  fs::path record = key_folder.path() / "install-record.txt";
  // Absent until a test writes it; the recorder then exits 0.
  fs::path exit_code = key_folder.path() / "exit-code";
  // Absent until a test writes it; the recorder then prints nothing on stderr.
  fs::path error_output = key_folder.path() / "error-output";
  std::string package;
  std::string signature;
  std::unique_ptr<shell::Plugin> plugin;
};

// Checks that comparison follows SemVer precedence. A pre-release of 0.1.22 is newer than 0.1.21,
// and build metadata is ignored, so 0.1.21+other equals the current version. 0.1.21-rc.1 precedes
// 0.1.21, and 0.1.3 is older because components compare as numbers (3 < 21), not as text.
TEST_F(UpdaterPlugin, CheckReportsOnlyAVersionNewerThanThePackage) {
  plugin = started_plugin(config());
  struct Case {
    const char* version;
    bool update;
  };
  // The package's version is 0.1.21.
  const Case cases[] = {{"0.2.0", true},   {"0.1.22-beta.1", true}, {"1.0.0+build.5", true},
                        {"0.1.21", false}, {"0.1.21+other", false}, {"0.1.21-rc.1", false},
                        {"0.1.3", false},  {"0.0.99", false}};
  for (const Case& c : cases) {
    publish(c.version, signature);
    const Json answer = ok("check");
    if (!c.update) {
      // No update is answered with JSON null, not an error.
      EXPECT_EQ(answer, Json()) << c.version;
      continue;
    }
    ASSERT_TRUE(answer.is_object()) << c.version << ": " << answer;
    EXPECT_EQ(answer["version"], c.version);
    EXPECT_EQ(answer["currentVersion"], "0.1.21");
    EXPECT_EQ(answer["date"], "2025-02-01T10:00:00Z");
    EXPECT_EQ(answer["body"], "New sounds");
    EXPECT_EQ(answer["target"], "linux-x86_64");
    EXPECT_EQ(answer["rawJson"]["version"], c.version);
    // The id is what download and install take afterwards.
    EXPECT_TRUE(answer["id"].is_number_unsigned());
  }
}

TEST_F(UpdaterPlugin, DownloadReportsProgressToTheCallerAndInstallGetsOnlyTheVerifiedBytes) {
  plugin = started_plugin(config());
  publish("0.2.0", signature);
  const uint64_t id = check_id();
  // Install before any download is refused, and the recorder stays unrun.
  EXPECT_EQ(error("install", {{"id", id}}),
            "the update has not been downloaded and verified: download it first");
  EXPECT_FALSE(installer_ran());

  // The download answers null at once. Progress events reach the shell through its event loop, so
  // the loop is drained before they are read.
  EXPECT_EQ(ok("download", {{"id", id}, {"channel", 7}}), Json());
  testing::drain_event_loop(shell);
  const auto events = shell.events().events();
  const auto targets = shell.events().targets();
  // At least Started, one Progress and Finished.
  ASSERT_GE(events.size(), 3u);
  uint64_t total = 0;
  for (size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i].first, "updater://download-progress");
    // Events go only to the page that called, with the channel number it gave.
    EXPECT_EQ(targets[i], std::optional<std::string>("main")) << "only the calling page";
    const Json& payload = events[i].second;
    EXPECT_EQ(payload["channel"], 7);
    if (i == 0) {
      // contentLength is the whole package file: the 200000-byte payload plus the Debian archive
      // around it.
      EXPECT_EQ(payload, (Json{{"channel", 7},
                               {"event", "Started"},
                               {"data", {{"contentLength", package.size()}}}}));
    } else if (i + 1 == events.size()) {
      EXPECT_EQ(payload, (Json{{"channel", 7}, {"event", "Finished"}}));
    } else {
      EXPECT_EQ(payload["event"], "Progress");
      total += payload["data"]["chunkLength"].get<uint64_t>();
    }
  }
  // The Progress chunks add up to exactly the file size, so every byte is reported once.
  EXPECT_EQ(total, package.size());
  EXPECT_FALSE(installer_ran()) << "download alone installs nothing";

  // Installing the already verified download needs no second transfer.
  EXPECT_EQ(ok("install", {{"id", id}}), (Json{{"version", "0.2.0"}, {"restartRequired", true}}));
  std::vector<std::string> expected;
  for (const std::string& arg : shell::updater::system_installer_command())
    expected.push_back("arg " + arg);
  expected.erase(expected.begin());  // the recorder stands in for pkexec itself
  std::vector<std::string> lines;
  std::ifstream in(record);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  // One "arg" line per command argument after the program, then the package path the updater
  // appended as the last argument, then the mode, folder and sha256 lines: four more than
  // `expected`.
  ASSERT_EQ(lines.size(), expected.size() + 4) << read_file(record);
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(lines[i], expected[i]);
  // The path line reads "arg PATH"; substr(4) drops "arg ".
  const fs::path installed = lines[expected.size()].substr(4);
  EXPECT_EQ(installed.filename(), "mirelo-zerovo-0.2.0.deb");
  // The package sits in one folder directly under the download root.
  EXPECT_EQ(installed.parent_path().parent_path(), temp_root);
  // The installer saw the file as 0600 and its folder as 0700.
  EXPECT_EQ(lines[expected.size() + 1], "mode 600");
  EXPECT_EQ(lines[expected.size() + 2], "folder 700");
  // The installer got byte for byte the package that was served and verified.
  EXPECT_EQ(lines[expected.size() + 3], "sha256 " + testing::sha256_hex(package));
  EXPECT_TRUE(fs::is_empty(temp_root)) << "the package file is removed after the install";
  // Installed: the update is done with.
  EXPECT_TRUE(error("install", {{"id", id}}).starts_with("no update is known under the id"));
}

// Covers four kinds of tampering. Each case is refused at download and again at
// download_and_install, and neither keeps bytes for install.
TEST_F(UpdaterPlugin, EveryTamperingIsRefusedAndNothingIsInstalled) {
  plugin = started_plugin(config());
  testing::TempFolder other_folder;
  testing::MinisignKeys other_keys(other_folder.path());
  std::string tampered = package;
  // Flipping one bit (0x20) of byte 100 changes the file's hash while the fixture's signature
  // stays the same.
  tampered[100] ^= 0x20;
  write_file(folder.path() / "tampered.deb", tampered);
  write_file(folder.path() / "other.deb", package);
  // Same bytes, a valid signature, but from a key pair the configuration does not name.
  const std::string other_signature = other_keys.sign(folder.path() / "other.deb", "x");
  std::string changed_comment = signature;
  // 19 is the length of "mirelo-zerovo 0.2.0". The trusted comment changes while the global
  // signature over it stays as signed.
  changed_comment.replace(changed_comment.find("mirelo-zerovo 0.2.0"), 19, "mirelo-zerovo 9.9.9");

  struct Case {
    const char* name;
    std::string signature;
    std::string url;
    std::string reason;
  };
  // An empty url serves the fixture's own package. The other-key reason is a prefix, since the
  // text goes on after "key ".
  const Case cases[] = {
      {"tampered package", signature, server.url("/tampered.deb"),
       "the update's signature does not match the public key"},
      {"signed with another key", other_signature, "", "the update was signed with the key "},
      {"tampered trusted comment", changed_comment, "",
       "the trusted comment of the update's signature does not match its global signature"},
      {"truncated signature", signature.substr(0, signature.size() - 30), "",
       "the update's signature is not a minisign signature"},
  };
  for (const Case& c : cases) {
    publish("0.2.0", c.signature, c.url);
    // A new check for each case reads the manifest just published.
    const uint64_t id = check_id();
    EXPECT_TRUE(error("download", {{"id", id}}).starts_with(c.reason)) << c.name;
    EXPECT_EQ(error("install", {{"id", id}}),
              "the update has not been downloaded and verified: download it first")
        << c.name << ": refused bytes are not kept";
    // The combined command fails with the same reason before any install.
    EXPECT_TRUE(error("download_and_install", {{"id", id}}).starts_with(c.reason)) << c.name;
  }
  EXPECT_FALSE(installer_ran());
}

// The download inside download_and_install succeeds. Only the install fails, and the verified
// download is kept, so `install` can be retried with the same id.
TEST_F(UpdaterPlugin, DownloadAndInstallDoesBothAndAFailedInstallCanBeRetried) {
  plugin = started_plugin(config());
  publish("0.2.0", signature);
  const uint64_t id = check_id();
  // Status 126 with pkexec's "Request dismissed" message counts as a cancelled prompt.
  write_file(exit_code, "126");
  write_file(error_output, "Error executing command as another user: Request dismissed\n");
  EXPECT_EQ(error("download_and_install", {{"id", id}, {"channel", "c1"}}),
            "the installation was cancelled at the system's authentication prompt");
  // pkexec's status 127 stands for every other refusal; its message tells them apart. The
  // recorder stands in for pkexec (the real one needs a polkit authority and root): it writes
  // pkexec's own messages on its error output and exits with its status.
  struct Case {
    const char* status;
    const char* output;
    std::string text;
  };
  // Status 127 is told apart by pkexec's message. Without a pkexec message, the text is passed on
  // with the status. For status 100, the lock messages turn into the busy text, whose 60 seconds
  // matches the DPkg::Lock::Timeout checked below. Otherwise the E: line without its prefix is
  // kept, and the W: line is skipped; empty output leaves only the status.
  const Case cases[] = {
      {"127",
       "Error executing command as another user: Not authorized\n\nThis incident has been "
       "reported.\n",
       "the system did not authorise the installation"},
      {"127", "Error executing command as another user: No authentication agent found.\n",
       "the installation could not be authorised: no authentication agent runs in this session "
       "to ask for the password (log in to a desktop session, or install the update as an "
       "administrator)"},
      {"127",
       "Error getting authority: Error initializing authority: Could not connect: No such file "
       "or directory\n",
       "the installation could not be authorised: the system's polkit authority could not be "
       "reached"},
      {"127", "/usr/bin/env: '/usr/bin/apt-get': No such file or directory\n",
       "the system installer failed with exit status 127: /usr/bin/env: '/usr/bin/apt-get': No "
       "such file or directory"},
      // apt-get waited DPkg::Lock::Timeout seconds for the lock, then gave up.
      {"100",
       "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 "
       "(unattended-upgr)\nE: Unable to acquire the dpkg frontend lock "
       "(/var/lib/dpkg/lock-frontend), is another process using it?\n",
       "another package manager is busy (waited 60 seconds for it to finish): try again once it "
       "has finished"},
      {"100", "W: something\nE: Unable to locate package x\n",
       "the system installer failed with exit status 100: Unable to locate package x"},
      {"100", "", "the system installer failed with exit status 100"},
  };
  // Each retry uses the same id: no new check or download is needed between failed installs.
  for (const Case& c : cases) {
    write_file(exit_code, c.status);
    write_file(error_output, c.output);
    EXPECT_EQ(error("install", {{"id", id}}), c.text) << c.output;
  }
  write_file(exit_code, "0");
  write_file(error_output, "");
  EXPECT_EQ(ok("install", {{"id", id}}), (Json{{"version", "0.2.0"}, {"restartRequired", true}}));
  testing::drain_event_loop(shell);
  // The progress events came from the download inside download_and_install, with the text channel
  // "c1".
  EXPECT_EQ(shell.events().events().front().second["channel"], "c1");
  // The successful install leaves the download root empty.
  EXPECT_TRUE(fs::is_empty(temp_root));
}

TEST(UpdaterInstaller, AptWaitsABoundedTimeForTheLockOfAnotherPackageManager) {
  const auto command = shell::updater::system_installer_command();
  // The value must follow "-o" directly, and "-o" must come before "install", since apt-get reads
  // its options before its command.
  const auto option = std::find(command.begin(), command.end(), "-o");
  ASSERT_NE(option, command.end());
  ASSERT_NE(option + 1, command.end());
  EXPECT_EQ(*(option + 1), "DPkg::Lock::Timeout=60");
  EXPECT_LT(option - command.begin(),
            std::find(command.begin(), command.end(), "install") - command.begin())
      << "apt-get's options come before its command";
}

TEST_F(UpdaterPlugin, NoAuthorityIsReportedBeforeAnythingIsDownloaded) {
  // The system bus of this machine has no polkit authority to ask: the check is replaced here by
  // one that gives the real check's error (the real check is tested in polkit_authority_test).
  auto given = options();
  int asked = 0;
  // Counts the calls to the authority check; the expected error is returned each time.
  given.check_authority = [&asked]() -> std::expected<void, std::string> {
    ++asked;
    return std::unexpected(std::string(
        "cannot install updates: no polkit authority answers on the system bus (no owner)"));
  };
  plugin = shell::make_updater_plugin(given);
  ASSERT_TRUE(plugin->initialize(config(), shell.app()).has_value());
  publish("0.2.0", signature);
  const uint64_t id = check_id();
  EXPECT_EQ(error("download", {{"id", id}, {"channel", 1}}),
            "cannot install updates: no polkit authority answers on the system bus (no owner)");
  // One call in all, across initialize, check and download.
  EXPECT_EQ(asked, 1);
  testing::drain_event_loop(shell);
  // No event was sent, so the refusal came before any transfer started.
  EXPECT_TRUE(shell.events().events().empty()) << "no download started";
  EXPECT_FALSE(installer_ran());
}

TEST_F(UpdaterPlugin, AMissingInstallerIsReportedBeforeAnythingIsDownloaded) {
  auto given = options();
  // A path in the test's folder that does not exist, used as the installer program.
  given.installer.front() = (key_folder.path() / "no-pkexec").string();
  plugin = shell::make_updater_plugin(given);
  ASSERT_TRUE(plugin->initialize(config(), shell.app()).has_value());
  publish("0.2.0", signature);
  const uint64_t id = check_id();
  // "os error 2" is ENOENT from the attempt to find the program.
  const std::string missing = "cannot install updates: the system installer " +
                              given.installer.front() +
                              " is not available: No such file or directory (os error 2)";
  EXPECT_EQ(error("download", {{"id", id}, {"channel", 1}}), missing);
  // The combined command is refused the same way, before downloading.
  EXPECT_EQ(error("download_and_install", {{"id", id}, {"channel", 2}}), missing);
  testing::drain_event_loop(shell);
  EXPECT_TRUE(shell.events().events().empty()) << "no download started";
  // Nothing was kept, so a plain install still has nothing to run.
  EXPECT_EQ(error("install", {{"id", id}}),
            "the update has not been downloaded and verified: download it first");
}

// A package signed with our key but of another release (an old one served under a newer
// manifest) is refused after the download and never installed.
TEST_F(UpdaterPlugin, ASignedPackageOfAnotherVersionIsRefused) {
  // The old package uses gzip, a second compression path for reading its control file.
  plugin = started_plugin(config());
  const std::string old_package =
      testing::build_debian_package(key_folder.path(), "0.1.0", "the old release", "gzip");
  write_file(folder.path() / "old.deb", old_package);
  // Correct key and a matching trusted comment for 0.1.0, but the manifest calls it 0.2.0.
  const std::string old_signature = keys.sign(folder.path() / "old.deb", "mirelo-zerovo 0.1.0");
  publish("0.2.0", old_signature, server.url("/old.deb"));
  const uint64_t id = check_id();
  // The refusal names the version read from the package and the manifest's version.
  const std::string refusal = "the update package is version 0.1.0, not the release's 0.2.0";
  EXPECT_EQ(error("download", {{"id", id}}), refusal);
  EXPECT_EQ(error("install", {{"id", id}}),
            "the update has not been downloaded and verified: download it first");
  EXPECT_EQ(error("download_and_install", {{"id", id}}), refusal);
  EXPECT_FALSE(installer_ran());
}

// A signed package of the right version is still refused when it is not this program's package:
// another name, another architecture, or one that would make apt remove this program.
TEST_F(UpdaterPlugin, ASignedPackageThatIsNotThisProgramsIsRefused) {
  plugin = started_plugin(config());
  struct Case {
    testing::PackageFields fields;
    std::string refusal;
  };
  const std::string conflict = ": installing it would remove this program";
  // Designated initializers leave the other fields at their defaults (mirelo-zerovo, amd64), so
  // each case changes one thing. "all" is refused because only an exact architecture is accepted.
  // Version constraints, the ":any" qualifier, other entries and a folded continuation line do not
  // hide this program's name.
  const Case cases[] = {
      {{.name = "mirelo-zerovo-tools"},
       "the update is the package \"mirelo-zerovo-tools\", not \"mirelo-zerovo\""},
      {{.architecture = "arm64"}, "the update is built for the architecture arm64, not amd64"},
      {{.architecture = "all"}, "the update is built for the architecture all, not amd64"},
      {{.extra = "Conflicts: mirelo-zerovo\n"},
       "the update declares Conflicts with mirelo-zerovo" + conflict},
      {{.extra = "Breaks: libfoo (>= 1), mirelo-zerovo:any (<< 9.0)\n"},
       "the update declares Breaks with mirelo-zerovo" + conflict},
      {{.extra = "Replaces: other-app, mirelo-zerovo (<< 0.2.0)\n"},
       "the update declares Replaces with mirelo-zerovo" + conflict},
      {{.extra = "Conflicts: libfoo,\n mirelo-zerovo\n"},
       "the update declares Conflicts with mirelo-zerovo" + conflict},
  };
  int number = 0;
  for (const Case& c : cases) {
    // A new file name per case means the server never serves the bytes of an earlier case.
    const std::string name = "foreign-" + std::to_string(++number) + ".deb";
    write_file(folder.path() / name,
               testing::build_debian_package(key_folder.path(), "0.2.0", "p", "gzip", c.fields));
    publish("0.2.0", keys.sign(folder.path() / name, "mirelo-zerovo 0.2.0"),
            server.url("/" + name));
    const uint64_t id = check_id();
    EXPECT_EQ(error("download", {{"id", id}}), c.refusal);
    EXPECT_EQ(error("install", {{"id", id}}),
              "the update has not been downloaded and verified: download it first");
    EXPECT_EQ(error("download_and_install", {{"id", id}}), c.refusal);
  }
  EXPECT_FALSE(installer_ran());
  // Refused downloads leave no file or folder behind.
  EXPECT_TRUE(fs::is_empty(temp_root)) << "refused packages are removed";

  // Relations that only name other packages are the package's own business.
  write_file(folder.path() / "fine.deb",
             testing::build_debian_package(
                 key_folder.path(), "0.2.0", "p", "gzip",
                 {.extra = "Conflicts: mirelo-zerovo-legacy\nReplaces: mirelo\n"}));
  // mirelo-zerovo-legacy and mirelo are other names, and the name is matched whole, so this
  // package is accepted.
  publish("0.2.0", keys.sign(folder.path() / "fine.deb", "mirelo-zerovo 0.2.0"),
          server.url("/fine.deb"));
  EXPECT_EQ(ok("download", {{"id", check_id()}}), Json());
}

TEST_F(UpdaterPlugin, TheDownloadGoesToAPrivateFileInTheDownloadFolder) {
  plugin = started_plugin(config());
  publish("0.2.0", signature);
  const uint64_t id = check_id();
  EXPECT_EQ(ok("download", {{"id", id}}), Json());
  // One entry in the root: the folder made for this download.
  const std::vector<fs::path> folders{fs::directory_iterator(temp_root), fs::directory_iterator()};
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_TRUE(folders[0].filename().string().starts_with("mirelo-zerovo-update-"));
  // owner_all is 0700; the file below is 0600.
  EXPECT_EQ(fs::status(folders[0]).permissions(), fs::perms::owner_all);
  const fs::path file = folders[0] / "mirelo-zerovo-0.2.0.deb";
  EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(read_file(file), package);
}

// The floor is 1 KiB/s over two minutes; the tests shorten the window to two seconds (the
// updater's options take it), which keeps the floor's rate and the tests short.
TEST_F(UpdaterPlugin, AStalledDownloadEndsAndASteadySlowOneCompletes) {
  auto given = options();
  // The updater's options take the window; the floor's rate of 1024 bytes per second stays as in
  // the program.
  given.download_speed_window = std::chrono::seconds(2);
  plugin = shell::make_updater_plugin(given);
  ASSERT_TRUE(plugin->initialize(config(), shell.app()));
  // 2 KiB a second, a throttled mobile line: a package of about 10 KiB arrives in five seconds.
  const std::string small =
      testing::build_debian_package(key_folder.path(), "0.2.0", std::string(9000, 's'), "none");
  write_file(folder.path() / "slow.deb", small);
  // A ".trickle" file beside the package sets the server's rate for it: 2048 bytes per second,
  // twice the floor.
  write_file(folder.path() / "slow.deb.trickle", "2048");
  publish("0.2.0", keys.sign(folder.path() / "slow.deb", "mirelo-zerovo 0.2.0"),
          server.url("/slow.deb"));
  EXPECT_EQ(ok("download", {{"id", check_id()}}), Json());

  // 3 bytes a second: stalled.
  write_file(folder.path() / "app_0.2.0_amd64.deb.trickle", "3");
  publish("0.2.0", signature);
  const uint64_t id = check_id();
  // At 3 bytes a second, about 6 bytes arrive in the 2-second window, far under 2048. The message
  // names the URL, the rate and the window.
  EXPECT_EQ(error("download", {{"id", id}}),
            "the download from " + server.url("/app_0.2.0_amd64.deb") +
                " was slower than 1024 bytes per second over 2 seconds");
  EXPECT_EQ(error("install", {{"id", id}}),
            "the update has not been downloaded and verified: download it first");
  EXPECT_FALSE(installer_ran());
}

TEST_F(UpdaterPlugin, ServerAndManifestProblemsAreReported) {
  // A ".status" file beside the path makes the server answer that status, here 404.
  write_file(folder.path() / "gone.json.status", "404");
  write_file(folder.path() / "not-a-package.bin", "just some signed bytes");
  // A valid signature over bytes that are not a Debian package.
  const std::string plain_signature = keys.sign(folder.path() / "not-a-package.bin", "x");

  Json two = config();
  two["endpoints"] = Json::array({server.url("/gone.json"), server.url("/latest.json")});
  plugin = started_plugin(two);
  publish("0.2.0", signature);
  // The first endpoint fails with 404, and the second one's manifest is used.
  EXPECT_TRUE(ok("check").is_object()) << "the second endpoint answers when the first fails";

  Json gone = config();
  gone["endpoints"] = Json::array({server.url("/gone.json")});
  plugin = started_plugin(gone);
  // With no other endpoint left, the failure of the only one is reported.
  EXPECT_EQ(error("check"), "the update server answered HTTP 404 for " + server.url("/gone.json"));

  plugin = started_plugin(config());
  // The manifest's download URL is checked at check time; plain http to a host that is not
  // loopback is refused.
  publish("0.2.0", signature, "http://downloads.example/app.deb");
  EXPECT_EQ(error("check"), "update downloads must use https: http://downloads.example/app.deb");

  publish("0.2.0", plain_signature, server.url("/not-a-package.bin"));
  const uint64_t id = check_id();
  // Signature checking passes; reading the package fails afterwards.
  EXPECT_EQ(error("download", {{"id", id}}), "the update is not a Debian package")
      << "the signature is good, but no version can be read from the bytes";
  EXPECT_EQ(error("install", {{"id", id}}),
            "the update has not been downloaded and verified: download it first");
  EXPECT_FALSE(installer_ran());

  // An id that no check produced.
  EXPECT_EQ(error("download", {{"id", 999}}),
            "no update is known under the id 999: check for updates first");
  // The channel must be a number or text; an array is refused with the command's full name.
  EXPECT_EQ(error("download", {{"id", id}, {"channel", Json::array()}}),
            "invalid args `channel` for command `plugin:updater|download`: invalid type: "
            "sequence, expected a number or a text");
  // relaunch is not a command of this plugin, so the call is not handled.
  EXPECT_FALSE(call("relaunch", Json::object()).handled);
}

TEST_F(UpdaterPlugin, StartRefusesAnUnusableConfiguration) {
  struct Case {
    const char* name;
    Json section;
    std::string text;
  };
  Json http_endpoint = config();
  http_endpoint["endpoints"] = {"http://updates.example/latest.json"};
  Json bad_key = config();
  // "AAAA" decodes to 3 bytes, while a minisign public key line holds 42: 2 for the algorithm, 8
  // for the key id and 32 for the key.
  bad_key["pubkey"] = base64("untrusted comment: nothing\nAAAA\n");
  Json bad_mode = config();
  bad_mode["windows"]["installMode"] = "loud";
  Json no_endpoints = config();
  no_endpoints["endpoints"] = Json::array();
  const Case cases[] = {
      {"no section", Json(), "the updater needs its configuration section"},
      {"http endpoint", http_endpoint,
       "update endpoints must use https: http://updates.example/latest.json"},
      {"no endpoints", no_endpoints, "`endpoints` must be a list of at least one URL"},
      {"bad key", bad_key,
       "the public key is not a minisign public key: the public key line has 3 bytes instead of "
       "42"},
      {"bad install mode", bad_mode,
       "`windows.installMode` must be \"basicUi\", \"quiet\" or \"passive\""},
  };
  for (const Case& c : cases) {
    // A fresh plugin per case, so no configuration from an earlier case carries over.
    auto made = shell::make_updater_plugin(options());
    auto started = made->initialize(c.section, shell.app());
    ASSERT_FALSE(started.has_value()) << c.name;
    EXPECT_EQ(started.error(), c.text) << c.name;
  }
  // The shipped configuration's reader keys, all off, and unknown keys are accepted.
  Json full = config();
  // These keys are accepted when false, and an unknown key such as "somethingElse" does not make
  // start fail.
  full["dangerousInsecureTransportProtocol"] = false;
  full["dangerousAcceptInvalidCerts"] = false;
  full["dangerousAcceptInvalidHostnames"] = false;
  full["somethingElse"] = 1;
  EXPECT_TRUE(shell::make_updater_plugin(options())->initialize(full, shell.app()).has_value());
}

}  // namespace
}  // namespace zerovo
