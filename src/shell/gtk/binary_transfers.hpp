#pragma once
// Large binary bodies of the command channel travel in pieces: a single WebKitGTK scheme
// request or response slows down faster than it grows, and holds the whole body in this
// process once more. This table keeps the bytes of the transfers under way:
//  - a call's bytes, sent ahead of the call piece by piece ("put"), a few pieces at a time and
//    each to its own offset, until the call itself (the binary form of a call) takes them;
//  - an answer's bytes, of which the first piece went with the answer, until the page has
//    fetched every further piece ("get").
// A transfer belongs to the webview and origin that started it; nobody else reaches it. One
// that is left unfinished (the page went away) is dropped after a minute without use.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "shell/channel/incoming_bytes.hpp"

namespace zerovo::shell::gtk {

// The size of a piece: chosen by measurement (docs/performance.md).
inline constexpr size_t kTransferPieceSize = size_t{8} << 20;

struct TransferOwner {
  const void* webview = nullptr;
  std::string origin;
  auto operator<=>(const TransferOwner&) const = default;
};

class BinaryTransfers {
 public:
  // The call bytes sent so far under the page's id, made (empty, with room for `total`) when
  // the id is new. Fails when the id is under way with another total, or for a total larger
  // than a call can carry.
  std::shared_ptr<IncomingBytes> incoming(const TransferOwner& owner, const std::string& id,
                                          uint64_t total);
  // Takes the call bytes sent under the id, if any.
  std::shared_ptr<IncomingBytes> take_incoming(const TransferOwner& owner, const std::string& id);

  // Keeps an answer's bytes for later pieces; gives the new transfer's id.
  std::string add_outgoing(const TransferOwner& owner,
                           std::shared_ptr<const std::vector<uint8_t>> bytes);
  // The answer bytes of the id, for the page to take the piece at an offset; the transfer ends
  // (is forgotten) once every piece has been asked for. Pieces may be asked for in any order.
  std::shared_ptr<const std::vector<uint8_t>> outgoing_piece(const TransferOwner& owner,
                                                             const std::string& id,
                                                             uint64_t offset);

 private:
  using Key = std::tuple<TransferOwner, std::string>;
  using Clock = std::chrono::steady_clock;
  template <typename T>
  struct Entry {
    std::shared_ptr<T> value;
    Clock::time_point used;
    uint64_t pieces_left = 0;  // of an answer: the pieces not asked for yet
  };
  void drop_stale_locked();

  std::mutex mutex_;
  std::map<Key, Entry<IncomingBytes>> incoming_;
  std::map<Key, Entry<const std::vector<uint8_t>>> outgoing_;
  uint64_t next_outgoing_ = 0;
};

}  // namespace zerovo::shell::gtk
