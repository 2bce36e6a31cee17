/*
 * Checks the sets of positions that the rewriter keeps in 64-bit words against a std::set holding
 * the same positions. A typed fixture builds sets of two and four words out of one-position masks
 * and reads them back one position at a time through Has. Random rounds check the searches First
 * and PastLast and both shifts. Fixed cases pin positions at the word edges, which the random
 * positions also favour. The last test moves a four-word window on, keeping what lands in its
 * lower half and taking a new block into its upper half.
 */
#include "rewriter/block_bits.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace cfgrenum {
namespace {

// The same operations on a plain set of positions.
template <std::size_t kWords>
class PositionBitsTest : public testing::Test {
 protected:
  using Bits = PositionBits<kWords>;
  static constexpr std::size_t kSize = Bits::kSize;

  // Built from ranges, which the tool's own code makes; HoldsEachPositionInItsWordAndBit
  // checks the words that this gives.
  Bits BitsOf(const std::set<std::size_t>& positions) {
    Bits bits;
    // Below(at + 1) & ~Below(at) holds only `at`, so the set is a union of one-position masks; at
    // kSize - 1 this needs Below(kSize), the full set.
    for (std::size_t at : positions) bits = bits | (Bits::Below(at + 1) & ~Bits::Below(at));
    return bits;
  }
  // Reads the set back through Has alone, whatever the word layout.
  std::set<std::size_t> PositionsOf(const Bits& bits) {
    std::set<std::size_t> positions;
    for (std::size_t at = 0; at < kSize; ++at) {
      if (bits.Has(at)) positions.insert(at);
    }
    return positions;
  }
  // Sparse, dense or at the word edges, as the tool's sets are.
  std::set<std::size_t> RandomPositions() {
    std::set<std::size_t> positions;
    // About one round in six draws a dense set of up to kSize - 1 draws, which may repeat; the
    // other rounds draw at most four positions.
    const std::size_t count = random_() % 6 == 0 ? random_() % kSize : random_() % 5;
    for (std::size_t i = 0; i < count; ++i) positions.insert(random_() % kSize);
    // One round in three adds a word edge: the first or last bit, 64w or 64w + 63, of a random
    // word w.
    if (random_() % 3 == 0) positions.insert(64 * (random_() % kWords) + 63 * (random_() % 2));
    return positions;
  }

