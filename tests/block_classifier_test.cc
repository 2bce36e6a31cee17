#include "rewriter/block_classifier.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace cfgrenum {
namespace {

using Positions = std::vector<std::size_t>;

Positions PositionsIn(BlockBits bits) {
  Positions positions;
  for (std::size_t at = 0; at < kBlockSize; ++at) {
    if (bits.Has(at)) positions.push_back(at);
  }
  return positions;
}

BlockBits BitsAt(const Positions& positions) {
  std::uint64_t words[2] = {0, 0};
  for (std::size_t at : positions) words[at / 64] |= std::uint64_t{1} << at % 64;
  return BlockBits(words[0], words[1]);
}

TEST(BlockBitsTest, FindsTheFirstAndLastOnEitherSideOfTheWordBoundary) {
  const BlockBits bits = BitsAt({0, 62, 63, 64, 65, 127});
  const std::vector<std::pair<std::size_t, std::size_t>> first_from = {
      {0, 0}, {1, 62}, {63, 63}, {64, 64}, {66, 127}, {127, 127}, {128, kBlockSize}};
  for (const auto& [from, first] : first_from) EXPECT_EQ(bits.First(from), first) << from;
  EXPECT_EQ(BitsAt({}).First(0), kBlockSize);
  struct Range {
    std::size_t from, to, past_last;
  };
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

TEST(BlockBitsTest, ShiftsAcrossTheWordBoundaryAndDropsWhatLeavesTheBlock) {
  const BlockBits bits = BitsAt({0, 62, 63, 127});
  EXPECT_EQ(PositionsIn(bits << 1), (Positions{1, 63, 64}));
  EXPECT_EQ(PositionsIn(bits << 2), (Positions{2, 64, 65}));
  EXPECT_EQ(PositionsIn(bits >> 1), (Positions{61, 62, 126}));
  EXPECT_EQ(PositionsIn(BitsAt({64}) >> 2), (Positions{62}));
  Positions first_65;
  for (std::size_t at = 0; at < 65; ++at) first_65.push_back(at);
  EXPECT_EQ(PositionsIn(BlockBits::Below(65)), first_65);
  EXPECT_TRUE(BlockBits::Below(0).Empty());
  EXPECT_EQ(BlockBits::Below(128), ~BitsAt({}));
}

// What a block holds, one byte at a time. `text` is the block with the bytes
// before it that the classifier reads.
BlockBytes ExpectedBytes(const std::string& text, std::size_t size) {
  Positions line_feeds, carriage_returns, ends_of_text, marker_ends, header_anchors, item_anchors;
  for (std::size_t at = 0; at < size; ++at) {
    const std::size_t in_text = at + kClassifierLookbehind;
    const char byte = text[in_text];
    if (byte == '\n') line_feeds.push_back(at);
    if (byte == '\r') carriage_returns.push_back(at);
    if (byte == '\x1A') ends_of_text.push_back(at);
    if (byte == '=') header_anchors.push_back(at);
    if (byte == '[') item_anchors.push_back(at);
    if (text.compare(in_text - 2, 3, "cfg") == 0) marker_ends.push_back(at);
  }
  return {BitsAt(line_feeds),  BitsAt(carriage_returns), BitsAt(ends_of_text),
          BitsAt(marker_ends), BitsAt(header_anchors),   BitsAt(item_anchors)};
}

void ExpectSame(const BlockBytes& found, const BlockBytes& expected) {
  EXPECT_EQ(PositionsIn(found.line_feeds), PositionsIn(expected.line_feeds));
  EXPECT_EQ(PositionsIn(found.carriage_returns), PositionsIn(expected.carriage_returns));
  EXPECT_EQ(PositionsIn(found.ends_of_text), PositionsIn(expected.ends_of_text));
  EXPECT_EQ(PositionsIn(found.marker_ends), PositionsIn(expected.marker_ends));
  EXPECT_EQ(PositionsIn(found.header_anchors), PositionsIn(expected.header_anchors));
  EXPECT_EQ(PositionsIn(found.item_anchors), PositionsIn(expected.item_anchors));
}

// Every classifier that this processor can run, the tool's own first.
class BlockClassifierTest : public testing::TestWithParam<BlockClassifier> {
 protected:
  // `text` is the block with the bytes before it.
  void ExpectClassifies(std::string text, std::size_t size) {
    text.resize(kClassifierLookbehind + kBlockSize, 'x');
    SCOPED_TRACE(testing::Message() << "size " << size);
    ExpectSame(GetParam().Classify(text.data() + kClassifierLookbehind, size),
               ExpectedBytes(text, size));
  }
};

TEST_P(BlockClassifierTest, FindsEachSoughtByteAtEveryPosition) {
  for (const char* sought : {"\n", "\r", "\x1A", "=", "[", "cfg"}) {
    for (std::size_t at = 0; at < kClassifierLookbehind + kBlockSize; ++at) {
      std::string text(kClassifierLookbehind + kBlockSize, 'x');
      text.replace(at, std::string(sought).size(), sought);
      ExpectClassifies(text, kBlockSize);
    }
  }
}

TEST_P(BlockClassifierTest, IgnoresLookAlikesAndBytesPastTheSize) {
  // The sought bytes with their high bit set, or one bit apart, and near-markers.
  ExpectClassifies("xx\x8A\x8D\x9A\xBD\xDB\x0B\x0C\x1B\x0E\x02<>\\] cfG Cfg cgf cf g cfcfg ccfgg",
                   kBlockSize);
  const std::string full(kClassifierLookbehind + kBlockSize, '\n');
  for (std::size_t size : {0, 1, 63, 64, 65, 127}) ExpectClassifies(full, size);
  // A "cfg" whose "g" lies past the size, and one that the bytes before the
  // block begin.
  ExpectClassifies("xx" + std::string(124, 'x') + "cfg", 126);
  ExpectClassifies("xx" + std::string(124, 'x') + "cfg", 127);
  ExpectClassifies("cfg", kBlockSize);
  ExpectClassifies("xcfg", kBlockSize);
}

TEST_P(BlockClassifierTest, AgreesWithOneByteAtATimeOnRandomBlocks) {
  std::mt19937 random(7);
  const std::string alphabet =
      "\n\r\x1A"
      "cfgx=[\x8A\xE3";
  std::uniform_int_distribution<std::size_t> letter(0, alphabet.size() - 1);
  std::uniform_int_distribution<std::size_t> size(0, kBlockSize);
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    for (std::size_t i = 0; i < kClassifierLookbehind + kBlockSize; ++i) {
      text += alphabet[letter(random)];
    }
    ExpectClassifies(text, size(random));
  }
}

INSTANTIATE_TEST_SUITE_P(Usable, BlockClassifierTest, testing::ValuesIn(UsableClassifiers()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BlockClassifierTest, ToolUsesTheFastestAndAlwaysHasThePortableOne) {
  const std::vector<BlockClassifier>& usable = UsableClassifiers();
  ASSERT_FALSE(usable.empty());
  EXPECT_STREQ(usable.back().name, kPortableClassifier.name);
  const std::string text = "xxcfg=[\r\n\x1A" + std::string(kBlockSize, 'x');
  ExpectSame(ClassifyBlock(text.data() + 2, kBlockSize),
             usable.front().Classify(text.data() + 2, kBlockSize));
}

}  // namespace
}  // namespace cfgrenum
