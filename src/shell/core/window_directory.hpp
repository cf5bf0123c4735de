#pragma once
// The windows of the application with the webviews each holds, found by a webview's label.
// The lookup rule lives here, apart from GTK, so that tests can use it with their own windows.

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "shell/channel/app.hpp"
#include "shell/channel/window.hpp"

namespace zerovo::shell {

class LabelledWindowDirectory : public WindowDirectory {
 public:
  // Adds a window with the labels of the webviews it holds.
  void add(std::shared_ptr<Window> window, std::vector<std::string> webview_labels);
  void remove(const Window& window);

  // The window of the webview with this label; nothing when no webview has the label, or when
  // that window holds a webview whose label differs from the window's own.
  std::shared_ptr<Window> find_window_by_label(std::string_view label) override;

  std::vector<std::shared_ptr<Window>> windows() const;

 private:
  struct Entry {
    std::shared_ptr<Window> window;
    std::vector<std::string> webview_labels;
  };
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
};

}  // namespace zerovo::shell
