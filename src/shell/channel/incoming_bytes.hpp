#pragma once
// The bytes of a call that the page sends ahead of the call itself, in pieces of a fixed size.
// Several pieces are on their way at once, each read on a thread of its own straight into its
// place in one buffer: the buffer has its address space reserved for the whole size from the
// start and never moves, so the command later receives it as it is, without a copy. Only the
// room of pieces that have come is ever touched (and so takes memory): a piece may be claimed
// only a piece ahead of the first one that has not come (kPiecesAhead), so a page that claims
// a far offset makes us map at most one piece of room that it did not send. Which piece may write
// where, and when the buffer may be taken, is settled under the lock.

#include <cstdint>
#include <expected>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "platform/bytes.hpp"

namespace zerovo::shell {

class IncomingBytes {
 public:
  // How far ahead of the first piece that has not come a piece may be claimed, in pieces: the
  // page sends its pieces in order, a few at a time, and they may overtake each other by one.
  static constexpr size_t kPiecesAhead = 2;

  // `total` is the size of the call's bytes; `piece_size` that of every piece but a last
  // shorter one.
  IncomingBytes(uint64_t total, size_t piece_size);

  uint64_t total() const { return total_; }
  // Whether a piece at `offset` may be claimed now, as far as where it lies goes: a piece's
  // offset, within kPiecesAhead of the first piece that has not come.
  bool within_reach(uint64_t offset);
  // The size of the piece at `offset` (the last one may be shorter), 0 for no piece's offset.
  uint64_t piece_length(uint64_t offset) const;

  // Hands the room of the piece at `offset` to one reader: mapped and sized, ready to be
  // written whole. Refused for an offset that is not a piece's, one too far ahead of the first
  // piece that has not come, a piece that is being read or has come in, and after the bytes
  // were taken.
  std::expected<std::span<uint8_t>, std::string> claim_piece(uint64_t offset);
  // The reader of the piece at `offset` is done: the piece has come in, or when `whole` is
  // false (its body failed or was short) it may be sent again.
  void finish_piece(uint64_t offset, bool whole);

  // The bytes of the pieces that came in, for the call to add the rest to: they must be the
  // first pieces, one after the other, and none may be being read. No piece is taken after.
  std::expected<platform::Bytes, std::string> take();

 private:
  enum class PieceState : uint8_t { waiting, reading, in };

  const uint64_t total_;
  const size_t piece_size_;
  std::mutex mutex_;
  platform::Bytes bytes_;  // sized up to the end of the furthest piece claimed
  std::vector<PieceState> pieces_;
  bool taken_ = false;
};

}  // namespace zerovo::shell
