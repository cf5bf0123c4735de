/*
 * Serves the compiled-in pages. find binary-searches the sorted table, get decompresses the page's
 * brotli bytes on every call, iterate hands out the stored bytes unchanged, and script_hashes
 * joins the global hashes with the page's own.
 */
#include "shell/assets/embedded_asset_table.hpp"

#include <brotli/decode.h>

#include <algorithm>

namespace zerovo::shell {

const EmbeddedPage* EmbeddedAssetTable::find(std::string_view key) const {
  // Binary search relies on pages being sorted by key in byte order. Otherwise present keys can be
  // missed.
  auto it = std::lower_bound(pages.begin(), pages.end(), key,
                             [](const EmbeddedPage& p, std::string_view k) { return p.key < k; });
  return (it != pages.end() && it->key == key) ? &*it : nullptr;
}

std::optional<std::string> brotli_decompress(std::span<const uint8_t> stored) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!state) {
    return std::nullopt;
  }
  std::string out;
  size_t available_in = stored.size();
  const uint8_t* next_in = stored.data();
  uint8_t buffer[16384];
  while (true) {
    size_t available_out = sizeof buffer;
    uint8_t* next_out = buffer;
    BrotliDecoderResult r = BrotliDecoderDecompressStream(state.get(), &available_in, &next_in,
                                                          &available_out, &next_out, nullptr);
    // Output is appended before the result is checked, since any call may have produced bytes.
    out.append(reinterpret_cast<const char*>(buffer), sizeof buffer - available_out);
    if (r == BROTLI_DECODER_RESULT_SUCCESS) {
      // Trailing input after a complete stream counts as failure.
      return available_in == 0 ? std::optional(std::move(out)) : std::nullopt;
    }
    if (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
      continue;
    }
    // All input is handed over at once, so a request for more input means a truncated stream.
    return std::nullopt;  // an error, or the stream ended early
  }
}

std::optional<std::string> EmbeddedAssets::get(std::string_view key) const {
  const EmbeddedPage* page = table_.find(key);
  if (page == nullptr) {
    return std::nullopt;
  }
  // There is no cache: each get decompresses again.
  return brotli_decompress(page->compressed);
}

void EmbeddedAssets::iterate(
    const std::function<void(std::string_view, std::span<const uint8_t>)>& visit) const {
  for (const EmbeddedPage& page : table_.pages) {
    visit(page.key, page.compressed);
  }
}

std::vector<CspHash> EmbeddedAssets::script_hashes(std::string_view key) const {
  std::vector<CspHash> out;
  for (const EmbeddedHash& h : table_.global_hashes) {
    out.push_back({h.kind, std::string(h.value)});
  }
  // An unknown key still gets the global hashes.
  if (const EmbeddedPage* page = table_.find(key)) {
    for (const EmbeddedHash& h : page->hashes) {
      out.push_back({h.kind, std::string(h.value)});
    }
  }
  return out;
}

}  // namespace zerovo::shell
