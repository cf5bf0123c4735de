#pragma once
// Small helpers shared by the offline library tests.

#include <string>
#include <string_view>

#include "commands/offline_entry.hpp"

namespace zerovo::commands::test {

inline OfflineDownloadEntry entry(std::string asset_id, std::string filename,
                                  std::string downloaded_at = "", std::string title = "") {
  OfflineDownloadEntry e;
  e.asset_id = std::move(asset_id);
  e.filename = std::move(filename);
  e.downloaded_at = std::move(downloaded_at);
  e.title = std::move(title);
  return e;
}

// One entry as the JSON object text the page would send.
inline std::string entry_json(std::string_view asset_id, std::string_view filename,
                              std::string_view extra = "") {
  std::string text = R"({"asset_id":")" + std::string(asset_id) + R"(","title":"t","filename":")" +
                     std::string(filename) + R"(","downloaded_at":"2024-01-01T00:00:00Z")";
  if (!extra.empty())
    text += "," + std::string(extra);
  return text + "}";
}

}  // namespace zerovo::commands::test
