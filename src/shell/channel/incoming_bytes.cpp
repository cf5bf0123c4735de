#include "shell/channel/incoming_bytes.hpp"

#include <algorithm>
#include <new>
#include <utility>

#include "platform/prefault.hpp"

namespace zerovo::shell {

IncomingBytes::IncomingBytes(uint64_t total, size_t piece_size)
    : total_(total),
      piece_size_(piece_size),
      pieces_(static_cast<size_t>((total + piece_size - 1) / piece_size), PieceState::waiting) {
  try {
    bytes_.reserve(total);
  } catch (const std::bad_alloc&) {
    // Without the room every claim is refused below: the buffer must never move once readers
    // write into it.
  } catch (const std::length_error&) {
  }
}

std::expected<std::span<uint8_t>, std::string> IncomingBytes::claim_piece(uint64_t offset) {
  std::lock_guard lock(mutex_);
  if (taken_)
    return std::unexpected(std::string("the call has already taken its bytes"));
  if (offset % piece_size_ != 0 || offset >= total_)
    return std::unexpected(std::string("no piece of the call's bytes starts there"));
  if (bytes_.capacity() < total_)
    return std::unexpected(std::string("there is no room for the call's bytes"));
  const size_t first_missing = static_cast<size_t>(
      std::find(pieces_.begin(), pieces_.end(), PieceState::waiting) - pieces_.begin());
  if (offset / piece_size_ >= first_missing + kPiecesAhead)
    return std::unexpected(std::string("that piece of the call's bytes came too far ahead"));
  PieceState& state = pieces_[offset / piece_size_];
  if (state != PieceState::waiting)
    return std::unexpected(std::string("that piece of the call's bytes was sent before"));
  state = PieceState::reading;
  const size_t end = std::min<uint64_t>(offset + piece_size_, total_);
  // Within the reserved room a resize never moves the bytes, and it only maps room beyond
  // every piece claimed so far, which no reader is writing: this piece's, and at most one
  // piece before it that has not come. That room is not zeroed: take() hands on only the
  // pieces that came in whole.
  if (bytes_.size() < end)
    platform::grow_for_writing(bytes_, end);
  return std::span<uint8_t>(bytes_.data() + offset, end - offset);
}

bool IncomingBytes::within_reach(uint64_t offset) {
  std::lock_guard lock(mutex_);
  if (offset % piece_size_ != 0 || offset >= total_)
    return false;
  const size_t first_missing = static_cast<size_t>(
      std::find(pieces_.begin(), pieces_.end(), PieceState::waiting) - pieces_.begin());
  return offset / piece_size_ < first_missing + kPiecesAhead;
}

uint64_t IncomingBytes::piece_length(uint64_t offset) const {
  if (offset % piece_size_ != 0 || offset >= total_)
    return 0;
  return std::min<uint64_t>(piece_size_, total_ - offset);
}

void IncomingBytes::finish_piece(uint64_t offset, bool whole) {
  std::lock_guard lock(mutex_);
  PieceState& state = pieces_[offset / piece_size_];
  state = whole ? PieceState::in : PieceState::waiting;
}

std::expected<platform::Bytes, std::string> IncomingBytes::take() {
  std::lock_guard lock(mutex_);
  if (taken_)
    return std::unexpected(std::string("the call has already taken its bytes"));
  if (std::ranges::find(pieces_, PieceState::reading) != pieces_.end())
    return std::unexpected(std::string("a piece of the call's bytes is still on its way"));
  const auto first_missing = std::find(pieces_.begin(), pieces_.end(), PieceState::waiting);
  if (std::find(first_missing, pieces_.end(), PieceState::in) != pieces_.end())
    return std::unexpected(std::string("a piece of the call's bytes is missing"));
  taken_ = true;
  const size_t landed = static_cast<size_t>(first_missing - pieces_.begin());
  bytes_.resize(std::min<uint64_t>(uint64_t{landed} * piece_size_, total_));
  return std::move(bytes_);
}

}  // namespace zerovo::shell
