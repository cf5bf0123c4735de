/*
 * Helpers shared by the updater tests: base64 and SHA-256 through libsodium, reading and writing
 * whole files, a temporary folder deleted with its contents when it goes, and wrappers around
 * outside tools. MinisignKeys and build_debian_package run minisign and dpkg-deb through the shell
 * with quoted paths and throw when a command fails. LoopbackServer starts a Python script and
 * learns its port from the first number the script prints. debian_package_bytes only imitates the
 * start of a package, so parsers meet a known, incomplete archive.
 */
#include "updater_fixture.hpp"

#include <signal.h>
#include <sodium.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace zerovo::testing {
namespace {

namespace fs = std::filesystem;

// Wraps the path in single quotes and writes each quote inside as '\'' (close, escaped quote,
// reopen), so a'b becomes 'a'\''b' and the shell reads it as one word.
std::string shell_quoted(const fs::path& path) {
  std::string out = "'";
  for (char c : path.string()) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

// Any nonzero status, a shell that could not run the command included, becomes an exception that
// ends the test.
void run_or_throw(const std::string& command) {
  if (std::system(command.c_str()) != 0)
    throw std::runtime_error("command failed: " + command);
}

}  // namespace

std::string base64(std::string_view bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_file(const fs::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string sha256_hex(std::string_view bytes) {
  unsigned char hash[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(hash, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  // The 32 hash bytes become 64 hex digits; the extra byte takes the NUL that sodium_bin2hex
  // writes, removed afterwards.
  std::string out(sizeof hash * 2 + 1, '\0');
  sodium_bin2hex(out.data(), out.size(), hash, sizeof hash);
  out.pop_back();
  return out;
}

TempFolder::TempFolder() {
  // mkdtemp creates the folder and replaces the XXXXXX in place, so pattern then holds the real
  // path.
  std::string pattern = (fs::temp_directory_path() / "zerovo-updater-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  // Removal errors go into ignored instead of being thrown from the destructor.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

MinisignKeys::MinisignKeys(const fs::path& folder)
    : public_file_(folder / "key.pub"), secret_file_(folder / "key.sec") {
  // -G makes a key pair, -W leaves the secret key without a password so signing asks for nothing,
  // and -f overwrites an existing pair.
  run_or_throw("minisign -G -W -f -p " + shell_quoted(public_file_) + " -s " +
               shell_quoted(secret_file_) + " >/dev/null 2>&1");
}

std::string MinisignKeys::sign(const fs::path& file, std::string_view trusted_comment,
                               bool legacy) const {
  const fs::path signature = file.string() + ".minisig";
  fs::remove(signature);
  // -l makes a legacy signature over the file itself rather than its hash, and -t sets the trusted
  // comment.
  run_or_throw(std::string("minisign -S -W") + (legacy ? " -l" : "") + " -s " +
               shell_quoted(secret_file_) + " -m " + shell_quoted(file) + " -x " +
               shell_quoted(signature) + " -t " + shell_quoted(std::string(trusted_comment)) +
               " >/dev/null 2>&1");
  return read_file(signature);
}

LoopbackServer::LoopbackServer(const fs::path& root) {
  int out[2];
  // If no pipe can be made, no server is started.
  if (pipe(out) != 0)
    return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The script's standard output goes to the pipe's write end, and the child drops its copy of the
  // read end.
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  const std::string script = UPDATE_SERVER_SCRIPT;
  const std::string folder = root.string();
  char* argv[] = {const_cast<char*>("python3"), const_cast<char*>(script.c_str()),
                  const_cast<char*>(folder.c_str()), nullptr};
  const int spawned = posix_spawnp(&pid_, "python3", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes its write end so reading sees end of file if the script exits before
  // printing a port.
  close(out[1]);
  if (spawned != 0) {
    pid_ = -1;
    close(out[0]);
    return;
  }
  FILE* reader = fdopen(out[0], "r");
  // The first integer the script prints is taken as its port; anything else leaves port 0.
  if (reader == nullptr || std::fscanf(reader, "%d", &port_) != 1)
    port_ = 0;
  if (reader != nullptr)
    std::fclose(reader);
}

LoopbackServer::~LoopbackServer() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

// A server that did not start gives a URL with port 0.
std::string LoopbackServer::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

// Only the ar magic and a debian-binary member holding "2.0\n" are real; the payload follows with
// no member header, so the result is never an installable package.
std::string debian_package_bytes(std::string_view payload) {
  return "!<arch>\ndebian-binary   0           0     0     100644  4         `\n2.0\n" +
         std::string(payload);
}

std::string build_debian_package(const fs::path& work, std::string_view version,
                                 std::string_view payload, std::string_view compression,
                                 const PackageFields& fields) {
  // The folder name joins name, architecture, version, compression and a hash of the extra fields,
  // so builds differing in any of them do not share a tree.
  const fs::path root = work / ("package-" + fields.name + "-" + fields.architecture + "-" +
                                std::string(version) + "-" + std::string(compression) + "-" +
                                std::to_string(std::hash<std::string>{}(fields.extra)));
  // An old tree of the same name is removed so files of an earlier build do not end up in this
  // package.
  fs::remove_all(root);
  fs::create_directories(root / "DEBIAN");
  fs::create_directories(root / "usr/share/mirelo-zerovo-test");
  // fields.extra is placed as is between Architecture and Maintainer, so it must end with its own
  // newline.
  write_file(root / "DEBIAN/control",
             "Package: " + fields.name + "\nVersion: " + std::string(version) +
                 "\nArchitecture: " + fields.architecture + "\n" + fields.extra +
                 "Maintainer: Tests <t@example>\nDescription: an update for the tests\n");
  write_file(root / "usr/share/mirelo-zerovo-test/payload", payload);
  const fs::path deb = root.string() + ".deb";
  // --root-owner-group records every file as owned by root, and -Z picks the compression, "none"
  // included.
  run_or_throw("dpkg-deb --root-owner-group -Z" + std::string(compression) + " --build " +
               shell_quoted(root) + " " + shell_quoted(deb) + " >/dev/null 2>&1");
  return read_file(deb);
}

}  // namespace zerovo::testing
