/*
 * Tests ScanLine, which reports whether a line holds the header marker "cfghdr" or the item marker
 * "cfgcbox", and the offset of the first anchor of each. The second test builds a string of
 * kClassifierLookbehind filler bytes followed by two blocks. It places a line at every origin
 * inside the two blocks and classifies each block with ClassifyBlock. It then moves both blocks'
 * bit sets into WindowBits, the older block first, and checks that ScanLine fed those sets finds
 * what ScanLine finds on the bare line.
 */
#include "rewriter/line_scan.h"

#include <gtest/gtest.h>

#include <string>

namespace cfgrenum {
namespace {

// Compares all four fields one by one, so a wrong flag and a wrong anchor each fail on their own
// line.
void ExpectSameScan(const LineScan& found, const LineScan& expected) {
  EXPECT_EQ(found.header, expected.header);
  EXPECT_EQ(found.item, expected.item);
  EXPECT_EQ(found.header_anchor, expected.header_anchor);
  EXPECT_EQ(found.item_anchor, expected.item_anchor);
}

TEST(ScanLineTest, FindsMarkersAndTheFirstAnchorOfEach) {
  // The header anchor comes out at offset 5, the first '='; the '[' at offset 1 does not count.
  const LineScan header = ScanLine("a[1] = cfghdr7 = {};");
  EXPECT_TRUE(header.header);
  EXPECT_FALSE(header.item);
  EXPECT_EQ(header.header_anchor, 5u);
  EXPECT_EQ(header.item_anchor, LineScan::kNone) << "only looked for with its marker";
  const LineScan both = ScanLine("cfgcbox cfghdr");
  EXPECT_TRUE(both.header && both.item);
  EXPECT_EQ(both.header_anchor, LineScan::kNone);
  EXPECT_EQ(both.item_anchor, LineScan::kNone);
  // Only the exact lowercase words count: an underscore, capitals or a word cut short give no
  // marker.
  const LineScan neither = ScanLine("cfg_hdr CFGHDR cfgcbo cfghd");
  EXPECT_FALSE(neither.header || neither.item);
}

// A line placed anywhere in a window of two blocks, among bytes that would
// count if they were part of it: the scan from the classifier's sets finds
// what a scan of every byte finds.
class ScanFromFoundBytesTest : public testing::TestWithParam<const char*> {};

TEST_P(ScanFromFoundBytesTest, AgreesWithTheScanOfEveryByte) {
  const std::string line = GetParam();
  // Origins run only as far as the whole line still fits in the two blocks, so the empty line is
  // tried at every offset from 0 to kWindowSize.
  for (std::size_t origin = 0; origin + line.size() <= kWindowSize; ++origin) {
    std::string window;
    while (window.size() < kClassifierLookbehind + kWindowSize) window += "=cfgcbox[cfghdr";
    window.resize(kClassifierLookbehind + kWindowSize);
    window.replace(kClassifierLookbehind + origin, line.size(), line);
    const char* older = window.data() + kClassifierLookbehind;
    const BlockBytes first = ClassifyBlock(older, kBlockSize);
    const BlockBytes second = ClassifyBlock(older + kBlockSize, kBlockSize);
    // As the reader keeps them: the two blocks moved in one after the other.
    const auto both_blocks = [](const BlockBits& older, const BlockBits& newer) {
      WindowBits bits;
      bits.MoveOn(kBlockSize, older);
      bits.MoveOn(kBlockSize, newer);
      return bits;
    };
    const WindowBits marker_ends = both_blocks(first.marker_ends, second.marker_ends);
    const WindowBits header_anchors = both_blocks(first.header_anchors, second.header_anchors);
    const WindowBits item_anchors = both_blocks(first.item_anchors, second.item_anchors);
    SCOPED_TRACE(testing::Message() << "at " << origin);
    ExpectSameScan(ScanLine(std::string_view(older + origin, line.size()),
                            {marker_ends, header_anchors, item_anchors, origin}),
                   ScanLine(line));
  }
}

INSTANTIATE_TEST_SUITE_P(Lines, ScanFromFoundBytesTest,
                         testing::Values("", "x", "cfghdr", "cfgcbox", "hdr", "cbox[1]=2",
                                         "__root const CFG_HDR cfghdr12={CFG_LEVEL,\"a\",1,0};",
                                         "const CFG_CBOX_ITEM cfgcbox3[2]={0};",
                                         "int a=1; cfgcbox[2] cfghdr", "cfghdrcfgcbox", "cfgcbo",
                                         "xcfghd", "cfcfghdr [ =", "= [ cfg hdr", "ghdr=1",
                                         "fgcbox[2]"));

}  // namespace
}  // namespace cfgrenum
