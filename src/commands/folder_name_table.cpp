/*
 * Builds an open-addressed hash table with linear probing over the listing's lower-cased names,
 * appending each distinct name's text once to one shared string that slots refer to by offset and
 * length. The constructor fills it and claim marks names found by entries. file_slots_ maps each
 * listed file's index to its slot, which is what is_named and lowered_name read.
 */
#include "commands/folder_name_table.hpp"

#include <functional>

#include "platform/text.hpp"

namespace zerovo::commands {

FolderNameTable::FolderNameTable(const std::vector<DownloadFolderFile>& listing) {
  // The capacity is the smallest power of two that is at least 16 and at least twice the listing
  // size, so the table is at most half full and probing always meets an empty slot; for 20 files,
  // 16 becomes 32 and then 64, with mask 63.
  size_t capacity = 16;
  while (capacity < listing.size() * 2)
    capacity *= 2;
  slots_.resize(capacity);
  mask_ = capacity - 1;
  file_slots_.reserve(listing.size());
  size_t name_bytes = 0;
  for (const DownloadFolderFile& file : listing)
    name_bytes += file.filename.size();
  names_.reserve(name_bytes);  // lower-casing ASCII keeps the length; others may grow it
  std::string lowered;
  for (size_t i = 0; i < listing.size(); ++i) {
    platform::lowercase_full_into(listing[i].filename, lowered);
    const size_t hash = std::hash<std::string_view>{}(lowered);
    Slot& slot = slots_[find_slot(lowered, hash)];
    // Only the first file with a given name stores its text; a later duplicate reuses that slot's
    // text and only replaces the file number.
    if (slot.file == kNoFile) {
      slot.hash = static_cast<uint32_t>(hash);
      slot.offset = static_cast<uint32_t>(names_.size());
      slot.length = static_cast<uint32_t>(lowered.size());
      names_ += lowered;
    }
    slot.file = static_cast<uint32_t>(i);  // the later of two files of one name wins
    file_slots_.push_back(static_cast<uint32_t>(&slot - slots_.data()));
  }
}

std::optional<uint32_t> FolderNameTable::claim(std::string_view lowered) {
  Slot& slot = slots_[find_slot(lowered, std::hash<std::string_view>{}(lowered))];
  if (slot.file == kNoFile)
    return std::nullopt;
  slot.named = 1;
  return slot.file;
}

size_t FolderNameTable::find_slot(std::string_view lowered, size_t hash) const {
  // The loop ends because the table always keeps empty slots.
  for (size_t at = hash & mask_;; at = (at + 1) & mask_) {
    const Slot& slot = slots_[at];
    if (slot.file == kNoFile)
      return at;
    // The hash and length are compared first, so the text itself is compared only on a likely
    // match.
    if (slot.hash == static_cast<uint32_t>(hash) && slot.length == lowered.size() &&
        std::string_view(names_).substr(slot.offset, slot.length) == lowered)
      return at;
  }
}

}  // namespace zerovo::commands
