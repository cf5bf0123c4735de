/*
 * Reads the binary form of a command call from a GIO stream, and answers a call whose result is
 * raw bytes. A call is read in a fixed order on one stream: read_bytes_call_preamble, then
 * refuse_bytes_call on what the preamble claims, then read_bytes_call_text, then
 * read_bytes_call_bytes. Each read holds what arrives against the preamble, so a body that is
 * shorter or longer than declared fails. Answers wrap a shared buffer in a GBytes that keeps the
 * shared_ptr alive. An answer larger than one piece is registered in BinaryTransfers and only its
 * first piece is sent; finish_with_answer_piece serves the later ones.
 */
#include "shell/gtk/binary_body.hpp"

#include <algorithm>
#include <array>

#include "platform/prefault.hpp"
#include "shell/channel/binary_call.hpp"
#include "shell/channel/reply.hpp"
#include "shell/gtk/stream_read.hpp"

namespace zerovo::shell::gtk {
namespace {

// A count below `size` is taken to mean that the body ended early, and it is reported against the
// preamble's claim.
std::expected<void, std::string> read_exactly(GInputStream* stream, uint8_t* data, size_t size) {
  auto count = read_stream_up_to(stream, data, size);
  if (!count)
    return std::unexpected(count.error());
  if (*count != size)
    return std::unexpected(std::string("the body is shorter than its preamble says"));
  return {};
}

// Reads into the buffer up to `end` bytes, a step at a time: the buffer has its room reserved,
// and a body that ends early never makes us touch the whole declared size.
std::expected<void, std::string> read_into(GInputStream* body, platform::Bytes& bytes, size_t end) {
  // The step is 8 MiB (8 << 20). With end = 20 MiB and an empty buffer, the size goes to 8, 16 and
  // then 20 MiB, and each step is read in full. A body that ends at 10 MiB fails in the second
  // step, with only 16 MiB of room ever used.
  constexpr size_t kStep = size_t{8} << 20;
  while (bytes.size() < end) {
    const size_t filled = bytes.size();
    // The size is raised only to the end of this step and then exactly that new tail is read.
    // `filled` starts at whatever the buffer already holds, so bytes sent ahead are kept and read
    // past.
    platform::grow_for_writing(bytes, filled + std::min<size_t>(kStep, end - filled));
    if (auto read = read_exactly(body, bytes.data() + filled, bytes.size() - filled); !read)
      return std::unexpected(read.error());
  }
  return {};
}

// The same for a text, whose room grows with what arrives: a preamble may claim any length.
std::expected<void, std::string> read_text(GInputStream* body, std::string& text, size_t end) {
  // Same 8 MiB step as read_into. Here the string has nothing reserved, so each resize is the only
  // growth and is bounded by what has arrived so far plus one step.
  constexpr size_t kStep = size_t{8} << 20;
  while (text.size() < end) {
    const size_t filled = text.size();
    text.resize(filled + std::min<size_t>(kStep, end - filled));
    if (auto read = read_exactly(body, reinterpret_cast<uint8_t*>(text.data()) + filled,
                                 text.size() - filled);
        !read)
      return std::unexpected(read.error());
  }
  return {};
}

// Asks for one more byte. Zero bytes means the stream ended where the preamble said; any byte
// means the body carries more than it declared.
std::expected<void, std::string> expect_end(GInputStream* body) {
  uint8_t extra = 0;
  auto more = read_stream_up_to(body, &extra, 1);
  if (!more)
    return std::unexpected(more.error());
  if (*more != 0)
    return std::unexpected(std::string("the body is longer than its preamble says"));
  return {};
}

// The data pointer is taken before `bytes` is moved into the heap holder, because after the move
// `bytes` is empty. The free function deletes the holder when the GBytes is finally released, so
// the buffer lives as long as the body does. Callers keep offset + length inside the buffer.
GBytes* shared_bytes_range(std::shared_ptr<const platform::Bytes> bytes, size_t offset,
                           size_t length) {
  const uint8_t* data = bytes->data() + offset;
  auto* holder = new std::shared_ptr<const platform::Bytes>(std::move(bytes));
  return g_bytes_new_with_free_func(
      data, length,
      [](gpointer held) { delete static_cast<std::shared_ptr<const platform::Bytes>*>(held); },
      holder);
}

}  // namespace

// The preamble has the fixed size kBytesCallPreambleSize; a body shorter than that fails here,
// before anything is decoded.
std::expected<BytesCallPreamble, std::string> read_bytes_call_preamble(GInputStream* body) {
  std::array<uint8_t, kBytesCallPreambleSize> head{};
  if (auto read = read_exactly(body, head.data(), head.size()); !read)
    return std::unexpected(read.error());
  return decode_bytes_call_preamble(head);
}

// Runs before any room is reserved, so a huge claim costs nothing. Both the byte count and the
// text length are capped at kCallBytesLimit. Pieces sent ahead must add up to exactly the claimed
// byte count.
std::optional<std::string> refuse_bytes_call(const BytesCallPreamble& preamble,
                                             const IncomingBytes* sent_ahead) {
  if (preamble.byte_count > kCallBytesLimit)
    return std::string(kCallTooLargeText);
  if (preamble.text_length > kCallBytesLimit)
    return std::string("the arguments' text is larger than a call may be");
  if (sent_ahead != nullptr && sent_ahead->total() != preamble.byte_count)
    return std::string("the pieces sent ahead belong to another call");
  return std::nullopt;
}

std::expected<std::string, std::string> read_bytes_call_text(GInputStream* body,
                                                             const BytesCallPreamble& preamble) {
  // Must run before read_bytes_call_bytes, because the text comes first in the stream.
  std::string text;
  if (auto read = read_text(body, text, preamble.text_length); !read)
    return std::unexpected(read.error());
  return text;
}

std::expected<platform::Bytes, std::string> read_bytes_call_bytes(
    GInputStream* body, const BytesCallPreamble& preamble,
    std::shared_ptr<IncomingBytes> sent_ahead) {
  platform::Bytes bytes;
  // With pieces sent ahead, take() hands over their buffer and read_into continues from its
  // current size. If that size already reaches byte_count, nothing more is read from the body
  // except the end check.
  if (sent_ahead) {
    auto landed = sent_ahead->take();
    if (!landed)
      return std::unexpected(landed.error());
    bytes = std::move(*landed);
  } else {
    // Address space only: read_into touches the room step by step as the bytes arrive.
    bytes.reserve(preamble.byte_count);
  }
  if (auto read = read_into(body, bytes, preamble.byte_count); !read)
    return std::unexpected(read.error());
  // The body must stop exactly at byte_count; a trailing byte fails the whole call.
  if (auto ended = expect_end(body); !ended)
    return std::unexpected(ended.error());
  return bytes;
}

std::expected<void, std::string> read_transfer_piece(GInputStream* body, IncomingBytes& transfer,
                                                     uint64_t offset) {
  // The room for this piece comes from the transfer; a refusal leaves the transfer untouched.
  auto room = transfer.claim_piece(offset);
  if (!room)
    return std::unexpected(room.error());
  std::expected<void, std::string> read = read_exactly(body, room->data(), room->size());
  if (read)
    read = expect_end(body);
  // Runs on every path after a successful claim, with whether the piece arrived whole and the body
  // ended there.
  transfer.finish_piece(offset, read.has_value());
  return read;
}

void finish_with_bytes_answer(WebKitURISchemeRequest* request, CommandReply reply,
                              HeaderList headers, BinaryTransfers& transfers,
                              const TransferOwner& owner) {
  // The JSON answer travels in a header, because the body is the bytes. The expose header lets
  // page script read both this header and the transfer header.
  headers.emplace_back(std::string(kAnswerHeader), json_text_in_ascii(reply.json_text));
  headers.emplace_back("Access-Control-Expose-Headers",
                       std::string(kAnswerHeader) + ", " + kTransferHeader);
  // reply.bytes must be set; it is dereferenced without a check.
  auto bytes = std::make_shared<const platform::Bytes>(std::move(*reply.bytes));
  const size_t total = bytes->size();
  size_t first = total;
  // Example: a 20 MiB answer sends 8 MiB now, with a transfer header of id and 20971520. The page
  // then fetches the pieces at 8 MiB and 16 MiB, which is the two that add_outgoing leaves as
  // pieces_left.
  if (total > kTransferPieceSize) {
    first = kTransferPieceSize;
    auto id = transfers.add_outgoing(owner, bytes);
    if (!id) {
      // Removes the two headers added above, so that the error answer does not announce a bytes
      // answer.
      headers.erase(headers.end() - 2, headers.end());
      finish_scheme_request(request, 400, "application/json", error_reply(id.error()).json_text,
                            headers);
      return;
    }
    headers.emplace_back(kTransferHeader, *id + " " + std::to_string(total));
  }
  GBytes* body = shared_bytes_range(std::move(bytes), 0, first);
  finish_scheme_request_with_bytes(request, 200, kBytesAnswerType, body, headers);
  // Drops the reference made by g_bytes_new_with_free_func in shared_bytes_range.
  g_bytes_unref(body);
}

void finish_with_answer_piece(WebKitURISchemeRequest* request,
                              std::shared_ptr<const platform::Bytes> bytes, uint64_t offset,
                              HeaderList headers) {
  // An offset past the end is clamped, which gives an empty body instead of a read outside the
  // buffer. Example: a 20 MiB buffer at offset 16 MiB yields a 4 MiB piece.
  const size_t start = std::min<uint64_t>(offset, bytes->size());
  const size_t length = std::min<size_t>(kTransferPieceSize, bytes->size() - start);
  GBytes* body = shared_bytes_range(std::move(bytes), start, length);
  finish_scheme_request_with_bytes(request, 200, "application/octet-stream", body, headers);
  g_bytes_unref(body);
}

}  // namespace zerovo::shell::gtk
