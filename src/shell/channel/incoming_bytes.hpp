#pragma once
// The bytes of a call that the page sends ahead of the call itself, in pieces of a fixed size.
// Several pieces are on their way at once, each read on a thread of its own straight into its
// place in one buffer: the buffer has its room reserved for the whole size from the start and
// never moves, so the command later receives it as it is, without a copy. Which piece may write
// where, and when the buffer may be taken, is settled under the lock.

#include <cstdint>
#include <expected>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace zerovo::shell {

class IncomingBytes {
 public:
  // `total` is the size of the call's bytes; `piece_size` that of every piece but a last
  // shorter one.
  IncomingBytes(uint64_t total, size_t piece_size);

  uint64_t total() const { return total_; }

  // Hands the room of the piece at `offset` to one reader: mapped and sized, ready to be
  // written whole. Refused for an offset that is not a piece's, a piece that is being read or
  // has come in, and after the bytes were taken.
  std::expected<std::span<uint8_t>, std::string> claim_piece(uint64_t offset);
  // The reader of the piece at `offset` is done: the piece has come in, or when `whole` is
  // false (its body failed or was short) it may be sent again.
  void finish_piece(uint64_t offset, bool whole);

  // The bytes of the pieces that came in, for the call to add the rest to: they must be the
  // first pieces, one after the other, and none may be being read. No piece is taken after.
  std::expected<std::vector<uint8_t>, std::string> take();

 private:
  enum class PieceState : uint8_t { waiting, reading, in };

  const uint64_t total_;
  const size_t piece_size_;
  std::mutex mutex_;
  std::vector<uint8_t> bytes_;  // sized up to the end of the furthest piece claimed
  std::vector<PieceState> pieces_;
  bool taken_ = false;
};

}  // namespace zerovo::shell
