/*
 * Checks Renumbered, which turns a line carrying a cfghdr or cfgcbox marker into a declaration
 * prefix, the counter's current number and the line's tail. It also checks DecimalCounter, which
 * keeps that number as decimal text. Each row starts a counter from its own value, then checks
 * both the returned line and the counter's text, so a rewrite must advance the counter by one and
 * an untouched line must leave it alone.
 */
#include "rewriter/renumber_line.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "rewrite_model.h"
#include "row_name.h"
#include "tool_texts.h"

namespace cfgrenum {
namespace {

using cfgrenum::PrintTo;

// A row holds the line as read, the counter value before, the expected line and the value after; a
// line with both markers advances the counter by two.
struct RenumberCase {
  const char* name;
  std::string line;
  DeclarationCounter before;
  std::string expected;
  DeclarationCounter after;
};

std::vector<RenumberCase> Cases() {
  // The 300-byte filler puts the bracket at offset 313 or 314 of the line as read, which lies past
  // the end of the short rewritten header in one row and inside the long one in the other.
  const std::string filler300(300, 'x');
  const std::string header_line_130 = "cfghdr" + std::string(124, 'h');
  // 33 + 6 + 1 + 200 = 240 bytes; everything before the '=' is dropped and the 200-byte tail comes
  // back whole.
  const std::string long_header_240 = std::string(33, 'a') + "cfghdr" + "=" + std::string(200, 'v');
  return {
      {"HeaderDeclaration", "const CFG_HDR cfghdr7 = {1,2};", 0, kHeader + "0= {1,2};", 1},
      {"ItemDeclaration", "const CFG_CBOX_ITEM cfgcbox3[2]={0};", 1, kItem + "1[2]={0};", 2},
      {"MarkerWithoutAnchor", "// cfghdr list", 2, kHeader + "2// cfghdr list", 3},
      {"BothMarkersCutAtBracketAsRead", "cfghdr2=cfgcbox[5];", 4,
       kItem + "5G_HDR cfghdr4=cfgcbox[5];", 6},
      {"HeaderAnchorBeforeMarker", "int a=1; CFG_HDR cfghdr4={0};", 6,
       kHeader + "6=1; CFG_HDR cfghdr4={0};", 7},
      {"ItemAnchorBeforeMarker", "a[0]=1; cfgcbox2[3]", 7, kItem + "7[0]=1; cfgcbox2[3]", 8},
      {"NeitherMarker", "int x = 5;", 8, "int x = 5;", 8},
      {"EmptyLine", "", 3, "", 3},
      {"AnchorsWithoutMarker", "a[1] = b[2];", 0, "a[1] = b[2];", 0},
      {"MarkersAreCaseSensitive", "CFGHDR7={1};", 0, "CFGHDR7={1};", 0},
      {"MarkerInsideWordAndBracketIgnoredByHeader", "xcfghdrx[1]", 9, kHeader + "9xcfghdrx[1]", 10},
      {"ItemWithoutBracket", "cfgcbox list", 2, kItem + "2cfgcbox list", 3},
      {"AnchorIsLastByte", "cfghdr9 =", 0, kHeader + "0=", 1},
      {"BothMarkersWithoutBracket", "cfghdr1=cfgcbox", 0, kItem + "1" + kHeader + "0=cfgcbox", 2},
      {"BothMarkersBracketPastRewrittenHeader", "cfghdr" + filler300 + "=cfgcbox[", 0, kItem + "1",
       2},
      {"BothMarkersBracketInsideLongRewrittenHeader", "cfghdr" + filler300 + "cfgcbox[", 0,
       kItem + "1" + (kHeader + "0cfghdr" + filler300 + "cfgcbox[").substr(313), 2},
      {"TenthAndEleventhNumbers", "cfghdr=", 10, kHeader + "10=", 11},
      {"NulAndHighBytesKeptInTail", std::string("cfghdr=\0\xE4\xFF", 10), 0,
       kHeader + std::string("0=\0\xE4\xFF", 5), 1},
      // Lines are never cut short, however long the tail.
      {"LongHeaderWithoutAnchorKeptWhole", header_line_130, 1, kHeader + "1" + header_line_130, 2},
      {"LongTailAfterAnchorKeptWhole", long_header_240, 3, kHeader + "3=" + std::string(200, 'v'),
       4},
      {"CounterBeyond32Bits", "cfgcbox[1]", 4294967296u, kItem + "4294967296[1]", 4294967297u},
  };
}

class RenumberLineTest : public testing::TestWithParam<RenumberCase> {};

TEST_P(RenumberLineTest, RewritesLineAndAdvancesCounter) {
  const RenumberCase& c = GetParam();
  DecimalCounter counter(c.before);
  EXPECT_EQ(Renumbered(c.line, counter), c.expected);
  // The text must be the value's decimal form, e.g. 4294967297 after one rewrite from 4294967296.
  EXPECT_EQ(counter.Text(), std::to_string(c.after));
}

INSTANTIATE_TEST_SUITE_P(Cases, RenumberLineTest, testing::ValuesIn(Cases()), RowName());

// A default counter starts at 0, so the first header becomes 0 whatever number it carried; the
// plain line takes none, the items take 1 and 2, the second header takes 3, and the counter ends
// at 4.
TEST(RenumberLineSequenceTest, HeadersAndItemsShareOneCounter) {
  const std::pair<const char*, std::string> lines[] = {
      {"cfghdr9={0};", kHeader + "0={0};"}, {"int x;", "int x;"},
      {"cfgcbox9[1];", kItem + "1[1];"},    {"cfgcbox9[2];", kItem + "2[2];"},
      {"cfghdr9={0};", kHeader + "3={0};"},
  };
  DecimalCounter counter;
  for (const auto& [read, written] : lines) EXPECT_EQ(Renumbered(read, counter), written);
  EXPECT_EQ(counter.Text(), "4");
}

class DecimalCounterTest : public testing::TestWithParam<DeclarationCounter> {};

TEST_P(DecimalCounterTest, TextFollowsTheValueThroughCarries) {
  DecimalCounter counter(GetParam());
  EXPECT_EQ(counter.Text(), std::to_string(GetParam()));
  counter.Increment();
  EXPECT_EQ(counter.Text(), std::to_string(GetParam() + 1));
}

// Each value sits at a carry or an edge: 9 and 99 gain a digit, 1099 carries through two digits,
// 9999999999999999999 grows to twenty digits, and max - 1 reaches the type's largest value.
INSTANTIATE_TEST_SUITE_P(Values, DecimalCounterTest,
                         testing::Values(0u, 8u, 9u, 99u, 1099u, 9999999999999999999u,
                                         std::numeric_limits<DeclarationCounter>::max() - 1));

// Each value is compared before its Increment, from 0 through 11999, passing the carry into a
// fifth digit; ASSERT stops at the first mismatch.
TEST(DecimalCounterSequenceTest, CountsUpLikeTheNumber) {
  DecimalCounter counter;
  for (DeclarationCounter value = 0; value < 12000; ++value, counter.Increment()) {
    ASSERT_EQ(counter.Text(), std::to_string(value));
  }
}

}  // namespace
}  // namespace cfgrenum
