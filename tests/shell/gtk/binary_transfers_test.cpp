// What a page can make the command channel hold: the claims of a piece that are refused before
// anything is reserved, the ceiling over unfinished calls and unfetched answers, and the sweep
// of transfers left unused.

#include "shell/gtk/binary_transfers.hpp"

#include <gtest/gtest.h>

#include <string>

namespace zerovo::shell::gtk {
namespace {

constexpr uint64_t kPiece = kTransferPieceSize;
// Transfers are keyed to this owner; the test below shows another origin cannot take them.
const TransferOwner kOwner{.webview = nullptr, .origin = "zerovo://localhost"};

std::shared_ptr<const platform::Bytes> answer_bytes(size_t size) {
  // The byte value does not matter; only the size counts toward what is held.
  return std::make_shared<const platform::Bytes>(size, uint8_t{7});
}

TEST(BinaryTransfers, PieceClaimsThatAreRefusedBeforeAnythingIsReserved) {
  const struct {
    const char* name;
    uint64_t total;
    uint64_t offset;
    std::string_view error;
  } cases[] = {
      {"a total of 2 GiB", uint64_t{2} << 30, 0, kCallTooLargeText},
      {"a total one byte over the limit", kCallBytesLimit + 1, 0, kCallTooLargeText},
      {"the largest total that the preamble can count", UINT32_MAX, 0, kCallTooLargeText},
      {"an offset inside a piece", 3 * kPiece, 100, "no piece of the call's bytes starts there"},
      {"an offset at the end", 3 * kPiece, 3 * kPiece, "no piece of the call's bytes starts there"},
      {"an offset past the end", 3 * kPiece, 1000 * kPiece,
       "no piece of the call's bytes starts there"},
  };
  for (const auto& c : cases) {
    BinaryTransfers transfers;
    auto piece = transfers.incoming_piece(kOwner, "t", c.total, c.offset);
    ASSERT_FALSE(piece) << c.name;
    EXPECT_EQ(piece.error(), c.error) << c.name;
    EXPECT_EQ(transfers.held(), 0u) << c.name;
    EXPECT_FALSE(transfers.take_incoming(kOwner, "t")) << c.name << ": nothing was made";
  }
}

TEST(BinaryTransfers, APieceAtTheLimitIsTakenAndCountsOnlyItsOwnBytes) {
  BinaryTransfers transfers;
  auto first = transfers.incoming_piece(kOwner, "t", kCallBytesLimit, 0);
  ASSERT_TRUE(first) << first.error();
  // A claim counts only its own piece, here kPiece bytes, not the whole declared total.
  EXPECT_EQ(transfers.held(), kPiece);
  // Another total under the same id belongs to another call.
  auto other = transfers.incoming_piece(kOwner, "t", kCallBytesLimit - 1, kPiece);
  ASSERT_FALSE(other);
  EXPECT_EQ(transfers.held(), kPiece);
  // Another owner never reaches it.
  const TransferOwner stranger{.webview = nullptr, .origin = "https://elsewhere.example"};
  EXPECT_FALSE(transfers.take_incoming(stranger, "t"));
  auto taken = transfers.take_incoming(kOwner, "t");
  ASSERT_TRUE(taken);
  // Taking hands back the same transfer the first claim made and releases its bytes, which brings
  // `held()` to zero.
  EXPECT_EQ(taken, *first);
  EXPECT_EQ(transfers.held(), 0u);
}

TEST(BinaryTransfers, TheCeilingRefusesPiecesCallsAndAnswersPastIt) {
  // Trace with a ceiling of 3 pieces: a@0 holds 1 and `hold` makes 2. An answer of kPiece + 1
  // would pass 3, so it is refused. a@kPiece reaches 3 exactly and is taken. Then b and `hold(1)`
  // are refused.
  BinaryTransfers transfers(3 * kPiece);
  ASSERT_TRUE(transfers.incoming_piece(kOwner, "a", 10 * kPiece, 0));
  auto call = transfers.hold(kPiece);
  ASSERT_TRUE(call);
  auto answer = transfers.add_outgoing(kOwner, answer_bytes(kPiece + 1));
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), kHeldBytesCeilingText);
  ASSERT_TRUE(transfers.incoming_piece(kOwner, "a", 10 * kPiece, kPiece));
  EXPECT_EQ(transfers.held(), 3 * kPiece);
  auto refused = transfers.incoming_piece(kOwner, "b", 10 * kPiece, 0);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), kHeldBytesCeilingText);
  EXPECT_FALSE(transfers.hold(1));
  // A call that ends gives its bytes back, and room is made again.
  *call = HeldBytes();
  EXPECT_EQ(transfers.held(), 2 * kPiece);
  EXPECT_TRUE(transfers.incoming_piece(kOwner, "b", 10 * kPiece, 0));
  EXPECT_EQ(transfers.held(), 3 * kPiece);
  (void)transfers.take_incoming(kOwner, "a");
  (void)transfers.take_incoming(kOwner, "b");
  EXPECT_EQ(transfers.held(), 0u);
}

