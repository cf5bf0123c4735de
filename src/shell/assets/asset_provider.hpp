#pragma once
// How the shell reaches the embedded pages.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zerovo::shell {

// One content-security-policy hash source; value is the quoted form, "'sha256-...='".
struct CspHash {
  enum class Kind { script, style } kind;
  std::string value;
  friend bool operator==(const CspHash&, const CspHash&) = default;
};

class AssetProvider {
 public:
  virtual ~AssetProvider() = default;
  virtual void setup() = 0;
  // The page's bytes, decompressed; nothing when the key is not held.
  virtual std::optional<std::string> get(std::string_view key) const = 0;
  // Every page key with its stored (compressed) bytes.
  virtual void iterate(
      const std::function<void(std::string_view key, std::span<const uint8_t> stored)>&) const = 0;
  // The hashes that apply to every page followed by the page's own.
  virtual std::vector<CspHash> script_hashes(std::string_view key) const = 0;
};

}  // namespace zerovo::shell
