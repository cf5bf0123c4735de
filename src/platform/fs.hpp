#pragma once
// File-system operations. Every failure carries the system's error code and message;
// io_error_text turns one into the text that the commands answer with.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zerovo::platform {

using Path = std::filesystem::path;

struct FsError {
  int code = 0;         // errno, or 0 when the failure is not an operating-system error
  std::string message;  // the system's message for the code, or the failure's own description
};

// "No such file or directory (os error 2)", or the bare message when there is no code.
std::string io_error_text(const FsError& error);

// Every operation refuses a path that holds a NUL byte (the system would cut it there).
inline constexpr std::string_view kNulInPathText = "the path contains a NUL byte";
FsError fs_error_from_errno(int code);

struct FileInfo {
  uint64_t size = 0;
  bool is_folder = false;
  bool is_regular = false;
  int64_t modified_at = 0;  // whole seconds since 1970-01-01 UTC; 0 for any earlier time
};

enum class EntryKind { regular, folder, other };

struct FolderEntry {
  Path name;            // the entry's own name, the bytes the file system holds
  EntryKind kind;       // the entry itself: a link is never followed
  bool is_link;         // a symbolic link (its kind is then `other`)
  uint64_t size;        // bytes, as the entry reports them
  int64_t modified_at;  // whole seconds since 1970-01-01 UTC; 0 for any earlier time
};

// Absolute form with every link resolved; fails when the path does not exist.
std::expected<Path, FsError> fs_canonical_path(const Path& path);
// Metadata of what the path names, following links.
std::expected<FileInfo, FsError> fs_file_info(const Path& path);
// True when the path names a regular file, following links; false when it cannot be examined.
bool fs_is_regular_file(const Path& path);
// The entries directly inside a folder, in the order the file system gives them, without
// "." and "..", with kind, size and time read in the same pass. One entry that cannot be
// examined fails the whole listing.
std::expected<std::vector<FolderEntry>, FsError> fs_list_folder(const Path& folder);
std::expected<std::vector<uint8_t>, FsError> fs_read_file(const Path& path);
// Creates the file, or truncates an existing one in place (it keeps its mode and owner), then
// writes every byte.
std::expected<void, FsError> fs_write_file(const Path& path, std::span<const uint8_t> bytes);
// Creates the folder and every missing parent; an existing folder is no error.
std::expected<void, FsError> fs_make_folders(const Path& path);

// Seconds since 1970 from a file time; any time before 1970 gives 0, fractions are dropped.
int64_t whole_seconds_since_epoch(int64_t seconds, int64_t nanoseconds);

}  // namespace zerovo::platform