TEST(BinaryTransfers, AnAnswerIsHeldUntilItsLastPieceIsAskedFor) {
  BinaryTransfers transfers;
  // By default the first piece counts as sent with the answer. The bytes stay held until each
  // later piece, 1 and 2 here in either order, has been asked for.
  auto id = transfers.add_outgoing(kOwner, answer_bytes(3 * kPiece));
  ASSERT_TRUE(id);
  EXPECT_EQ(transfers.held(), 3 * kPiece);
  EXPECT_FALSE(transfers.outgoing_piece(kOwner, *id, 100)) << "no piece starts there";
  EXPECT_TRUE(transfers.outgoing_piece(kOwner, *id, 2 * kPiece));
  EXPECT_EQ(transfers.held(), 3 * kPiece);
  EXPECT_TRUE(transfers.outgoing_piece(kOwner, *id, kPiece));
  EXPECT_EQ(transfers.held(), 0u);
  EXPECT_FALSE(transfers.outgoing_piece(kOwner, *id, kPiece)) << "forgotten";
}

TEST(BinaryTransfers, AnAnswerKeptWholeWaitsForItsFirstPieceToo) {
  BinaryTransfers transfers;
  // With `first_piece_sent` false, offset 0 must be asked for too. A 3-byte answer has that one
  // piece only.
  auto id = transfers.add_outgoing(kOwner, answer_bytes(kPiece + 1), /*first_piece_sent=*/false);
  ASSERT_TRUE(id);
  EXPECT_TRUE(transfers.outgoing_piece(kOwner, *id, kPiece));
  EXPECT_EQ(transfers.held(), kPiece + 1) << "the first piece is still to come";
  EXPECT_TRUE(transfers.outgoing_piece(kOwner, *id, 0));
  EXPECT_EQ(transfers.held(), 0u);
  auto small = transfers.add_outgoing(kOwner, answer_bytes(3), /*first_piece_sent=*/false);
  ASSERT_TRUE(small);
  EXPECT_TRUE(transfers.outgoing_piece(kOwner, *small, 0));
  EXPECT_FALSE(transfers.outgoing_piece(kOwner, *small, 0)) << "forgotten after its one piece";
}

TEST(BinaryTransfers, TheSweepDropsWhatWentUnusedForAMinute) {
  BinaryTransfers transfers;
  ASSERT_TRUE(transfers.incoming_piece(kOwner, "call", 2 * kPiece, 0));
  auto answer = transfers.add_outgoing(kOwner, answer_bytes(2 * kPiece));
  ASSERT_TRUE(answer);
  // Held here is 3 pieces: one claimed piece of the incoming call plus the 2-piece answer. A sweep
  // one second short of `kTransferStaleAfter` keeps both, and one second past it drops both.
  const auto now = BinaryTransfers::Clock::now();
  transfers.drop_stale(now + kTransferStaleAfter - std::chrono::seconds(1));
  EXPECT_EQ(transfers.held(), 3 * kPiece) << "still within the minute";
  transfers.drop_stale(now + kTransferStaleAfter + std::chrono::seconds(1));
  EXPECT_EQ(transfers.held(), 0u);
  EXPECT_FALSE(transfers.take_incoming(kOwner, "call"));
  EXPECT_FALSE(transfers.outgoing_piece(kOwner, *answer, kPiece));
}

}  // namespace
}  // namespace zerovo::shell::gtk
