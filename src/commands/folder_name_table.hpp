#pragma once
// The download folder's files by lower-cased name, for the join with the stored entries: one
// open-addressed table of slots over one block of text that holds every name. Node-based tables
// of separate strings, scattered over memory, made the join the part of a large library's
// answer that grew fastest with its size.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/list_download_folder_files.hpp"

namespace zerovo::commands {

class FolderNameTable {
 public:
  // Lower-cases each listed file's name (full Unicode case folding to lower case) once.
  explicit FolderNameTable(const std::vector<DownloadFolderFile>& listing);

  // The last listed file whose lower-cased name is `lowered`, if any; the name counts as
  // named by an entry from then on.
  std::optional<uint32_t> claim(std::string_view lowered);

  // Whether the name of the listed file number `file` has been claimed.
  bool is_named(size_t file) const { return slots_[file_slots_[file]].named; }
  std::string_view lowered_name(size_t file) const {
    const Slot& slot = slots_[file_slots_[file]];
    return std::string_view(names_).substr(slot.offset, slot.length);
  }

 private:
  static constexpr uint32_t kNoFile = UINT32_MAX;
  // 16 bytes, so that the table of a large folder stays small enough for the caches.
  struct Slot {
    uint32_t hash = 0;  // the low bits of the name's hash
    uint32_t offset = 0;
    uint32_t length : 31 = 0;
    uint32_t named : 1 = 0;
    uint32_t file = kNoFile;
  };

  // The slot holding the name, or the empty slot where it would go.
  size_t find_slot(std::string_view lowered, size_t hash) const;

  std::vector<Slot> slots_;
  size_t mask_ = 0;
  std::string names_;
  std::vector<uint32_t> file_slots_;
};

}  // namespace zerovo::commands
