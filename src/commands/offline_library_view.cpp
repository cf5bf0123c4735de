#include "commands/offline_library_view.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

#include "commands/command_entry_points.hpp"
#include "commands/folder_name_table.hpp"
#include "commands/offline_library_store.hpp"
#include "platform/text.hpp"
#include "shell/channel/reply.hpp"
#include "shell/json/json_text.hpp"

namespace zerovo::commands {

namespace {

void append_key(std::string_view key, std::string& out) {
  out += '"';
  out += key;
  out += "\":";
}

void append_text_member(std::string_view key, std::string_view text, std::string& out) {
  append_key(key, out);
  shell::append_json_string(out, text);
  out += ',';
}

void append_optional_text_member(std::string_view key, const std::optional<std::string>& text,
                                 std::string& out) {
  append_key(key, out);
  if (text) {
    shell::append_json_string(out, *text);
  } else {
    out += "null";
  }
  out += ',';
}

void append_optional_i32_member(std::string_view key, const std::optional<int32_t>& number,
                                std::string& out) {
  append_key(key, out);
  out += number ? std::to_string(*number) : std::string("null");
  out += ',';
}

}  // namespace

std::string title_from_file_name(std::string_view filename) {
  const size_t stop = filename.rfind('.');
  return std::string(stop == std::string_view::npos ? filename : filename.substr(0, stop));
}

OfflineLibraryItem make_local_library_item(const DownloadFolderFile& file, std::string_view lowered,
                                           std::string_view stamp) {
  OfflineLibraryItem item;
  item.entry.asset_id.reserve(kLocalAssetPrefix.size() + lowered.size());
  item.entry.asset_id.append(kLocalAssetPrefix).append(lowered);
  item.entry.title = title_from_file_name(file.filename);
  item.entry.filename = file.filename;
  item.entry.downloaded_at = stamp;
  item.path = file.path;
  item.on_disk = true;
  return item;
}

void append_utc_timestamp(int64_t seconds, std::string& out) {
  // Civil date from a day count by eras of 400 years (proleptic Gregorian calendar). Every
  // non-negative 64-bit count stays far from overflow on this path.
  const int64_t total = std::max<int64_t>(seconds, 0);
  const int64_t days = total / 86'400;
  const int64_t rest = total % 86'400;
  const int64_t hour = rest / 3'600;
  const int64_t minute = rest % 3'600 / 60;
  const int64_t second = rest % 60;

  const int64_t z = days + 719'468;
  const int64_t era = z / 146'097;
  const int64_t doe = z - 146'097 * era;
  const int64_t yoe = (doe - doe / 1'460 + doe / 36'524 - doe / 146'096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const int64_t year = yoe + 400 * era + (month <= 2 ? 1 : 0);

  char text[48];
  const int length = std::snprintf(text, sizeof text, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lldZ",
                                   static_cast<long long>(year), static_cast<long long>(month),
                                   static_cast<long long>(day), static_cast<long long>(hour),
                                   static_cast<long long>(minute), static_cast<long long>(second));
  out.append(text, static_cast<size_t>(length));
}

std::string format_utc_timestamp(int64_t seconds) {
  std::string text;
  append_utc_timestamp(seconds, text);
  return text;
}

namespace {

// The places 0 to count - 1 ordered newest first by the time stamp of each (`stamp_of(place)`),
// byte by byte; equal stamps keep the order of their places.
//
// The sort orders keys that sit side by side in one array: the first bytes of each time stamp,
// with zeros after a shorter one, which order two stamps exactly as the whole texts do unless
// they are equal, and only then are the whole texts compared. It is a radix sort, byte by byte
// from the last, each pass stable, so its time grows with the library and nothing else; a
// comparison sort grew faster than the library, and faster still on a busy machine.
template <typename StampOf>
std::vector<uint32_t> newest_first_places(size_t count, const StampOf& stamp_of) {
  struct SortKey {
    std::array<unsigned char, 24> head;
    uint32_t place;
  };
  constexpr size_t kHead = std::tuple_size_v<decltype(SortKey::head)>;
  std::vector<SortKey> keys(count);
  for (size_t i = 0; i < count; ++i) {
    const std::string_view stamp = stamp_of(i);
    keys[i].head.fill(0);
    std::memcpy(keys[i].head.data(), stamp.data(), std::min(stamp.size(), kHead));
    keys[i].place = static_cast<uint32_t>(i);
  }
  std::vector<SortKey> spare(keys.size());
  for (size_t column = kHead; column-- > 0;) {
    // Newest first: a larger byte goes before a smaller one. A column where every stamp has
    // the same byte (the dashes, the "T", mostly the century) orders nothing and is skipped.
    std::array<size_t, 256> starts{};
    for (const SortKey& key : keys)
      ++starts[255 - key.head[column]];
    if (!keys.empty() && starts[255 - keys.front().head[column]] == keys.size())
      continue;
    size_t sum = 0;
    for (size_t& start : starts)
      sum += std::exchange(start, sum);
    for (const SortKey& key : keys)
      spare[starts[255 - key.head[column]]++] = key;
    keys.swap(spare);
  }
  // Equal heads whose whole stamps still differ (stamps longer than the head, or with NUL
  // bytes in it) are put in order by the whole texts, keeping the order of equal ones.
  for (size_t first = 0; first < keys.size();) {
    size_t end = first + 1;
    bool differ = false;
    while (end < keys.size() && keys[end].head == keys[first].head) {
      differ = differ || stamp_of(keys[end].place) != stamp_of(keys[first].place);
      ++end;
    }
    if (differ) {
      std::stable_sort(keys.begin() + static_cast<std::ptrdiff_t>(first),
                       keys.begin() + static_cast<std::ptrdiff_t>(end),
                       [&](const SortKey& a, const SortKey& b) {
                         return stamp_of(b.place) < stamp_of(a.place);
                       });
    }
    first = end;
  }
  std::vector<uint32_t> places(keys.size());
  for (size_t i = 0; i < keys.size(); ++i)
    places[i] = keys[i].place;
  return places;
}

}  // namespace

std::vector<OfflineLibraryItem> assemble_offline_library(
    std::vector<OfflineDownloadEntry> entries, const std::vector<DownloadFolderFile>& listing) {
  // Each file name is lower-cased once and kept in one table, where the files that an entry
  // names are marked.
  constexpr uint32_t kNoFile = UINT32_MAX;
  FolderNameTable files(listing);
  std::vector<uint32_t> entry_files(entries.size(), kNoFile);
  std::string lowered;
  for (size_t i = 0; i < entries.size(); ++i) {
    platform::lowercase_full_into(entries[i].filename, lowered);
    if (const auto file = files.claim(lowered))
      entry_files[i] = *file;
  }
  // The files that no entry names, with their time stamps written one after another in one
  // block.
  std::vector<uint32_t> local_files;
  std::vector<uint32_t> local_stamp_ends;
  std::string local_stamps;
  local_files.reserve(listing.size());
  local_stamp_ends.reserve(listing.size());
  local_stamps.reserve(listing.size() * 20);
  for (size_t i = 0; i < listing.size(); ++i) {
    if (files.is_named(i))
      continue;
    local_files.push_back(static_cast<uint32_t>(i));
    append_utc_timestamp(listing[i].modified_at, local_stamps);
    local_stamp_ends.push_back(static_cast<uint32_t>(local_stamps.size()));
  }
  // The entry items are places 0 to n - 1 in stored order, the local ones follow in listing
  // order: one stable sort of all of them is the library's order. The items are then made
  // once each, straight in that order, so none is moved again.
  const size_t stored = entries.size();
  const auto stamp_of = [&](size_t place) -> std::string_view {
    if (place < stored)
      return entries[place].downloaded_at;
    const size_t local = place - stored;
    const size_t begin = local == 0 ? 0 : local_stamp_ends[local - 1];
    return std::string_view(local_stamps).substr(begin, local_stamp_ends[local] - begin);
  };
  const std::vector<uint32_t> places = newest_first_places(stored + local_files.size(), stamp_of);
  std::vector<OfflineLibraryItem> items;
  items.reserve(places.size());
  for (const uint32_t place : places) {
    if (place >= stored) {
      const uint32_t file = local_files[place - stored];
      items.push_back(
          make_local_library_item(listing[file], files.lowered_name(file), stamp_of(place)));
      continue;
    }
    OfflineLibraryItem& item = items.emplace_back();
    item.entry = std::move(entries[place]);
    if (entry_files[place] != kNoFile)
      item.path = listing[entry_files[place]].path;
    item.on_disk = item.path.has_value();
  }
  return items;
}

void encode_on_disk_field(bool on_disk, std::string& out) {
  append_key("on_disk", out);
  out += on_disk ? "true" : "false";
}

void encode_library_item(const OfflineLibraryItem& item, std::string& out) {
  out += '{';
  append_text_member("asset_id", item.entry.asset_id, out);
  append_text_member("title", item.entry.title, out);
  append_text_member("filename", item.entry.filename, out);
  append_optional_text_member("genre", item.entry.genre, out);
  append_optional_text_member("instrument", item.entry.instrument, out);
  append_optional_i32_member("bpm", item.entry.bpm, out);
  append_optional_text_member("musical_key", item.entry.musical_key, out);
  append_optional_text_member("sample_type", item.entry.sample_type, out);
  append_optional_i32_member("duration_ms", item.entry.duration_ms, out);
  append_text_member("downloaded_at", item.entry.downloaded_at, out);
  append_optional_text_member("path", item.path, out);
  encode_on_disk_field(item.on_disk, out);
  out += '}';
}

std::string encode_library_items(const std::vector<OfflineLibraryItem>& items) {
  std::string out;
  // Room for items of ordinary length at once, so that the text is seldom copied as it grows.
  out.reserve(2 + items.size() * 256);
  out += '[';
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0)
      out += ',';
    encode_library_item(items[i], out);
  }
  out += ']';
  return out;
}

std::expected<std::vector<OfflineLibraryItem>, std::string> get_offline_library(shell::App& app) {
  auto entries = load_offline_library(app);
  if (!entries)
    return std::unexpected(entries.error());
  auto listing = list_download_folder_files(app);
  if (!listing)
    return std::unexpected(listing.error());
  return assemble_offline_library(std::move(*entries), *listing);
}

void get_offline_library_invoke(shell::InvokeRequest& request) {
  auto items = get_offline_library(*request.app());
  if (!items)
    return shell::command_reply(request, std::unexpected(items.error()));
  shell::command_reply(request, shell::JsonText{encode_library_items(*items)});
  // The items are let go here, with the answer already on its way: freeing a large library's
  // many small texts takes about as long as writing them.
}

}  // namespace zerovo::commands
