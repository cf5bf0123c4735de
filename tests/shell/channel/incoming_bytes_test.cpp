// A call's bytes sent ahead in pieces: where each piece lands, which pieces may be read, and
// when the call may take the bytes.

#include "shell/channel/incoming_bytes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "support/used_memory.hpp"

namespace zerovo::shell {
namespace {

constexpr size_t kPiece = 4096;

uint8_t byte_at(size_t i) {
  return static_cast<uint8_t>((i ^ (i >> 9) ^ (i >> 13) * 91) & 255);
}

// Claims the piece, writes its bytes and finishes it whole.
void send_piece(IncomingBytes& incoming, uint64_t offset) {
  auto room = incoming.claim_piece(offset);
  ASSERT_TRUE(room) << offset << ": " << room.error();
  for (size_t i = 0; i < room->size(); ++i)
    (*room)[i] = byte_at(offset + i);
  incoming.finish_piece(offset, true);
}

TEST(IncomingBytes, PiecesLandAtTheirOffsetsOvertakingByOneAndNeverMove) {
  const uint64_t total = 5 * kPiece + 100;  // the last piece goes with the call
  IncomingBytes incoming(total, kPiece);
  std::vector<const uint8_t*> places;
  for (const uint64_t offset : {1 * kPiece, 0 * kPiece, 3 * kPiece, 2 * kPiece, 4 * kPiece}) {
    auto room = incoming.claim_piece(offset);
    ASSERT_TRUE(room);
    EXPECT_EQ(room->size(), kPiece);
    places.push_back(room->data() - offset);
    for (size_t i = 0; i < room->size(); ++i)
      (*room)[i] = byte_at(offset + i);
    incoming.finish_piece(offset, true);
  }
  auto bytes = incoming.take();
  ASSERT_TRUE(bytes) << bytes.error();
  ASSERT_EQ(bytes->size(), 5 * kPiece);
  EXPECT_GE(bytes->capacity(), total);  // room for the call's last piece without a move
  EXPECT_TRUE(std::all_of(places.begin(), places.end(),
                          [&](const uint8_t* place) { return place == bytes->data(); }));
  for (size_t i = 0; i < bytes->size(); ++i)
    ASSERT_EQ((*bytes)[i], byte_at(i)) << i;
}

TEST(IncomingBytes, ClaimsThatAreRefused) {
  IncomingBytes incoming(3 * kPiece, kPiece);
  ASSERT_TRUE(incoming.claim_piece(kPiece));
  const struct {
    const char* name;
    uint64_t offset;
  } cases[] = {
      {"inside a piece", 100},
      {"at the end", 3 * kPiece},
      {"past the end", 1'000 * kPiece},
      {"being read", kPiece},
      // The first piece has not come: a claim two pieces ahead of it would make us map
      // room that nobody sent.
      {"two pieces ahead of the first missing one", 2 * kPiece},
  };
  for (const auto& c : cases)
    EXPECT_FALSE(incoming.claim_piece(c.offset)) << c.name;
  incoming.finish_piece(kPiece, true);
  EXPECT_FALSE(incoming.claim_piece(kPiece)) << "already in";
  // The last piece may be shorter than the others.
  IncomingBytes uneven(2 * kPiece + 10, kPiece);
  send_piece(uneven, 0);
  auto last = uneven.claim_piece(2 * kPiece);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->size(), 10u);
}

TEST(IncomingBytes, TakenOnlyWhenTheFirstPiecesAreAllIn) {
  IncomingBytes incoming(4 * kPiece, kPiece);
  send_piece(incoming, kPiece);
  auto gap = incoming.take();
  ASSERT_FALSE(gap);
  EXPECT_EQ(gap.error(), "a piece of the call's bytes is missing");

  ASSERT_TRUE(incoming.claim_piece(0));
  auto reading = incoming.take();
  ASSERT_FALSE(reading);
  EXPECT_EQ(reading.error(), "a piece of the call's bytes is still on its way");

  // A piece whose body failed may be sent again.
  incoming.finish_piece(0, false);
  EXPECT_FALSE(incoming.take());
  send_piece(incoming, 0);

  auto bytes = incoming.take();
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->size(), 2 * kPiece);
  EXPECT_EQ((*bytes)[kPiece + 7], byte_at(kPiece + 7));
  EXPECT_FALSE(incoming.take());
  EXPECT_FALSE(incoming.claim_piece(2 * kPiece));
}

TEST(IncomingBytes, OnlyThePiecesThatCameWholeAreTakenInUsedMemory) {
  // The room of a piece whose body broke off holds part of that body, and the rest of the room
  // was never written: none of it is taken.
  for (const size_t total : {kPiece + 1, 2 * kPiece, 3 * kPiece + 17}) {
    SCOPED_TRACE(total);
    testing::leave_used_memory(total);
    IncomingBytes incoming(total, kPiece);
    send_piece(incoming, 0);
    auto broken = incoming.claim_piece(kPiece);
    ASSERT_TRUE(broken);
    (*broken)[0] = 0xEE;
    incoming.finish_piece(kPiece, false);
    auto bytes = incoming.take();
    ASSERT_TRUE(bytes) << bytes.error();
    ASSERT_EQ(bytes->size(), kPiece);
    for (size_t i = 0; i < bytes->size(); ++i)
      ASSERT_EQ((*bytes)[i], byte_at(i)) << i;
  }
}

TEST(IncomingBytes, NothingSentAheadGivesRoomForTheWholeCall) {
  IncomingBytes incoming(3 * kPiece, kPiece);
  auto bytes = incoming.take();
  ASSERT_TRUE(bytes);
  EXPECT_TRUE(bytes->empty());
  EXPECT_GE(bytes->capacity(), 3 * kPiece);
  IncomingBytes none(0, kPiece);
  EXPECT_FALSE(none.claim_piece(0));
  EXPECT_TRUE(none.take());
}

TEST(IncomingBytes, PiecesWrittenByManyThreadsAtOnce) {
  constexpr size_t kPieces = 64;
  IncomingBytes incoming(kPieces * kPiece, kPiece);
  // The pieces are handed out in order, as the page sends them; a claim that came too far
  // ahead of a piece another reader has not claimed yet is tried again.
  std::atomic<size_t> next{0};
  std::vector<std::thread> readers;
  for (size_t t = 0; t < 8; ++t) {
    readers.emplace_back([&] {
      for (size_t p = next++; p < kPieces; p = next++) {
        auto room = incoming.claim_piece(p * kPiece);
        while (!room) {
          std::this_thread::yield();
          room = incoming.claim_piece(p * kPiece);
        }
        for (size_t i = 0; i < room->size(); ++i)
          (*room)[i] = byte_at(p * kPiece + i);
        incoming.finish_piece(p * kPiece, true);
      }
    });
  }
  for (std::thread& reader : readers)
    reader.join();
  auto bytes = incoming.take();
  ASSERT_TRUE(bytes);
  ASSERT_EQ(bytes->size(), kPieces * kPiece);
  for (size_t i = 0; i < bytes->size(); ++i)
    ASSERT_EQ((*bytes)[i], byte_at(i)) << i;
}

}  // namespace
}  // namespace zerovo::shell
