#pragma once
// What the updater's tests share: minisign keys made and files signed with the minisign tool
// in a temporary folder, and a loopback HTTP server (update_server.py) over a folder of files.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zerovo::testing {

std::string base64(std::string_view bytes);
std::string read_file(const std::filesystem::path& file);
void write_file(const std::filesystem::path& file, std::string_view bytes);
std::string sha256_hex(std::string_view bytes);

// A fresh temporary folder, removed at the end.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A minisign key pair made by the minisign tool (no password).
class MinisignKeys {
 public:
  explicit MinisignKeys(const std::filesystem::path& folder);
  // The public-key file's text, and that text in base64 (the configuration's form).
  std::string public_key_file() const { return read_file(public_file_); }
  std::string public_key_base64() const { return base64(public_key_file()); }
  // Signs the file and gives the signature file's text; `legacy` signs the file itself
  // instead of its BLAKE2b-512 hash.
  std::string sign(const std::filesystem::path& file, std::string_view trusted_comment,
                   bool legacy = false) const;

 private:
  std::filesystem::path public_file_;
  std::filesystem::path secret_file_;
};

// update_server.py over a folder, on a free loopback port; stopped by the destructor.
class LoopbackServer {
 public:
  explicit LoopbackServer(const std::filesystem::path& root);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;
  // "http://127.0.0.1:PORT" followed by the path.
  std::string url(std::string_view path) const;
  bool running() const { return port_ != 0; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

// Bytes that start like a Debian package (an ar archive whose first member is debian-binary).
std::string debian_package_bytes(std::string_view payload);

// What a test package's control file says besides its version.
struct PackageFields {
  std::string name = "mirelo-zerovo";
  std::string architecture = "amd64";
  std::string extra;  // more fields, each line ending in "\n": "Conflicts: x\n"
};

// A real Debian package built by dpkg-deb in `work`: its control file names `version` and the
// fields, it holds one file of `payload`, and its members are compressed with `compression`
// (gzip, xz, zstd or none).
std::string build_debian_package(const std::filesystem::path& work, std::string_view version,
                                 std::string_view payload, std::string_view compression = "xz",
                                 const PackageFields& fields = {});

}  // namespace zerovo::testing
