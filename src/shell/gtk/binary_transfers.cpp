/*
 * Counts the bytes held by incoming call transfers, outgoing answer transfers and HeldBytes tokens
 * against one ceiling, all under a single mutex. Each map entry records in `held` what it added to
 * held_. Whatever removes an entry (take_incoming, the last outgoing_piece, drop_stale) subtracts
 * exactly that amount. A HeldBytes token gives its count back through release when it is destroyed
 * or overwritten.
 */
#include "shell/gtk/binary_transfers.hpp"

#include <glib.h>

namespace zerovo::shell::gtk {

// The token's own count is given back before it takes over the other's. Nulling other.table_ keeps
// the moved-from token from releasing a second time.
HeldBytes& HeldBytes::operator=(HeldBytes&& other) noexcept {
  if (this != &other) {
    if (table_ != nullptr)
      table_->release(size_);
    table_ = std::exchange(other.table_, nullptr);
    size_ = other.size_;
  }
  return *this;
}

HeldBytes::~HeldBytes() {
  if (table_ != nullptr)
    table_->release(size_);
}

// Callers must hold mutex_. Comparing against ceiling_ - held_ avoids overflowing held_ + size for
// huge sizes; this relies on held_ never exceeding ceiling_, which only this function raises it
// toward. Example: with a ceiling of 100 and 90 held, a size of 10 fits and 11 is refused.
bool BinaryTransfers::try_hold_locked(uint64_t size) {
  if (size > ceiling_ - held_)
    return false;
  held_ += size;
  return true;
}

void BinaryTransfers::release(uint64_t size) {
  std::lock_guard lock(mutex_);
  held_ -= size;
}

uint64_t BinaryTransfers::held() const {
  std::lock_guard lock(mutex_);
  return held_;
}

// An entry unused for exactly stale_after_ is kept; only a longer gap drops it. The predicate
// subtracts each dropped entry's count as it goes.
void BinaryTransfers::drop_stale(Clock::time_point now) {
  std::lock_guard lock(mutex_);
  auto stale = [&](const auto& item) {
    if (now - item.second.used <= stale_after_)
      return false;
    held_ -= item.second.held;
    return true;
  };
  std::erase_if(incoming_, stale);
  std::erase_if(outgoing_, stale);
}

std::expected<std::shared_ptr<IncomingBytes>, std::string> BinaryTransfers::incoming_piece(
    const TransferOwner& owner, const std::string& id, uint64_t total, uint64_t offset) {
  // The total and the offset are checked before locking. An offset must be a multiple of the piece
  // size and lie inside the total.
  if (total > kCallBytesLimit)
    return std::unexpected(std::string(kCallTooLargeText));
  if (offset % kTransferPieceSize != 0 || offset >= total)
    return std::unexpected(std::string("no piece of the call's bytes starts there"));
  // The last piece may be short. Example: with a 20 MiB total, the piece at offset 16 MiB is 4
  // MiB.
  const uint64_t length = std::min<uint64_t>(kTransferPieceSize, total - offset);
  std::lock_guard lock(mutex_);
  const Key key{owner, id};
  auto found = incoming_.find(key);
  // Reusing an id with a different total is refused rather than mixing two calls' bytes.
  if (found != incoming_.end() && found->second.value->total() != total)
    return std::unexpected(std::string("the piece belongs to no call under way"));
  // A new id accepts only offsets within the first kPiecesAhead pieces. An id already under way
  // asks its transfer what is within reach.
  const bool reachable = found == incoming_.end()
                             ? offset / kTransferPieceSize < IncomingBytes::kPiecesAhead
                             : found->second.value->within_reach(offset);
  if (!reachable)
    return std::unexpected(std::string("that piece of the call's bytes came too far ahead"));
  // The length is counted before the entry is made, so a refused first piece leaves no entry
  // behind.
  if (!try_hold_locked(length))
    return std::unexpected(std::string(kHeldBytesCeilingText));
  if (found == incoming_.end()) {
    found = incoming_
                .emplace(key, Entry<IncomingBytes>{std::make_shared<IncomingBytes>(
                                  total, kTransferPieceSize)})
                .first;
  }
  // Each accepted piece renews the entry's last use and adds its length to the entry's count,
  // which take_incoming or drop_stale later subtracts.
  found->second.used = Clock::now();
  found->second.held += length;
  return found->second.value;
}

// Gives nullptr for an unknown id. Otherwise the entry and its count leave the table, and the
// caller's shared_ptr becomes the only hold on the transfer here.
std::shared_ptr<IncomingBytes> BinaryTransfers::take_incoming(const TransferOwner& owner,
                                                              const std::string& id) {
  std::lock_guard lock(mutex_);
  const auto found = incoming_.find(Key{owner, id});
  if (found == incoming_.end())
    return nullptr;
  auto value = std::move(found->second.value);
  held_ -= found->second.held;
  incoming_.erase(found);
  return value;
}

// The token points back to this table, so it must be destroyed before the table is.
std::expected<HeldBytes, std::string> BinaryTransfers::hold(uint64_t size) {
  std::lock_guard lock(mutex_);
  if (!try_hold_locked(size))
    return std::unexpected(std::string(kHeldBytesCeilingText));
  return HeldBytes(this, size);
}

std::expected<std::string, std::string> BinaryTransfers::add_outgoing(
    const TransferOwner& owner, std::shared_ptr<const platform::Bytes> bytes,
    bool first_piece_sent) {
  // The counter keeps ids apart; the random part keeps them from being guessed.
  gchar* random = g_uuid_string_random();
  std::lock_guard lock(mutex_);
  if (!try_hold_locked(bytes->size())) {
    g_free(random);
    return std::unexpected(std::string(kHeldBytesCeilingText));
  }
  // The counter keeps ids apart; the random part keeps them from being guessed.
  std::string id = std::to_string(++next_outgoing_) + "-" + random;
  g_free(random);
  // Ceiling division: a 20 MiB answer has 3 pieces, and 2 are left when the first went with the
  // answer.
  const uint64_t pieces = (bytes->size() + kTransferPieceSize - 1) / kTransferPieceSize;
  const uint64_t size = bytes->size();
  outgoing_[Key{owner, id}] = Entry<const platform::Bytes>{
      std::move(bytes), Clock::now(), pieces - (first_piece_sent ? 1 : 0), size};
  return id;
}

// Returns the whole buffer; the caller cuts the piece. An unknown id, an unaligned offset or an
// offset past the end gives nullptr and counts nothing down.
std::shared_ptr<const platform::Bytes> BinaryTransfers::outgoing_piece(const TransferOwner& owner,
                                                                       const std::string& id,
                                                                       uint64_t offset) {
  std::lock_guard lock(mutex_);
  const auto found = outgoing_.find(Key{owner, id});
  if (found == outgoing_.end())
    return nullptr;
  auto value = found->second.value;
  if (offset % kTransferPieceSize != 0 || offset >= value->size())
    return nullptr;
  // Each accepted request counts one piece down. At zero, the entry and its count go, and the
  // local shared_ptr keeps the bytes alive for this last piece.
  if (--found->second.pieces_left == 0) {
    held_ -= found->second.held;
    outgoing_.erase(found);
  } else {
    found->second.used = Clock::now();
  }
  return value;
}

}  // namespace zerovo::shell::gtk
