/*
 * Keeps JSON settings documents in memory, one per file in the data folder, and stores them
 * through the atomic file replacement. open_document checks the name, resolves it under the
 * folder, and either returns the document already open for that path or loads the file. A file
 * that cannot be parsed is renamed aside and its document starts empty; a file that cannot be
 * read, or cannot be moved aside, leaves a document that refuses to save. Each document guards its
 * values with its own mutex and reports changes to the facility's change hook, which is looked up
 * afresh at every change. Recoveries are recorded and passed to the recovery hook after the
 * facility's lock is released.
 */
#include "shell/store/settings_store.hpp"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <span>

#include "platform/fs.hpp"
#include "platform/known_folders.hpp"
#include "platform/paths.hpp"
#include "shell/store/atomic_file.hpp"

namespace zerovo::shell {
namespace fs = std::filesystem;

namespace {

// No file at the path: nothing to load and nothing to protect.
bool is_absent(const platform::FsError& error) {
  // ENOTDIR means a component of the path is a file rather than a folder, so there is no settings
  // file there either.
  return error.code == ENOENT || error.code == ENOTDIR;
}

// The result of a load. The values are empty unless the file parsed. save_refusal is set only when
// the file's bytes remain in place but could not be loaded.
struct Loaded {
  std::map<std::string, Json> values;
  std::optional<std::string> save_refusal;
  std::optional<StoreRecovery> recovery;
};

// The format gives sixteen characters (four-digit year, month, day, "T", hours, minutes, seconds,
// "Z"), which the 32-byte buffer holds with room to spare.
std::string utc_stamp() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm parts{};
  ::gmtime_r(&now, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &parts);
  return text;
}

fs::path aside_name(const fs::path& file) {
  const std::string base = file.native() + ".unreadable-" + utc_stamp();
  fs::path candidate = base;
  std::error_code ignored;
  // When two files are set aside within the same second, the suffixes "-2", "-3" and so on keep
  // their names apart. An error from exists counts as "no such file".
  for (int n = 2; fs::exists(candidate, ignored); ++n)
    candidate = base + "-" + std::to_string(n);
  return candidate;
}

std::expected<std::map<std::string, Json>, std::string> parse_document(
    std::span<const uint8_t> bytes) {
  // The bytes are viewed as text without being copied.
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  auto parsed = parse_json(text);
  if (!parsed)
    return std::unexpected(json_error_text(parsed.error()));
  if (!parsed->is_object())
    return std::unexpected("the settings file does not hold a JSON object");
  // The values move out of the parsed object: a copy of a large value (a library of tens of
  // thousands of entries) took as long as parsing it, and freeing the original as long again.
  std::map<std::string, Json> values;
  // merge moves each node of the parsed object into the empty map, so every key ends up in
  // `values`.
  values.merge(parsed->get_ref<Json::object_t&>());
  return values;
}

Loaded load_document(const fs::path& file) {
  Loaded loaded;
  auto bytes = platform::fs_read_file(file);
  if (!bytes) {
    // A missing file gives an empty document that may save freely.
    if (is_absent(bytes.error()))
      return loaded;
    const std::string reason = platform::io_error_text(bytes.error());
    loaded.save_refusal = "The settings file " + platform::path_to_text(file) +
                          " could not be read and is left unchanged: " + reason;
    // kept_as stays empty because the bytes were left where they are; the refusal keeps later
    // saves from overwriting them.
    loaded.recovery = StoreRecovery{file, std::nullopt, reason};
    return loaded;
  }
  auto values = parse_document(*bytes);
  if (values) {
    loaded.values = std::move(*values);
    return loaded;
  }
  // Moving the bad file aside means the first save cannot destroy it, so this document starts
  // empty and may save.
  const fs::path aside = aside_name(file);
  // If the rename fails, the bad bytes stay under the file's name, so this document may not save.
  if (::rename(file.c_str(), aside.c_str()) != 0) {
    loaded.save_refusal = "The settings file " + platform::path_to_text(file) +
                          " could not be read and is left unchanged: " + values.error();
    loaded.recovery = StoreRecovery{file, std::nullopt, values.error()};
    return loaded;
  }
  loaded.recovery = StoreRecovery{file, aside, values.error()};
  return loaded;
}

// This check looks only at the name's text: "a/../b.json" is refused even though it would end up
// inside the folder. Links are checked later, in resolves_inside.
bool stays_inside(const fs::path& name) {
  if (name.empty() || name.is_absolute())
    return false;
  for (const fs::path& part : name) {
    if (part == "..")
      return false;
  }
  return true;
}

// With the links that exist now resolved, the file still lies inside the folder. A place that
// cannot be worked out (a component that is no folder, no access) is left to the load and the
// save, which report their own errors.
bool resolves_inside(const fs::path& folder, const fs::path& file) {
  std::error_code folder_error;
  std::error_code file_error;
  const fs::path real_folder = fs::weakly_canonical(folder, folder_error);
  const fs::path real_file = fs::weakly_canonical(file, file_error);
  if (folder_error || file_error)
    return true;
  const fs::path relative = real_file.lexically_relative(real_folder);
  // An empty relative path means the two paths share no common root, a leading ".." means the file
  // lies outside the folder, and "." means the file is the folder itself. For example, a link d/x
  // pointing to /etc gives "../etc" and is refused.
  return !relative.empty() && *relative.begin() != ".." && relative != ".";
}

}  // namespace

