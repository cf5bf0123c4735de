#pragma once
// The pages compiled into the program: brotli-compressed bytes under their keys ("/" + the
// file's path in the frontend folder), with the script hashes of each page. All of it refers to
// constant data generated at build time.

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "shell/assets/asset_provider.hpp"

namespace zerovo::shell {

struct EmbeddedHash {
  CspHash::Kind kind;
  std::string_view value;
};

struct EmbeddedPage {
  std::string_view key;
  std::span<const uint8_t> compressed;
  std::span<const EmbeddedHash> hashes;
};

struct EmbeddedAssetTable {
  std::span<const EmbeddedPage> pages;  // sorted by key, byte order
  std::span<const EmbeddedHash> global_hashes;

  // Exact, case-sensitive lookup; nullptr when the key is not held.
  const EmbeddedPage* find(std::string_view key) const;
};

// The asset provider over an EmbeddedAssetTable: owns a copy of the table record (the data
// itself stays constant and is never copied).
class EmbeddedAssets final : public AssetProvider {
 public:
  explicit EmbeddedAssets(EmbeddedAssetTable table) : table_(table) {}

  void setup() override {}
  std::optional<std::string> get(std::string_view key) const override;
  void iterate(
      const std::function<void(std::string_view, std::span<const uint8_t>)>& visit) const override;
  std::vector<CspHash> script_hashes(std::string_view key) const override;

  const EmbeddedAssetTable& table() const { return table_; }

 private:
  EmbeddedAssetTable table_;
};

// Decompresses one brotli stream; nothing when it is not a complete valid stream.
std::optional<std::string> brotli_decompress(std::span<const uint8_t> stored);

}  // namespace zerovo::shell
