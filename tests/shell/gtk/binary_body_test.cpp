// Reading the bytes of a call's binary body into the buffer the command receives: exactly the
// bytes sent, around the size of one read step, after pieces sent ahead, and in memory that
// held other content before.

#include "shell/gtk/binary_body.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/used_memory.hpp"

namespace zerovo::shell::gtk {
namespace {

// 8 << 20 is 8,388,608 bytes. The sizes below sit one byte under, at, and one byte over this step,
// and just past two steps, so each boundary of the read loop is crossed.
constexpr size_t kReadStep = size_t{8} << 20;

// The byte is derived from its index alone, so a byte that lands at the wrong offset makes the
// comparison fail.
uint8_t byte_at(size_t i) {
  return static_cast<uint8_t>(((i * 7919) >> 5) ^ (i >> 16));
}

platform::Bytes content_of(size_t size) {
  platform::Bytes content(size);
  for (size_t i = 0; i < size; ++i)
    content[i] = byte_at(i);
  return content;
}

// A body stream holding `content` from `from` on, and `extra` bytes more.
std::unique_ptr<GInputStream, decltype(&g_object_unref)> body_of(const platform::Bytes& content,
                                                                 size_t from, size_t extra = 0) {
  // The +1 keeps the allocation above zero when the content part and `extra` are both empty.
  auto* data = static_cast<uint8_t*>(g_malloc(content.size() - from + extra + 1));
  std::copy(content.begin() + static_cast<std::ptrdiff_t>(from), content.end(), data);
  // Padding bytes with value 1 make the body longer than its preamble declares.
  std::fill_n(data + content.size() - from, extra, uint8_t{1});
  // The stream takes the buffer with g_free as its destroy function, and the unique_ptr drops the
  // stream with g_object_unref.
  return {g_memory_input_stream_new_from_data(
              data, static_cast<gssize>(content.size() - from + extra), g_free),
          &g_object_unref};
}

BytesCallPreamble preamble_for(size_t size) {
  // The preamble declares no text part and `size` bytes; every size in these tests fits in
  // uint32_t.
  return BytesCallPreamble{.text_length = 0, .byte_count = static_cast<uint32_t>(size)};
}

TEST(BinaryBody, TheCallsBytesAreExactlyTheBodysInUsedMemory) {
  for (const size_t size :
       {size_t{0}, size_t{1}, kReadStep - 1, kReadStep, kReadStep + 1, 2 * kReadStep + 1}) {
    SCOPED_TRACE(size);
    const platform::Bytes content = content_of(size);
    // Called before each read so the result lands in memory that held other content. Comparing
    // every byte then shows each one was written.
    testing::leave_used_memory(size);
    auto body = body_of(content, 0);
    auto bytes = read_bytes_call_bytes(body.get(), preamble_for(size), nullptr);
    ASSERT_TRUE(bytes) << bytes.error();
    EXPECT_TRUE(*bytes == content);
  }
}

TEST(BinaryBody, TheBodyFollowsThePiecesSentAhead) {
  constexpr size_t kPiece = 4096;
  for (const size_t size : {2 * kPiece, 2 * kPiece + 1, 2 * kPiece + kReadStep + 1}) {
    SCOPED_TRACE(size);
    const platform::Bytes content = content_of(size);
    testing::leave_used_memory(size);
    // Two pieces of 4096 bytes are claimed out of order, at offset 4096 and then 0, and each is
    // marked finished. The stream starts at 2 * kPiece, so the reader must append the body after
    // the pieces.
    auto ahead = std::make_shared<IncomingBytes>(size, kPiece);
    for (const size_t offset : {kPiece, size_t{0}}) {
      auto room = ahead->claim_piece(offset);
      ASSERT_TRUE(room) << room.error();
      std::copy_n(content.begin() + static_cast<std::ptrdiff_t>(offset), kPiece, room->begin());
      ahead->finish_piece(offset, true);
    }
    auto body = body_of(content, 2 * kPiece);
    auto bytes = read_bytes_call_bytes(body.get(), preamble_for(size), ahead);
    ASSERT_TRUE(bytes) << bytes.error();
    EXPECT_TRUE(*bytes == content);
  }
}

TEST(BinaryBody, ABodyShorterOrLongerThanItsPreambleSaysIsRefused) {
  const struct {
    size_t size;
    size_t sent;
    const char* error;
  } cases[] = {
      {1, 0, "the body is shorter than its preamble says"},
      {kReadStep + 1, kReadStep, "the body is shorter than its preamble says"},
      {0, 1, "the body is longer than its preamble says"},
      {kReadStep, kReadStep + 1, "the body is longer than its preamble says"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + " declared, " + std::to_string(c.sent) + " sent");
    const platform::Bytes content = content_of(std::min(c.size, c.sent));
    // The padding is what `sent` exceeds the declared size by. For example, 0 declared and 1 sent
    // gives empty content plus one extra byte.
    auto body = body_of(content, 0, c.sent - std::min(c.size, c.sent));
    auto bytes = read_bytes_call_bytes(body.get(), preamble_for(c.size), nullptr);
    ASSERT_FALSE(bytes);
    EXPECT_EQ(bytes.error(), c.error);
  }
}

}  // namespace
}  // namespace zerovo::shell::gtk
