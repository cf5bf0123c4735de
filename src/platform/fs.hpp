#pragma once
// File-system operations. Every failure carries the system's error code and message;
// io_error_text turns one into the text that the commands answer with.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/bytes.hpp"

namespace zerovo::platform {

using Path = std::filesystem::path;

struct FsError {
  int code = 0;         // errno, or 0 when the failure is not an operating-system error
  std::string message;  // the system's message for the code, or the failure's own description
};

// "No such file or directory (os error 2)", or the bare message when there is no code.
std::string io_error_text(const FsError& error);

// The same text for an errno value.
std::string os_error_text(int code);

// Every operation refuses a path that holds a NUL byte (the system would cut it there).
inline constexpr std::string_view kNulInPathText = "the path contains a NUL byte";
FsError fs_error_from_errno(int code);

struct FileInfo {
  uint64_t size = 0;
  bool is_folder = false;
  bool is_regular = false;
  int64_t modified_at = 0;  // whole seconds since 1970-01-01 UTC; 0 for any earlier time
  uint64_t device = 0;      // with the inode, which file this is
  uint64_t inode = 0;
};

// The text of a read refused because the path names a FIFO, a device or a socket.
inline constexpr std::string_view kNotRegularFileText = "not a regular file";

// A file opened for reading, closed when dropped.
class ReadableFile {
 public:
  explicit ReadableFile(int fd) : fd_(fd) {}
  ReadableFile(ReadableFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  ReadableFile& operator=(ReadableFile&&) = delete;
  ~ReadableFile();

  // Metadata of the open file itself.
  std::expected<FileInfo, FsError> info() const;
  // Reads on until the end of the file, but never more than `limit` bytes.
  std::expected<Bytes, FsError> read_at_most(uint64_t limit);

 private:
  int fd_;
};

enum class EntryKind { regular, folder, other };

struct FolderEntry {
  Path name;            // the entry's own name, the bytes the file system holds
  EntryKind kind;       // the entry itself: a link is never followed
  bool is_link;         // a symbolic link (its kind is then `other`)
  uint64_t size;        // bytes, as the entry reports them
  int64_t modified_at;  // whole seconds since 1970-01-01 UTC; 0 for any earlier time
};

// The same facts, with the name lent for the time of one visit.
struct FolderEntryView {
  std::string_view name;
  EntryKind kind;
  bool is_link;
  uint64_t size;
  int64_t modified_at;
};

// Absolute form with every link resolved; fails when the path does not exist.
std::expected<Path, FsError> fs_canonical_path(const Path& path);
// Metadata of what the path names, following links.
std::expected<FileInfo, FsError> fs_file_info(const Path& path);
// Metadata of the path itself: a final link is not followed.
std::expected<FileInfo, FsError> fs_link_info(const Path& path);
// True when the path names a regular file, following links; false when it cannot be examined.
bool fs_is_regular_file(const Path& path);
// The entries directly inside a folder, in the order the file system gives them, without
// "." and "..", with kind, size and time read in the same pass. One entry that cannot be
// examined fails the whole listing.
std::expected<std::vector<FolderEntry>, FsError> fs_list_folder(const Path& folder);
// The same entries handed to `visit` one at a time as they are read, without a list of them
// or a copy of each name: what a listing of tens of thousands of files that keeps only some
// of them is built on.
std::expected<void, FsError> fs_visit_folder(
    const Path& folder, const std::function<void(const FolderEntryView&)>& visit);
// Opens the file at an absolute path for reading without following a link at any of its
// components and without blocking (a FIFO opens at once, a device is not waited for): with
// openat2's RESOLVE_NO_SYMLINKS where the kernel has it, else one component at a time with
// O_NOFOLLOW. A link anywhere on the way fails with ELOOP (or ENOTDIR for a folder's link).
std::expected<ReadableFile, FsError> fs_open_without_links(const Path& absolute);
// The component-by-component way of the above, also used where openat2 is missing.
std::expected<ReadableFile, FsError> fs_open_without_links_stepwise(const Path& absolute);
// The whole content of a regular file (links followed). The open never blocks, and a FIFO,
// device or socket is refused (kNotRegularFileText; a folder gives the system's EISDIR) rather
// than read.
std::expected<Bytes, FsError> fs_read_file(const Path& path);
// Writes every byte into a new file beside the target (".<name>.tmp-XXXXXX", created as any new
// file is, so the umask and the folder's default ACL apply), flushes it to the disk and renames
// it over the target only then: a write cut short by a full disk, an I/O error or a kill leaves
// the old file whole (or no file), and the temporary is removed. An existing file keeps its
// permission bits. Temporaries of the same target that a write cut short earlier are removed
// first; one that another write is still filling is left alone (each writer holds a lock on
// its own). A link at the name is refused with the system's ELOOP text, a folder with EISDIR,
// a FIFO, device or socket with ENXIO (the answer the system gives for a FIFO nobody reads),
// and a file the user may not write with EACCES: nothing outside the folder is ever touched.
//
// The file it replaced is handed back still open (ReplacedFile): the system frees a file's
// blocks and cached pages when its last link and its last descriptor are gone, which for a
// large file takes tens of milliseconds, so a caller can answer first and drop it after.
class ReplacedFile {
 public:
  ReplacedFile() = default;
  explicit ReplacedFile(int fd) : fd_(fd) {}
  ReplacedFile(ReplacedFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  ReplacedFile& operator=(ReplacedFile&& other) noexcept;
  ReplacedFile(const ReplacedFile&) = delete;
  ReplacedFile& operator=(const ReplacedFile&) = delete;
  ~ReplacedFile();

  // Whether a file was replaced and is held until this is dropped.
  bool holds_old_file() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

std::expected<ReplacedFile, FsError> fs_replace_file(const Path& path,
                                                     std::span<const uint8_t> bytes);
// Creates the folder and every missing parent; an existing folder is no error.
std::expected<void, FsError> fs_make_folders(const Path& path);

// Seconds since 1970 from a file time; any time before 1970 gives 0, fractions are dropped.
int64_t whole_seconds_since_epoch(int64_t seconds, int64_t nanoseconds);

}  // namespace zerovo::platform
