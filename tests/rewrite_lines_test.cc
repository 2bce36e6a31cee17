/*
 * Checks LineReader and the two rewrite loops over an in-memory environment. TakeRun hands back,
 * from one block, the whole lines that can be copied unchanged. It stops before a line holding
 * 'cfg', a lone CR, CR CR LF or 0x1A, or one the block cuts, and its Then value says whether a
 * marked line or a bare line end follows. RewriteLines and RewriteLinesOneByOne then run over the
 * same texts with reads capped at several sizes, and must write the same bytes after the same
 * number of reads.
 */
#include "rewriter/rewrite_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "memory_env.h"

namespace cfgrenum {
namespace {

// This is what a header line's bytes up to its number become: with the counter at 0, 'cfghdr9=1;'
// is written as kHeader + '0=1;'.
const std::string kHeader = "__root const CFG_HDR cfghdr";
const std::string kItem = "__root const CFG_CBOX_ITEM cfgcbox";

using Then = LineReader::Run::Then;

// A row holds the input and what the first TakeRun gives; Then and the marked line default to
// kOther and empty.
struct RunCase {
  const char* name;
  std::string text;
  std::string bytes;  // what the first TakeRun gives
  Then then = Then::kOther;
  std::string marked_line = {};
};

// Lets gtest print a row by its name instead of its fields.
void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

class TakeRunTest : public testing::TestWithParam<RunCase> {};

TEST_P(TakeRunTest, TakesWholeLinesThatNeedNoChangeAndSaysWhatFollows) {
  MemoryEnv env;
  env.files["in"] = GetParam().text;
  FileHandle file;
  env.OpenForReading("in", &file);
  LineReader reader(env, file);
  // Only this first run is checked, so each row tests where a single call stops.
  const LineReader::Run run = reader.TakeRun();
  EXPECT_EQ(run.bytes, GetParam().bytes);
  EXPECT_EQ(run.then, GetParam().then);
  EXPECT_EQ(run.marked_line, GetParam().marked_line);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TakeRunTest,
    testing::Values(
        RunCase{"Empty", "", ""}, RunCase{"CrLfLines", "a\r\n\r\nb\r\n", "a\r\n\r\nb\r\n"},
        RunCase{"StopsAtAMarkerLine", "a\r\nb\r\nx cfghdr=1\r\nc\r\n", "a\r\nb\r\n",
                Then::kMarkedLine, "x cfghdr=1"},
        RunCase{"StopsAtAnyCfg", "a\r\n#include \"cfg.h\"\r\n", "a\r\n", Then::kMarkedLine,
                "#include \"cfg.h\""},
        RunCase{"MarkedLineWithoutCr", "cfgcbox[1]\nz", "", Then::kMarkedLine, "cfgcbox[1]"},
        RunCase{"CfgCutByALineEndIsNoMarker", "c\r\nfg\r\n", "c\r\nfg\r\n"},
        RunCase{"EndsWithALineWithoutCr", "a\r\nb\nc\r\n", "a\r\nb", Then::kLineEnd},
        RunCase{"EmptyLineWithoutCr", "\nb\r\n", "", Then::kLineEnd},
        RunCase{"StopsBeforeALoneCrFirst", "a\r\nb\r\n\rc\n", "a\r\nb\r\n"},
        RunCase{"StopsBeforeALoneCr", "a\r\nb\rc\r\n", "a\r\n"},
        RunCase{"StopsBeforeAMarkedLineWithALoneCr", "a\r\ncfghdr\r=1\r\n", "a\r\n"},
        RunCase{"StopsBeforeCrCrLf", "a\r\nb\r\r\n", "a\r\n"},
        RunCase{"StopsBeforeEndOfText", "a\r\nb\x1A\r\n", "a\r\n"},
        RunCase{"StopsBeforeEndOfTextAtLineStart", "a\r\n\x1A", "a\r\n"},
        RunCase{"LeavesALineThatGoesOnInTheNextBlock", std::string(120, 'x') + "\r\nabcdefgh",
                std::string(120, 'x') + "\r\n"},
        RunCase{"LeavesAMarkedLineThatGoesOn", "a\r\ncfghdr=" + std::string(130, 'x'), "a\r\n"},
        RunCase{"LeavesACrWhoseLfIsInTheNextBlock", "a\r\n" + std::string(124, 'x') + "\r\n",
                "a\r\n"},
        RunCase{"WholeBlock", std::string(126, 'x') + "\r\nb\r\n", std::string(126, 'x') + "\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

struct RewriteCase {
  const char* name;
  std::string text;
  std::string written;
};

void PrintTo(const RewriteCase& c, std::ostream* os) { *os << c.name; }

using Rewrite = void (*)(LineReader&, LineWriter&);

// What `rewrite` writes for `text` when no read gives more than
// `longest_read`, and how many reads that takes.
struct Written {
  std::string text;
  std::size_t reads = 0;
};

// Each run gets its own MemoryEnv, so the two paths' outputs and read counts never mix; the writer
// is closed before the output is taken, so the file is compared as the finished run leaves it.
Written WrittenBy(Rewrite rewrite, const std::string& text, std::size_t longest_read) {
  MemoryEnv env;
  env.longest_read = longest_read;
  FileHandle in, out;
  env.OpenInAndOut(text, &in, &out);
  LineReader reader(env, in);
  LineWriter writer(env, out);
  rewrite(reader, writer);
  writer.Close();
  // read_requests has one entry per read call, so its size is the read count.
  return {env.files["out"], env.read_requests.size()};
}

class RewriteLinesTest : public testing::TestWithParam<std::tuple<RewriteCase, std::size_t>> {};

// Both paths must give the expected text, and the block-at-a-time path must make exactly as many
// reads as the line-at-a-time one.
TEST_P(RewriteLinesTest, WritesWhatTheLineAtATimePathWritesAfterTheSameReads) {
  const auto& [c, longest_read] = GetParam();
  const Written one_by_one = WrittenBy(RewriteLinesOneByOne, c.text, longest_read);
  const Written fast = WrittenBy(RewriteLines, c.text, longest_read);
  EXPECT_EQ(one_by_one.text, c.written);
  EXPECT_EQ(fast.text, c.written);
  EXPECT_EQ(fast.reads, one_by_one.reads);
}

// 126 bytes plus CR LF fill a 128-byte block exactly, so the next line starts a block.
const std::string k126(126, 'x');

// Each of the 14 texts runs under each of 4 read caps, 56 tests in all; caps of 1 and 7 split a
// block over many reads. The rows show every line end written as CR LF, a lone CR dropped so that
// 'b\rc' becomes 'bc', and the output ending before the text that follows 0x1A.
INSTANTIATE_TEST_SUITE_P(
    Cases, RewriteLinesTest,
    testing::Combine(
        testing::Values(
            RewriteCase{"Empty", "", ""},
            RewriteCase{"PlainLinesAroundDeclarations",
                        "a\r\ncfghdr9=1;\r\nb\r\ncfgcbox9[2];\r\nc\r\n",
                        "a\r\n" + kHeader + "0=1;\r\nb\r\n" + kItem + "1[2];\r\nc\r\n"},
            RewriteCase{"LineEndsMadeCrLf", "a\nb\r\nc\n\nd", "a\r\nb\r\nc\r\n\r\nd\r\n"},
            RewriteCase{"LoneCrDroppedBetweenPlainLines", "a\r\nb\rc\r\nd\r\n", "a\r\nbc\r\nd\r\n"},
            RewriteCase{"MarkerJoinedByADroppedCr", "a\r\ncf\rghdr=1\r\n",
                        "a\r\n" + kHeader + "0=1\r\n"},
            RewriteCase{"EndOfTextAfterPlainLines", "a\r\nb\r\nc\x1A\r\nd\r\n", "a\r\nb\r\nc\r\n"},
            RewriteCase{"MarkerAcrossBlocks", k126 + "\r\ncfghdr=2\r\ne\r\n",
                        k126 + "\r\n" + kHeader + "0=2\r\ne\r\n"},
            RewriteCase{"MarkerCutByTheBlockEnd", std::string(127, 'x') + "cfghdr=\r\nz\r\n",
                        kHeader + "0=\r\nz\r\n"},
            RewriteCase{"CrLfCutByTheBlockEnd", std::string(127, 'x') + "\r\n" + k126 + "\r\n",
                        std::string(127, 'x') + "\r\n" + k126 + "\r\n"},
            RewriteCase{"LongPlainLine", std::string(300, 'q') + "\r\nb\r\n",
                        std::string(300, 'q') + "\r\nb\r\n"},
            RewriteCase{"LfOnlyDeclarations", "cfghdr1=2\ncfgcbox3[4]\n",
                        kHeader + "0=2\r\n" + kItem + "1[4]\r\n"},
            // Around the longest line that the buffer's two blocks hold whole.
            RewriteCase{"DeclarationsOfTwoBlocksLess",
                        "a\r\ncfghdr=" + std::string(119, 'x') + "\r\ncfghdr=" +
                            std::string(120, 'y') + "\r\ncfghdr=" + std::string(121, 'z') + "\r\n",
                        "a\r\n" + kHeader + "0=" + std::string(119, 'x') + "\r\n" + kHeader +
                            "1=" + std::string(120, 'y') + "\r\n" + kHeader +
                            "2=" + std::string(121, 'z') + "\r\n"},
            RewriteCase{"EndOfTextInALineThatGoesOn",
                        k126 + "\r\nab\x1A" + std::string(300, 'c') + "\r\n", k126 + "\r\nab\r\n"},
            RewriteCase{"LoneCrEndsABlock", std::string(127, 'x') + "\rcfghdr=\r\n",
                        kHeader + "0=\r\n"}),
        testing::Values(128, 1, 7, 100)),
    [](const auto& info) {
      // Joins the row name and the read cap, e.g. Empty_128, so each combination gets a name of
      // its own.
      return std::string(std::get<0>(info.param).name) + "_" +
             std::to_string(std::get<1>(info.param));
    });

}  // namespace
}  // namespace cfgrenum
