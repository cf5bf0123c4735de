#include "shell/gtk/binary_transfers.hpp"

#include <glib.h>

namespace zerovo::shell::gtk {
namespace {

constexpr auto kStaleAfter = std::chrono::seconds(60);

}  // namespace

void BinaryTransfers::drop_stale_locked() {
  const auto now = Clock::now();
  std::erase_if(incoming_, [&](const auto& item) { return now - item.second.used > kStaleAfter; });
  std::erase_if(outgoing_, [&](const auto& item) { return now - item.second.used > kStaleAfter; });
}

std::shared_ptr<IncomingBytes> BinaryTransfers::incoming(const TransferOwner& owner,
                                                         const std::string& id, uint64_t total) {
  // The preamble of a call counts its bytes in 32 bits.
  if (total > UINT32_MAX)
    return nullptr;
  std::lock_guard lock(mutex_);
  drop_stale_locked();
  auto& entry = incoming_[Key{owner, id}];
  if (!entry.value) {
    entry.value = std::make_shared<IncomingBytes>(total, kTransferPieceSize);
  } else if (entry.value->total() != total) {
    return nullptr;
  }
  entry.used = Clock::now();
  return entry.value;
}

std::shared_ptr<IncomingBytes> BinaryTransfers::take_incoming(const TransferOwner& owner,
                                                              const std::string& id) {
  std::lock_guard lock(mutex_);
  const auto found = incoming_.find(Key{owner, id});
  if (found == incoming_.end())
    return nullptr;
  auto value = std::move(found->second.value);
  incoming_.erase(found);
  return value;
}

std::string BinaryTransfers::add_outgoing(const TransferOwner& owner,
                                          std::shared_ptr<const std::vector<uint8_t>> bytes) {
  // The counter keeps ids apart; the random part keeps them from being guessed.
  gchar* random = g_uuid_string_random();
  std::lock_guard lock(mutex_);
  drop_stale_locked();
  std::string id = std::to_string(++next_outgoing_) + "-" + random;
  g_free(random);
  // The first piece went with the answer.
  const uint64_t pieces = (bytes->size() + kTransferPieceSize - 1) / kTransferPieceSize;
  outgoing_[Key{owner, id}] =
      Entry<const std::vector<uint8_t>>{std::move(bytes), Clock::now(), pieces - 1};
  return id;
}

std::shared_ptr<const std::vector<uint8_t>> BinaryTransfers::outgoing_piece(
    const TransferOwner& owner, const std::string& id, uint64_t offset) {
  std::lock_guard lock(mutex_);
  const auto found = outgoing_.find(Key{owner, id});
  if (found == outgoing_.end())
    return nullptr;
  auto value = found->second.value;
  if (offset % kTransferPieceSize != 0 || offset >= value->size())
    return nullptr;
  if (--found->second.pieces_left == 0) {
    outgoing_.erase(found);
  } else {
    found->second.used = Clock::now();
  }
  return value;
}

}  // namespace zerovo::shell::gtk