SettingsDocument::SettingsDocument(fs::path file, std::map<std::string, Json> values,
                                   std::optional<std::string> save_refusal, ChangeHook on_change,
                                   LinkAtTarget link)
    : file_(std::move(file)),
      values_(std::move(values)),
      save_refusal_(std::move(save_refusal)),
      on_change_(std::move(on_change)),
      link_(link) {}

std::optional<Json> SettingsDocument::get(std::string_view key) const {
  std::lock_guard lock(mutex_);
  const auto found = values_.find(std::string(key));
  if (found == values_.end())
    return std::nullopt;
  return found->second;
}

bool SettingsDocument::has(std::string_view key) const {
  std::lock_guard lock(mutex_);
  return values_.contains(std::string(key));
}

// The hook runs after the lock is released, so a hook that calls back into the document does not
// deadlock.
void SettingsDocument::set(std::string key, Json value) {
  {
    std::lock_guard lock(mutex_);
    values_[key] = value;
  }
  if (on_change_)
    on_change_(*this, key, value);
}

bool SettingsDocument::erase(std::string_view key) {
  bool erased = false;
  {
    std::lock_guard lock(mutex_);
    erased = values_.erase(std::string(key)) > 0;
  }
  // Erasing a key that does not exist announces nothing.
  if (erased && on_change_)
    on_change_(*this, std::string(key), std::nullopt);
  return erased;
}

void SettingsDocument::clear() {
  // The keys are gathered under the lock, and the hook then runs once for each key, with no value,
  // after the lock is released.
  std::vector<std::string> removed;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [key, value] : values_)
      removed.push_back(key);
    values_.clear();
  }
  if (!on_change_)
    return;
  for (const auto& key : removed)
    on_change_(*this, key, std::nullopt);
}

std::vector<std::string> SettingsDocument::keys() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& [key, value] : values_)
    out.push_back(key);
  return out;
}

std::vector<Json> SettingsDocument::values() const {
  std::lock_guard lock(mutex_);
  std::vector<Json> out;
  for (const auto& [key, value] : values_)
    out.push_back(value);
  return out;
}

std::vector<std::pair<std::string, Json>> SettingsDocument::entries() const {
  std::lock_guard lock(mutex_);
  return {values_.begin(), values_.end()};
}

size_t SettingsDocument::length() const {
  std::lock_guard lock(mutex_);
  return values_.size();
}

// The lock is held for the whole write, so changes made during a save wait until it finishes and
// can never be saved half-applied.
std::expected<void, std::string> SettingsDocument::save() {
  std::lock_guard lock(mutex_);
  if (save_refusal_)
    return std::unexpected(*save_refusal_);
  Json document = Json::object();
  for (const auto& [key, value] : values_)
    document[key] = value;
  // With error_handler_t::replace, invalid UTF-8 in a string is written as a replacement character
  // instead of making the save fail.
  const std::string text = document.dump(2, ' ', false, Json::error_handler_t::replace);
  // The folder is created on every save, so a save still succeeds after the folder has been
  // deleted.
  if (auto made = platform::fs_make_folders(file_.parent_path()); !made) {
    return std::unexpected(platform::io_error_text(made.error()));
  }
  if (auto written = replace_file_atomically(file_, text, link_); !written) {
    return std::unexpected(platform::io_error_text(written.error()));
  }
  return {};
}

std::expected<void, std::string> SettingsDocument::reload() {
  // The file is read and parsed without holding the lock. When parsing fails, the current values
  // and any refusal stay as they were.
  auto bytes = platform::fs_read_file(file_);
  std::map<std::string, Json> values;
  if (bytes) {
    auto parsed = parse_document(*bytes);
    if (!parsed)
      return std::unexpected(parsed.error());
    values = std::move(*parsed);
  } else if (!is_absent(bytes.error())) {
    return std::unexpected(platform::io_error_text(bytes.error()));
  }
  std::lock_guard lock(mutex_);
  values_ = std::move(values);
  // The file has now been read successfully, so a save no longer risks overwriting unread bytes.
  save_refusal_.reset();
  return {};
}

