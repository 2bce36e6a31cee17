#include "rewriter/block_classifier.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "row_name.h"

namespace cfgrenum {
namespace {

using cfgrenum::PrintTo;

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

// What a block holds, one byte at a time. `text` is the block with the bytes
// before it that the classifier reads.
BlockPositions ExpectedPositions(const std::string& text, std::size_t size) {
  Positions line_feeds, carriage_returns, ends_of_text, marker_ends;
  for (std::size_t at = 0; at < size; ++at) {
    const std::size_t in_text = at + kClassifierLookbehind;
    const char byte = text[in_text];
    if (byte == '\n') line_feeds.push_back(at);
    if (byte == '\r') carriage_returns.push_back(at);
    if (byte == '\x1A') ends_of_text.push_back(at);
    if (text.compare(in_text - 2, 3, "cfg") == 0) marker_ends.push_back(at);
  }
  return {BitsAt(line_feeds), BitsAt(carriage_returns), BitsAt(ends_of_text), BitsAt(marker_ends)};
}

void ExpectSame(const BlockPositions& found, const BlockPositions& expected) {
  EXPECT_EQ(PositionsIn(found.line_feeds), PositionsIn(expected.line_feeds));
  EXPECT_EQ(PositionsIn(found.carriage_returns), PositionsIn(expected.carriage_returns));
  EXPECT_EQ(PositionsIn(found.ends_of_text), PositionsIn(expected.ends_of_text));
  EXPECT_EQ(PositionsIn(found.marker_ends), PositionsIn(expected.marker_ends));
}

struct Classifier {
  const char* name;
  BlockPositions (*classify)(const char* block, std::size_t size);
};

// The tool's classifier, and the one in plain words that other targets use.
class BlockClassifierTest : public testing::TestWithParam<Classifier> {
 protected:
  // `text` is the block with the bytes before it.
  void ExpectClassifies(std::string text, std::size_t size) {
    text.resize(kClassifierLookbehind + kBlockSize, 'x');
    SCOPED_TRACE(testing::Message() << "size " << size);
    ExpectSame(GetParam().classify(text.data() + kClassifierLookbehind, size),
               ExpectedPositions(text, size));
  }
};

TEST_P(BlockClassifierTest, FindsEachSoughtByteAtEveryPosition) {
  for (const char* sought : {"\n", "\r", "\x1A", "cfg"}) {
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

// Every byte value beside each sought byte, in turn over the whole block: a
// compare that let one lane spill into the next would show.
TEST_P(BlockClassifierTest, FindsSoughtBytesBesideEveryOtherByte) {
  for (const char sought : {'\n', '\r', '\x1A', 'c', 'f', 'g'}) {
    for (int other = 0; other < 256; ++other) {
      std::string text;
      while (text.size() < kClassifierLookbehind + kBlockSize) {
        text += text.size() % 3 == 0 ? sought : static_cast<char>(other);
      }
      ExpectClassifies(text, kBlockSize);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Ways, BlockClassifierTest,
                         testing::Values(Classifier{"Tool", ClassifyBlock},
                                         Classifier{"InWords", ClassifyBlockInWords}),
                         RowName());

}  // namespace
}  // namespace cfgrenum
