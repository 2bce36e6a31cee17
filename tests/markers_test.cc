/*
 * Checks the marker flags that ScanLine sets. A first test reads flags and anchors from three
 * fixed lines. A table of named lines then puts "cfghdr" or "cfgcbox" at the start, at the end,
 * after part of their own start, after a NUL and among false starts of "cfg". RowName names each
 * instance after its case.
 */
#include "rewriter/markers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "row_name.h"

namespace cfgrenum {
namespace {

using cfgrenum::PrintTo;

TEST(ScanLineTest, FindsMarkersAndTheFirstAnchorOfEach) {
  const LineScan header = ScanLine("a[1] = cfghdr7 = {};");
  EXPECT_TRUE(header.header);
  EXPECT_FALSE(header.item);
  EXPECT_EQ(header.header_anchor, 5u);
  EXPECT_EQ(header.item_anchor, LineScan::kNone) << "only looked for with its marker";
  const LineScan both = ScanLine("cfgcbox cfghdr");
  EXPECT_TRUE(both.header && both.item);
  EXPECT_EQ(both.header_anchor, LineScan::kNone);
  EXPECT_EQ(both.item_anchor, LineScan::kNone);
  const LineScan neither = ScanLine("cfg_hdr CFGHDR cfgcbo cfghd");
  EXPECT_FALSE(neither.header || neither.item);
}

struct MarkerCase {
  const char* name;
  std::string line;
  bool header;
  bool item;
};

class MarkerSearchTest : public testing::TestWithParam<MarkerCase> {};

TEST_P(MarkerSearchTest, FindsAMarkerWhereverItStands) {
  const LineScan scan = ScanLine(GetParam().line);
  EXPECT_EQ(scan.header, GetParam().header);
  EXPECT_EQ(scan.item, GetParam().item);
}

// In "cfcfghdr" the marker begins inside a partial match of its own start, so a search that
// skipped the bytes it had already matched would miss it; the NulBeforeIt line is built with its
// length, 7, so the NUL stays in the text.
INSTANTIATE_TEST_SUITE_P(
    Lines, MarkerSearchTest,
    testing::Values(MarkerCase{"AtTheStart", "cfghdr", true, false},
                    MarkerCase{"AtTheEnd", "x = cfgcbox", false, true},
                    MarkerCase{"AfterPartOfItsStart", "cfcfghdr ccfgcbox", true, true},
                    MarkerCase{"AfterAnotherG", "gg cfgg cfghdr", true, false},
                    MarkerCase{"StartWithoutRest", "cfg", false, false},
                    MarkerCase{"RestWithoutStart", "x fghdr cgcbox", false, false},
                    MarkerCase{"SecondOfManyStarts", "cfgx cfgy cfgcbox cfgz", false, true},
                    MarkerCase{"NulBeforeIt", std::string("\0cfghdr", 7), true, false}),
    RowName());

}  // namespace
}  // namespace cfgrenum
