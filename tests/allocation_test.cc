// Renumbering allocates nothing for a line that holds no marker. A program of
// its own, because it counts every allocation the process makes.
#include <gtest/gtest.h>

#include <string>

#include "allocation_counter.h"
#include "rewrite_model.h"
#include "rewriter/renumber_line.h"

namespace cfgrenum {
namespace {

class PlainLineTest : public testing::TestWithParam<std::string> {};

TEST_P(PlainLineTest, AllocatesNothing) {
  const std::string& line = GetParam();
  DecimalCounter counter;
  char head[RenumberedLine::kHeadCapacity];
  RenumberedLine renumbered{head};
  const long before = AllocationCount();
  RenumberLine(line, ScanLine(line), renumbered, counter);
  EXPECT_EQ(AllocationCount(), before);
  EXPECT_EQ(renumbered.head_size, 0u);
  EXPECT_EQ(renumbered.tail, line);
  EXPECT_EQ(counter.Text(), "0");
}

// Long enough not to fit in a string's own storage, and close to a marker.
INSTANTIATE_TEST_SUITE_P(
    Lines, PlainLineTest,
    testing::Values("", "#include \"..\\inc\\cfg_items.h\"",
                    "__root const CFG_CBOX_ITEM cfg_box[2]={\"cfghd\",\"cfgcbo\"};",
                    "__root const char GREETING[64]=\"\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0\";",
                    std::string(40, 'c') + "fg"));

// A declaration as the rewrite writes it, as a fresh head and a view of the
// line as read, needs no memory of its own either, however long the line.
TEST(RenumberedLineTest, DeclarationsAllocateNothing) {
  const std::string lines[] = {"__root const CFG_HDR cfghdr7={CFG_UINT,\"Volume\",0,494};",
                               "cfghdr1=cfgcbox[" + std::string(300, 'x') + "];"};
  DecimalCounter counter;
  char head[RenumberedLine::kHeadCapacity];
  RenumberedLine renumbered{head};
  const long before = AllocationCount();
  for (const std::string& line : lines) RenumberLine(line, ScanLine(line), renumbered, counter);
  EXPECT_EQ(AllocationCount(), before);
  EXPECT_EQ(counter.Text(), "3");
}

TEST(AllocationCountTest, SeesADeclarationAllocate) {
  DecimalCounter counter;
  const long before = AllocationCount();
  Renumbered("const CFG_HDR cfghdr7 = {1,2};", counter);
  EXPECT_GT(AllocationCount(), before) << "the counting operator new is not in use";
}

}  // namespace
}  // namespace cfgrenum
