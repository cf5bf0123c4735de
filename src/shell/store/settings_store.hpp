#pragma once
// The settings-store facility: key-value JSON documents, one file each, in the application's
// data folder. Opening a file name returns the same document for the whole run; every
// operation on a document is serialised by the document's own lock.
//
// Two safeguards beyond a plain store:
// - a save writes a new file and renames it over the old one, so the file on disk is always
//   a whole document;
// - a file that exists but cannot be read or parsed is never overwritten: it is renamed aside
//   ("<name>.unreadable-<UTC time>") before the document starts empty, and the recovery hook
//   tells the user. When even the rename fails, the document refuses to save.

#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/json/json_text.hpp"
#include "shell/store/atomic_file.hpp"

namespace zerovo::shell {

// What happened to a settings file that could not be loaded.
struct StoreRecovery {
  std::filesystem::path file;
  std::optional<std::filesystem::path> kept_as;  // where the unreadable bytes were moved
  std::string reason;
};

class SettingsDocument {
 public:
  using ChangeHook = std::function<void(const SettingsDocument&, const std::string& key,
                                        const std::optional<Json>& value)>;

  SettingsDocument(std::filesystem::path file, std::map<std::string, Json> values,
                   std::optional<std::string> save_refusal, ChangeHook on_change,
                   LinkAtTarget link = LinkAtTarget::replace);

  const std::filesystem::path& file() const { return file_; }

  std::optional<Json> get(std::string_view key) const;
  // Gives `reader` the key's value (nullptr when absent) where it lies, under the document's
  // lock, and returns what it returns: a large value is read without a copy of it. The reader
  // must not call back into the document.
  template <typename Reader>
  auto read(std::string_view key, Reader&& reader) const {
    std::lock_guard lock(mutex_);
    const auto found = values_.find(std::string(key));
    return std::forward<Reader>(reader)(found == values_.end() ? nullptr : &found->second);
  }
  bool has(std::string_view key) const;
  // Replaces the key's value and announces the change.
  void set(std::string key, Json value);
  bool erase(std::string_view key);
  void clear();
  std::vector<std::string> keys() const;
  std::vector<Json> values() const;
  std::vector<std::pair<std::string, Json>> entries() const;
  size_t length() const;

  // Writes the whole document to its file (creating the folder and its parents), as JSON
  // indented by two spaces. The error is the failure's text.
  std::expected<void, std::string> save();
  // Replaces the values with those of the file (an absent file gives an empty document).
  std::expected<void, std::string> reload();

  // Held by a caller from the load to the save of a read-modify-write, so that overlapping
  // changes never lose each other. Single operations do not need it.
  std::unique_lock<std::mutex> lock_for_update() { return std::unique_lock(update_mutex_); }

 private:
  std::filesystem::path file_;
  mutable std::mutex mutex_;
  std::mutex update_mutex_;
  std::map<std::string, Json> values_;
  std::optional<std::string> save_refusal_;
  ChangeHook on_change_;
  LinkAtTarget link_;  // what a save does with a link at the file's name
};

class SettingsStoreFacility {
 public:
  using FolderResolver = std::function<std::expected<std::filesystem::path, std::string>()>;
  using RecoveryHook = std::function<void(const StoreRecovery&)>;

  // `data_folder` gives the application's data folder, or the text of why it is unknown.
  explicit SettingsStoreFacility(FolderResolver data_folder);

  // The open document for the file name; the first open of a name in a run loads the file.
  // Names are relative to the data folder and may not leave it.
  std::expected<std::shared_ptr<SettingsDocument>, std::string> open(std::string_view file_name);
  // The program's own settings file, opened as above except that the user may keep the file
  // as a link to a place of their choosing (a dotfile manager's, a sync folder's): it is read
  // through the link, and a save keeps the link and replaces the file it leads to. The rule
  // against links stays for the names that pages give.
  std::expected<std::shared_ptr<SettingsDocument>, std::string> open_program_file(
      std::string_view file_name);

  void set_change_hook(SettingsDocument::ChangeHook hook);
  void set_recovery_hook(RecoveryHook hook);
  // Recoveries that happened before a hook was set, so the shell can show them later.
  std::vector<StoreRecovery> recoveries() const;

 private:
  std::expected<std::shared_ptr<SettingsDocument>, std::string> open_document(
      std::string_view file_name, LinkAtTarget link);

  FolderResolver data_folder_;
  mutable std::mutex mutex_;
  std::map<std::filesystem::path, std::shared_ptr<SettingsDocument>> open_;
  SettingsDocument::ChangeHook change_hook_;
  RecoveryHook recovery_hook_;
  std::vector<StoreRecovery> recoveries_;
};

// The data folder of an application: the user's application-data folder joined with its
// identifier.
std::expected<std::filesystem::path, std::string> application_data_folder(
    std::string_view identifier);

inline constexpr std::string_view kStorePathOutsideText =
    "store file names must be relative and stay inside the application data folder";

}  // namespace zerovo::shell