  // A fixed seed, so that a failing round repeats.
  std::mt19937 random_{11};
};

using Widths =
    testing::Types<std::integral_constant<std::size_t, 2>, std::integral_constant<std::size_t, 4>>;
template <typename Width>
class PositionBitsOfWidthTest : public PositionBitsTest<Width::value> {};
TYPED_TEST_SUITE(PositionBitsOfWidthTest, Widths);

TYPED_TEST(PositionBitsOfWidthTest, SearchesAgreeWithAPlainSet) {
  constexpr std::size_t kSize = TestFixture::kSize;
  for (int round = 0; round < 300; ++round) {
    const std::set<std::size_t> positions = this->RandomPositions();
    const auto bits = this->BitsOf(positions);
    for (std::size_t from = 0; from <= kSize; ++from) {
      const auto first = positions.lower_bound(from);
      // First(from) is the least position at or above `from`, or kSize when there is none, which
      // includes from equal to kSize.
      ASSERT_EQ(bits.First(from), first == positions.end() ? kSize : *first) << from;
      for (std::size_t to = from; to <= kSize; to += 1 + this->random_() % 9) {
        const auto past = positions.lower_bound(to);
        // PastLast(from, to) is one past the greatest position in [from, to), or `from` when that
        // range holds none.
        const std::size_t past_last =
            past == positions.begin() || *std::prev(past) < from ? from : *std::prev(past) + 1;
        ASSERT_EQ(bits.PastLast(from, to), past_last) << from << " to " << to;
      }
    }
  }
}

TYPED_TEST(PositionBitsOfWidthTest, MovesAgreeWithAPlainSet) {
  constexpr std::size_t kSize = TestFixture::kSize;
  for (int round = 0; round < 300; ++round) {
    const std::set<std::size_t> positions = this->RandomPositions();
    const auto bits = this->BitsOf(positions);
    // Any amount below kSize; a position that a shift moves past either end is dropped.
    const std::size_t by = this->random_() % kSize;
    std::set<std::size_t> up, down;
    for (std::size_t at : positions) {
      if (at + by < kSize) up.insert(at + by);
      if (at >= by) down.insert(at - by);
    }
    ASSERT_EQ(this->PositionsOf(bits << by), up) << by;
    ASSERT_EQ(this->PositionsOf(bits >> by), down) << by;
  }
}

// The set of one block, at the edges of its words.
using BlockBitsTest = PositionBitsTest<2>;

TEST_F(BlockBitsTest, HoldsEachPositionInItsWordAndBit) {
  constexpr std::uint64_t kTop = std::uint64_t{1} << 63;
  // Position p lies in word p / 64 at bit p % 64, so {1, 66} gives the words 2 and 4.
  EXPECT_EQ(BitsOf({0, 63, 64, 127}).Words(), (std::array<std::uint64_t, 2>{1 | kTop, 1 | kTop}));
  EXPECT_EQ(BitsOf({1, 66}).Words(), (std::array<std::uint64_t, 2>{2, 4}));
  EXPECT_EQ(BlockBits::Below(65).Words(), (std::array<std::uint64_t, 2>{~std::uint64_t{0}, 1}));
}

TEST_F(BlockBitsTest, FindsTheFirstAndLastOnEitherSideOfTheWordBoundary) {
  const BlockBits bits = BitsOf({0, 62, 63, 64, 65, 127});
  const std::vector<std::pair<std::size_t, std::size_t>> first_from = {
      {0, 0}, {1, 62}, {63, 63}, {64, 64}, {66, 127}, {127, 127}, {128, kBlockSize}};
  for (const auto& [from, first] : first_from) EXPECT_EQ(bits.First(from), first) << from;
  EXPECT_EQ(BitsOf({}).First(0), kBlockSize);
  struct Range {
    std::size_t from, to, past_last;
  };
  // From 0 to 127 the positions are 0, 62, 63, 64 and 65, so PastLast is 66; from 1 to 62 holds
  // none, so it is 1.
  for (const Range& r : std::vector<Range>{{0, 128, 128},
                                           {0, 127, 66},
                                           {0, 64, 64},
                                           {0, 63, 63},
                                           {1, 62, 1},
                                           {64, 65, 65},
                                           {65, 127, 66},
                                           {66, 127, 66},
                                           {0, 0, 0},
                                           {128, 128, 128}}) {
    EXPECT_EQ(bits.PastLast(r.from, r.to), r.past_last) << r.from << " to " << r.to;
  }
}

TEST_F(BlockBitsTest, ShiftsAcrossTheWordBoundaryAndDropsWhatLeavesTheBlock) {
  const BlockBits bits = BitsOf({0, 62, 63, 127});
  // Bit 63 crosses into word 1 on << and 64 into word 0 on >>; 127 leaves the block on << and 0
  // leaves it on >>.
  EXPECT_EQ(PositionsOf(bits << 1), (std::set<std::size_t>{1, 63, 64}));
  EXPECT_EQ(PositionsOf(bits << 2), (std::set<std::size_t>{2, 64, 65}));
  EXPECT_EQ(PositionsOf(bits >> 1), (std::set<std::size_t>{61, 62, 126}));
  EXPECT_EQ(PositionsOf(BitsOf({64}) >> 2), (std::set<std::size_t>{62}));
  std::set<std::size_t> first_65;
  for (std::size_t at = 0; at < 65; ++at) first_65.insert(at);
  EXPECT_EQ(PositionsOf(BlockBits::Below(65)), first_65);
  EXPECT_EQ(BlockBits::Below(0), BitsOf({}));
  EXPECT_EQ(BlockBits::Below(128), ~BitsOf({}));
}

TEST(WindowBitsTest, MovesOnByTheOlderBlockAndTakesTheNewOne) {
  using Window = PositionBits<4>;
  using Block = Window::Half;
  // After two moves by a whole block, the first block's bit 5 sits at 5, and the second block's
  // bits sit at 129 and 255.
  Window window;
  window.MoveOn(128, Block(1u << 5, 0));
  window.MoveOn(128, Block(1u << 1, std::uint64_t{1} << 63));
  for (const std::size_t by : {128u, 100u, 1u, 0u}) {
    Window moved = window;
    // Moving on by `by` keeps each position that lands in the lower half and puts the new block in
    // the upper half. By 100, 5 drops, 129 becomes 29 and 255 becomes 155, which is dropped; that
    // leaves 29 and 130. By 0 it leaves 5 and 130.
    moved.MoveOn(by, Block(1u << 2, 0));
    std::set<std::size_t> expected = {128 + 2};
    for (std::size_t at : {5u, 128u + 1, 255u}) {
      if (at >= by && at - by < 128) expected.insert(at - by);
    }
    std::set<std::size_t> found;
    for (std::size_t at = 0; at < Window::kSize; ++at) {
      if (moved.Has(at)) found.insert(at);
    }
    EXPECT_EQ(found, expected) << by;
  }
}

}  // namespace
}  // namespace cfgrenum
