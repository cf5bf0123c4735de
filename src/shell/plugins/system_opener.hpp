#pragma once
// The user's own programs, as the opener plugin reaches them. The desktop implementation uses
// GIO; tests put a recorder in its place.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace zerovo::shell {

class SystemOpener {
 public:
  virtual ~SystemOpener() = default;
  // Opens the URL in the user's default program for its scheme, or in the named program.
  virtual std::expected<void, std::string> open_url(const std::string& url,
                                                    const std::optional<std::string>& with) = 0;
  // Shows the item selected in the file manager (or at least opens its folder).
  virtual std::expected<void, std::string> reveal_item(const std::filesystem::path& item) = 0;
};

}  // namespace zerovo::shell
