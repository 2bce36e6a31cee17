#include "rewriter/rewrite_pass.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "memory_env.h"
#include "rewrite_model.h"
#include "row_name.h"
#include "tool_texts.h"

namespace cfgrenum {
namespace {

using cfgrenum::PrintTo;

struct RewriteCase {
  const char* name;
  std::string text;
  // Written out by hand where short enough; the model's otherwise.
  std::optional<std::string> written = std::nullopt;
};

const std::string k126(126, 'x');

// Lines of every length up to beyond two blocks, each followed by lines that
// the rewrite changes, so that each kind of line meets the block edges at every
// offset. Anchors and markers stand around them in lines of their own.
std::string EveryAlignment() {
  const char* changed[] = {
      "const CFG_HDR cfghdr7 = {1};", "x cfgcbox2[3]={0};\n", "cf\rghdr=1", "a\rb",
      "[=] cfghdr cfgcbox",           "cfgcbox=[\n"};
  std::string text;
  for (std::size_t size = 0; size < 300; ++size) {
    text += std::string(size, 'p') + "\r\n" + changed[size % std::size(changed)] + "\r\n";
    text += size % 5 == 0 ? "=[cfghdr\r\n" : "";
  }
  return text;
}

// Declarations only, short and longer than a block, filling more blocks than
// the writer keeps in its buffer.
std::string DeclarationsOnly() {
  std::string text;
  for (int i = 0; text.size() < 4400; ++i) {
    const std::string n = std::to_string(i);
    if (i % 8 == 0) {
      text += "const CFG_HDR cfghdr" + n + "={CFG_UINT,\"Volume\",0,494};\r\n";
      text += "const CFG_CBOX_ITEM cfgcbox" + n + "[2]={\"On\",\"Off\"};\n";
    }
    text += "const CFG_CBOX_ITEM cfgcbox" + n + "[16]={" + std::string(60 + i * 37 % 120, 'o') +
            "};\r\n";
  }
  return text;
}

// Declarations whose heads end at the last bytes of a block and whose tails
// fill a block with or without their CR LF, each followed by lines that go
// out in writes shorter and longer than a block.
std::string DeclarationTailsAtTheBlockEnd() {
  std::string text;
  for (const std::size_t head_end : {126u, 127u}) {
    for (const std::size_t tail : {127u, 128u}) {
      // A plain line before the declaration, as long as it takes.
      std::string padding;
      while ((RewrittenText(text + padding + "\r\ncfghdr=").size() - 3) % kBlockSize != head_end) {
        padding += 'p';
      }
      text += padding + "\r\ncfghdr=" + std::string(tail - 1, 't') + "\r\n";
      for (const std::size_t size : {150u, 38u, 77u, 191u, 300u})
        text += std::string(size, 'l') + "\r\n";
    }
  }
  return text;
}

std::vector<RewriteCase> Cases() {
  return {
      {"Empty", "", ""},
      {"PlainLinesAroundDeclarations", "a\r\ncfghdr9=1;\r\nb\r\ncfgcbox9[2];\r\nc\r\n",
       "a\r\n" + kHeader + "0=1;\r\nb\r\n" + kItem + "1[2];\r\nc\r\n"},
      {"LineEndsMadeCrLf", "a\nb\r\nc\n\nd", "a\r\nb\r\nc\r\n\r\nd\r\n"},
      {"LoneCrDroppedBetweenPlainLines", "a\r\nb\rc\r\nd\r\n", "a\r\nbc\r\nd\r\n"},
      {"MarkerJoinedByADroppedCr", "a\r\ncf\rghdr=1\r\n", "a\r\n" + kHeader + "0=1\r\n"},
      {"EndOfTextAfterPlainLines", "a\r\nb\r\nc\x1A\r\nd\r\n", "a\r\nb\r\nc\r\n"},
      {"EndOfTextAtALineStart", "a\r\nb\r\n\x1A\r\nd\r\n", "a\r\nb\r\n"},
      {"MarkerAcrossBlocks", k126 + "\r\ncfghdr=2\r\ne\r\n",
       k126 + "\r\n" + kHeader + "0=2\r\ne\r\n"},
      {"MarkerCutByTheBlockEnd", std::string(127, 'x') + "cfghdr=\r\nz\r\n",
       kHeader + "0=\r\nz\r\n"},
      {"CrLfCutByTheBlockEnd", std::string(127, 'x') + "\r\n" + k126 + "\r\n",
       std::string(127, 'x') + "\r\n" + k126 + "\r\n"},
      {"LongPlainLine", std::string(300, 'q') + "\r\nb\r\n", std::string(300, 'q') + "\r\nb\r\n"},
      {"LfOnlyDeclarations", "cfghdr1=2\ncfgcbox3[4]\n", kHeader + "0=2\r\n" + kItem + "1[4]\r\n"},
      // Around the longest line that the buffer's two blocks hold whole.
      {"DeclarationsOfTwoBlocksLess",
       "a\r\ncfghdr=" + std::string(119, 'x') + "\r\ncfghdr=" + std::string(120, 'y') +
           "\r\ncfghdr=" + std::string(121, 'z') + "\r\n",
       "a\r\n" + kHeader + "0=" + std::string(119, 'x') + "\r\n" + kHeader +
           "1=" + std::string(120, 'y') + "\r\n" + kHeader + "2=" + std::string(121, 'z') + "\r\n"},
      {"EndOfTextInALineThatGoesOn", k126 + "\r\nab\x1A" + std::string(300, 'c') + "\r\n",
       k126 + "\r\nab\r\n"},
      {"LoneCrEndsABlock", std::string(127, 'x') + "\rcfghdr=\r\n", kHeader + "0=\r\n"},
      {"LastLineWithoutLineEndAfterAFullBlock", k126 + "\r\ncfgcbox[1]",
       k126 + "\r\n" + kItem + "0[1]\r\n"},
      {"EndOfTextAfterALoneCr",
       "a\rb\x1A"
       "c\n",
       "ab\r\n"},
      {"EndOfTextInALineTooLongToStandWhole", std::string(300, 'q') + "\x1A" + "c\r\nd\r\n",
       std::string(300, 'q') + "\r\n"},
      // The first block's line feeds at bytes 1 and 3 would read as an LF
      // (0x0A) if their positions were taken for the byte after the CR.
      {"LoneCrEndingTwoFullBlocksKeepsTheByteAfterIt",
       "x\nx\n" + std::string(123, 'x') + "\n" + std::string(127, 'y') + "\rQzzz\n",
       "x\r\nx\r\n" + std::string(123, 'x') + "\r\n" + std::string(127, 'y') + "Qzzz\r\n"},
      {"DeclarationTailsAtTheBlockEnd", DeclarationTailsAtTheBlockEnd()},
      {"EveryAlignment", EveryAlignment()},
      {"DeclarationsOnly", DeclarationsOnly()},
  };
}

// The pass over `text` in memory, with no read giving more than `longest_read`:
// it writes what the model writes, and reads and writes no more often than
// the 128-byte rule allows.
class RewritePassTest : public testing::TestWithParam<std::tuple<RewriteCase, std::size_t>> {};

TEST_P(RewritePassTest, WritesWhatTheModelWritesWithTheLeastReadsAndWrites) {
  const auto& [c, longest_read] = GetParam();
  MemoryEnv env;
  env.read_sizes = {longest_read};
  env.files[kInput] = c.text;
  RewritePass(env);
  const std::string& written = env.files[kInput];
  if (c.written) {
    EXPECT_EQ(written, *c.written);
  }
  EXPECT_EQ(written, RewrittenText(c.text));
  EXPECT_EQ(env.read_requests.size(), LeastReads(c.text, {longest_read}));
  for (std::size_t asked : env.read_requests) EXPECT_EQ(asked, LineReader::kReadSize);
  EXPECT_EQ(env.write_sizes, LeastWrites(written.size()));
}

INSTANTIATE_TEST_SUITE_P(Cases, RewritePassTest,
                         testing::Combine(testing::ValuesIn(Cases()),
                                          testing::Values(128, 1, 7, 100)),
                         RowName());

TEST(RewritePassFilesTest, RenumbersThroughTheWorkingFileWithCrLf) {
  MemoryEnv env;
  env.files[kInput] = "cfghdr5=1;\nint a;\r\ncfgcbox7[2];";
  RewritePass(env);
  EXPECT_EQ(env.files.count(kWorking), 0u);
  EXPECT_EQ(env.files[kInput],
            "__root const CFG_HDR cfghdr0=1;\r\nint a;\r\n"
            "__root const CFG_CBOX_ITEM cfgcbox1[2];\r\n");
}

}  // namespace
}  // namespace cfgrenum
