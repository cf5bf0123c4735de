#pragma once
// The file an update package is downloaded into: a private file (mode 0600) in a fresh private
// folder (0700, made with mkdtemp) below the updater's download folder. The package goes there
// as it arrives, never into memory; once complete it is mapped read-only for its checks, and the
// installer reads it from there. The folder and the file are removed when the object goes.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace zerovo::shell::updater {

// A read-only mapping of a whole file, unmapped when the object goes.
class MappedFile {
 public:
  static std::expected<MappedFile, std::string> open(const std::filesystem::path& file);
  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&&) = delete;
  ~MappedFile();
  std::span<const uint8_t> bytes() const { return {data_, size_}; }

 private:
  MappedFile(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

class PackageFile {
 public:
  // Makes the private folder below `root` (created, mode 0700, when missing) and the empty file
  // `file_name` in it.
  static std::expected<PackageFile, std::string> create(const std::filesystem::path& root,
                                                        std::string_view file_name);
  PackageFile(PackageFile&& other) noexcept;
  PackageFile& operator=(PackageFile&& other) noexcept;
  ~PackageFile();

  // Appends bytes to the file while it is written.
  std::expected<void, std::string> append(std::span<const uint8_t> bytes);
  // Flushes the file to the disk and closes it; nothing can be appended afterwards.
  std::expected<void, std::string> finish();

  const std::filesystem::path& path() const { return file_; }
  uint64_t size() const { return size_; }

 private:
  PackageFile(std::filesystem::path folder, std::filesystem::path file, int fd)
      : folder_(std::move(folder)), file_(std::move(file)), fd_(fd) {}
  void release();

  std::filesystem::path folder_;
  std::filesystem::path file_;
  int fd_ = -1;
  uint64_t size_ = 0;
};

// The folder downloads go to by default: $XDG_CACHE_HOME (or ~/.cache)/<app id>/updates.
std::filesystem::path default_download_root(std::string_view app_id);

}  // namespace zerovo::shell::updater
