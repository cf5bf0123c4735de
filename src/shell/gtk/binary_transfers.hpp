#pragma once
// Large binary bodies of the command channel travel in pieces: a single WebKitGTK scheme
// request or response slows down faster than it grows, and holds the whole body in this
// process once more. This table keeps the bytes of the transfers under way:
//  - a call's bytes, sent ahead of the call piece by piece ("put"), a few pieces at a time and
//    each to its own offset, until the call itself (the binary form of a call) takes them;
//  - an answer's bytes, of which the first piece went with the answer, until the page has
//    fetched every further piece ("get").
// A transfer belongs to the webview and origin that started it; nobody else reaches it.
//
// What a page can make us hold is bounded by what it sent, never by what it claims: a call's
// bytes may be at most kCallBytesLimit (a transfer that claims more is refused at its first
// piece), a transfer's memory grows only with the pieces that came (incoming_bytes.hpp), one
// that is left unfinished, and an answer whose pieces are never fetched, is dropped a minute
// after its last use (drop_stale, which a timer runs), and the bytes held for unfinished calls
// and unfetched answers together stay under a ceiling, past which a call is refused.

#include <chrono>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/bytes.hpp"
#include "shell/channel/incoming_bytes.hpp"

namespace zerovo::shell::gtk {

// The size of a piece: chosen by measurement (docs/performance.md).
inline constexpr size_t kTransferPieceSize = size_t{8} << 20;
// The most bytes a call carries: the largest file a page may store (500 MiB).
inline constexpr uint64_t kCallBytesLimit = 524'288'000;
// The bytes held for unfinished calls and unfetched answers together: a gibibyte above the
// largest call and its text.
inline constexpr uint64_t kHeldBytesCeiling =
    kCallBytesLimit + kTransferPieceSize + (uint64_t{1} << 30);
// Transfers and held answers that go unused this long are dropped.
inline constexpr std::chrono::seconds kTransferStaleAfter{60};

// The answer to a call whose bytes are over kCallBytesLimit: the text a page gets for such a
// file from the command itself.
inline constexpr std::string_view kCallTooLargeText = "File too large";
inline constexpr std::string_view kHeldBytesCeilingText =
    "the app holds too many bytes of unfinished calls and unfetched answers; try again once "
    "they are done";

struct TransferOwner {
  const void* webview = nullptr;
  std::string origin;
  auto operator<=>(const TransferOwner&) const = default;
};

class BinaryTransfers;

// Bytes counted against the ceiling while a call's body is read and the call runs; given back
// when this is destroyed.
class HeldBytes {
 public:
  HeldBytes() = default;
  HeldBytes(BinaryTransfers* table, uint64_t size) : table_(table), size_(size) {}
  HeldBytes(HeldBytes&& other) noexcept
      : table_(std::exchange(other.table_, nullptr)), size_(other.size_) {}
  HeldBytes& operator=(HeldBytes&& other) noexcept;
  ~HeldBytes();

 private:
  BinaryTransfers* table_ = nullptr;
  uint64_t size_ = 0;
};

class BinaryTransfers {
 public:
  using Clock = std::chrono::steady_clock;

  explicit BinaryTransfers(uint64_t ceiling = kHeldBytesCeiling,
                           std::chrono::seconds stale_after = kTransferStaleAfter)
      : ceiling_(ceiling), stale_after_(stale_after) {}

  // The transfer of the call bytes sent under the page's id, for the piece at `offset` to be
  // read into: made (empty, its room reserved but untouched) when the id is new, and the
  // piece's bytes counted against the ceiling. Refused with the error text for a total over
  // kCallBytesLimit, an id under way with another total, an offset where no piece starts, and
  // past the ceiling.
  std::expected<std::shared_ptr<IncomingBytes>, std::string> incoming_piece(
      const TransferOwner& owner, const std::string& id, uint64_t total, uint64_t offset);
  // Takes the call bytes sent under the id, if any; they no longer count as held here.
  std::shared_ptr<IncomingBytes> take_incoming(const TransferOwner& owner, const std::string& id);

  // Counts `size` bytes of a call being read against the ceiling, for as long as the result
  // lives; refused past the ceiling.
  std::expected<HeldBytes, std::string> hold(uint64_t size);

  // Keeps an answer's bytes for later pieces; gives the new transfer's id. `first_piece_sent`:
  // the first piece went with the answer, and only the others will be asked for. Refused past
  // the ceiling (the bytes are then not kept).
  std::expected<std::string, std::string> add_outgoing(
      const TransferOwner& owner, std::shared_ptr<const platform::Bytes> bytes,
      bool first_piece_sent = true);
  // The answer bytes of the id, for the page to take the piece at an offset; the transfer ends
  // (is forgotten) once every piece has been asked for. Pieces may be asked for in any order.
  std::shared_ptr<const platform::Bytes> outgoing_piece(const TransferOwner& owner,
                                                        const std::string& id, uint64_t offset);

  // Drops the transfers last used more than the stale time (kTransferStaleAfter) before `now`.
  void drop_stale(Clock::time_point now);

  // The bytes counted against the ceiling now.
  uint64_t held() const;

 private:
  friend class HeldBytes;
  using Key = std::tuple<TransferOwner, std::string>;
  template <typename T>
  struct Entry {
    std::shared_ptr<T> value;
    Clock::time_point used;
    uint64_t pieces_left = 0;  // of an answer: the pieces not asked for yet
    uint64_t held = 0;         // counted against the ceiling
  };
  bool try_hold_locked(uint64_t size);
  void release(uint64_t size);

  const uint64_t ceiling_;
  const std::chrono::seconds stale_after_;
  mutable std::mutex mutex_;
  uint64_t held_ = 0;
  std::map<Key, Entry<IncomingBytes>> incoming_;
  std::map<Key, Entry<const platform::Bytes>> outgoing_;
  uint64_t next_outgoing_ = 0;
};

}  // namespace zerovo::shell::gtk
