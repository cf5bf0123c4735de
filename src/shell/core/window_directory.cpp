/*
 * Keeps a list of windows, each paired with the labels of the webviews it holds, under one mutex.
 * add and remove edit the list, and find_window_by_label and windows read it. Shared pointers are
 * handed out, so a window given to a caller stays alive after remove.
 */
#include "shell/core/window_directory.hpp"

#include <algorithm>

namespace zerovo::shell {

void LabelledWindowDirectory::add(std::shared_ptr<Window> window,
                                  std::vector<std::string> webview_labels) {
  std::lock_guard lock(mutex_);
  entries_.push_back(Entry{std::move(window), std::move(webview_labels)});
}

void LabelledWindowDirectory::remove(const Window& window) {
  std::lock_guard lock(mutex_);
  // Removal compares addresses, so the window passed must be the very object that was added.
  std::erase_if(entries_, [&](const Entry& entry) { return entry.window.get() == &window; });
}

std::shared_ptr<Window> LabelledWindowDirectory::find_window_by_label(std::string_view label) {
  std::lock_guard lock(mutex_);
  for (const Entry& entry : entries_) {
    // The first entry holding the label decides the result; later entries are not searched.
    if (std::ranges::find(entry.webview_labels, label) == entry.webview_labels.end())
      continue;
    const std::string window_label = entry.window->label();
    const bool all_own = std::ranges::all_of(
        entry.webview_labels, [&](const std::string& other) { return other == window_label; });
    // A window labelled "main" holding webviews "main" and "side" gives nothing for either label;
    // it is returned only when every webview label equals its own.
    return all_own ? entry.window : nullptr;
  }
  return nullptr;
}

std::vector<std::shared_ptr<Window>> LabelledWindowDirectory::windows() const {
  std::lock_guard lock(mutex_);
  std::vector<std::shared_ptr<Window>> out;
  for (const Entry& entry : entries_)
    out.push_back(entry.window);
  return out;
}

}  // namespace zerovo::shell