SettingsStoreFacility::SettingsStoreFacility(FolderResolver data_folder)
    : data_folder_(std::move(data_folder)) {}

std::expected<std::shared_ptr<SettingsDocument>, std::string> SettingsStoreFacility::open(
    std::string_view file_name) {
  return open_document(file_name, LinkAtTarget::replace);
}

std::expected<std::shared_ptr<SettingsDocument>, std::string>
SettingsStoreFacility::open_program_file(std::string_view file_name) {
  return open_document(file_name, LinkAtTarget::follow);
}

std::expected<std::shared_ptr<SettingsDocument>, std::string> SettingsStoreFacility::open_document(
    std::string_view file_name, LinkAtTarget link) {
  const fs::path name = platform::path_from_text(file_name);
  // A name is refused before the data folder is looked up, so a bad name fails the same way even
  // when the folder is unknown.
  if (!stays_inside(name))
    return std::unexpected(std::string(kStorePathOutsideText));
  auto folder = data_folder_();
  if (!folder)
    return std::unexpected(folder.error());
  // One document per file, whatever way the name is written (a/b.json, ./a/b.json, a//b.json).
  const fs::path file = (*folder / name).lexically_normal();

  // The lock is held through the load, so two threads opening the same name get one document and
  // the file is read only once.
  std::unique_lock lock(mutex_);
  // An open document is returned as it is, even if it was opened in the other link mode; the first
  // open's mode stays.
  if (auto found = open_.find(file); found != open_.end())
    return found->second;
  // A link inside the folder must not carry a page's document to a place outside it.
  if (link == LinkAtTarget::replace && !resolves_inside(*folder, file))
    return std::unexpected(std::string(kStorePathOutsideText));
  // Temporary files left by interrupted saves are removed before the load, both beside the name
  // and beside the file its link leads to.
  remove_leftover_temporaries(file);
  // The program's own file is loaded from where its link leads: a file that cannot be parsed
  // is moved aside there, beside the file the saves replace.
  fs::path real = file;
  if (link == LinkAtTarget::follow) {
    // When the link cannot be followed, or the name is no link, the file is read under its own
    // name.
    if (auto followed = final_link_target(file); followed && *followed != file) {
      real = std::move(*followed);
      remove_leftover_temporaries(real);
    }
  }
  Loaded loaded = load_document(real);
  // The hook reads the facility's current change hook under the facility's mutex and calls it
  // outside that mutex. Because it captures the facility by pointer, every change made to the
  // document calls into the facility.
  auto hook = [this](const SettingsDocument& doc, const std::string& key,
                     const std::optional<Json>& value) {
    SettingsDocument::ChangeHook current;
    {
      std::lock_guard guard(mutex_);
      current = change_hook_;
    }
    if (current)
      current(doc, key, value);
  };
  // The document keeps the name's path, not the link target. With LinkAtTarget::follow, each save
  // follows the link again.
  auto document = std::make_shared<SettingsDocument>(file, std::move(loaded.values),
                                                     std::move(loaded.save_refusal), hook, link);
  open_.emplace(file, document);
  RecoveryHook recovery_hook;
  // A recovery is always recorded. The hook is copied under the lock and called after the unlock,
  // so it may open documents itself.
  if (loaded.recovery) {
    recoveries_.push_back(*loaded.recovery);
    recovery_hook = recovery_hook_;
  }
  lock.unlock();
  if (recovery_hook)
    recovery_hook(*loaded.recovery);
  return document;
}

void SettingsStoreFacility::set_change_hook(SettingsDocument::ChangeHook hook) {
  std::lock_guard lock(mutex_);
  change_hook_ = std::move(hook);
}

void SettingsStoreFacility::set_recovery_hook(RecoveryHook hook) {
  std::lock_guard lock(mutex_);
  recovery_hook_ = std::move(hook);
}

std::vector<StoreRecovery> SettingsStoreFacility::recoveries() const {
  std::lock_guard lock(mutex_);
  return recoveries_;
}

// Fails with the text of the error when the platform cannot name the user's application-data
// folder.
std::expected<fs::path, std::string> application_data_folder(std::string_view identifier) {
  auto base = platform::known_folder_path(platform::KnownFolder::app_data);
  if (!base)
    return std::unexpected(base.error());
  return *base / std::string(identifier);
}

}  // namespace zerovo::shell
