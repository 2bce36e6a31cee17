#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "failure/io_check.h"
#include "memory_env.h"
#include "rewriter/line_reader.h"
#include "rewriter/line_writer.h"
#include "row_name.h"

namespace cfgrenum {
namespace {

using cfgrenum::PrintTo;

using Lines = std::vector<std::string>;

Lines ReadAll(MemoryEnv& env, const std::string& text) {
  env.files["in"] = text;
  FileHandle file;
  EXPECT_EQ(env.OpenForReading("in", &file), kNoError);
  LineReader reader(env, file);
  Lines lines;
  Line spill;
  for (;;) {
    const LineReader::Lines taken = reader.NextLines(spill);
    for (std::size_t at = 0; at < taken.plain.size();) {
      const std::size_t end = taken.plain.find("\r\n", at);
      lines.emplace_back(taken.plain.substr(at, end - at));
      at = end + 2;
    }
    if (taken.then == LineReader::Lines::Then::kEnd) return lines;
    if (taken.then == LineReader::Lines::Then::kLine) {
      lines.emplace_back(taken.line);
      const LineScan scan = ScanLine(taken.line);
      EXPECT_EQ(taken.scan.header, scan.header) << taken.line;
      EXPECT_EQ(taken.scan.item, scan.item) << taken.line;
      EXPECT_EQ(taken.scan.header_anchor, scan.header_anchor) << taken.line;
      EXPECT_EQ(taken.scan.item_anchor, scan.item_anchor) << taken.line;
    }
  }
}

struct CutCase {
  const char* name;
  std::string text;
  Lines lines;
};

const std::string k127(127, 'x');
// Long enough on either side of a byte that, however the scan aligns its words,
// the byte lies inside a whole word of line text.
const std::string k20x(20, 'x');
const std::string k20y(20, 'y');

std::vector<CutCase> CutCases() {
  return {
      {"Empty", "", {}},
      {"LastLineWithoutLineEnd", "a\nb", {"a", "b"}},
      {"CrLf", "a\r\nb\r\n", {"a", "b"}},
      {"LoneCrDropped", "a\rb\n", {"ab"}},
      {"CrCrLfEndsOnce", "a\r\r\n", {"a"}},
      {"CrAtEndOfFileDropped", "a\r", {"a"}},
      {"LoneCrAfterLastLineEndOpensEmptyLine", "a\n\r", {"a", ""}},
      {"BlankLines", "\n\r\n", {"", ""}},
      {"EndOfTextEndsText", "a\nb\x1A\nc", {"a", "b"}},
      {"EndOfTextAtLineStart",
       "a\n\x1A"
       "b",
       {"a"}},
      {"EndOfTextFirst", "\x1A", {}},
      {"CrBeforeEndOfText", "a\r\x1A", {"a"}},
      {"EndOfTextInsideLongLine", k20x + "\x1A" + k20y + "\nz\n", {k20x}},
      {"EndOfTextAfterLongLastLine", "a\n" + k20x + "\x1A" + k20y, {"a", k20x}},
      {"NulAndHighBytesKept", std::string("a\0\xE4\xFF\n", 5), {std::string("a\0\xE4\xFF", 4)}},
      // Other controls, and bytes that differ from the three only in the high bit.
      {"ControlsAndLookAlikesKept",
       "\t\x01\x19\x1B\x8A\x8D\x9A\x7F\n",
       {"\t\x01\x19\x1B\x8A\x8D\x9A\x7F"}},
      {"CrAtByte128LfAt129", k127 + "\r\ny", {k127, "y"}},
      {"CrAtByte128ThenOtherByte", k127 + "\rz\n", {k127 + "z"}},
      {"LfAtByte128", k127 + "\n", {k127}},
      {"LongLine", std::string(5000, 'q') + "\nend", {std::string(5000, 'q'), "end"}},
      // A line that holds a lone CR, or is too long to stand whole, is taken
      // piece by piece; the end-of-text mark ends it and the text all the same.
      {"EndOfTextAfterALoneCrEndsTheText",
       "a\rb\x1A"
       "c\n",
       {"ab"}},
      {"EndOfTextInALineTooLongToStandWholeEndsTheText",
       std::string(300, 'q') + "\x1A" + "c\nd\n",
       {std::string(300, 'q')}},
      // A lone CR as the last byte of two full blocks: what follows is read
      // before the CR is judged. The first block's line feeds at bytes 1 and 3
      // would read as an LF (0x0A) if their positions were taken for a byte.
      {"LoneCrEndingTwoFullBlocksKeepsTheByteAfterIt",
       "x\nx\n" + std::string(123, 'x') + "\n" + std::string(127, 'y') + "\rQzzz\n",
       {"x", "x", std::string(123, 'x'), std::string(127, 'y') + "Qzzz"}},
      {"MarkersAndAnchors",
       "a=[cfghdr\r\nx cfgcbox[1]=\ncfg\r\n",
       {"a=[cfghdr", "x cfgcbox[1]=", "cfg"}},
  };
}

class LineCuttingTest : public testing::TestWithParam<std::tuple<CutCase, std::size_t>> {};

TEST_P(LineCuttingTest, CutsLinesWhateverTheReadSizes) {
  const auto& [c, longest_read] = GetParam();
  MemoryEnv env;
  env.read_sizes = {longest_read};
  EXPECT_EQ(ReadAll(env, c.text), c.lines);
  for (std::size_t asked : env.read_requests) EXPECT_LE(asked, LineReader::kReadSize);
}

INSTANTIATE_TEST_SUITE_P(Cases, LineCuttingTest,
                         testing::Combine(testing::ValuesIn(CutCases()),
                                          testing::Values(128, 1, 7)),
                         RowName());

TEST(LineReaderTest, ReadsEachBlockOnceAndFindsTheEndOnce) {
  MemoryEnv env;
  ReadAll(env, std::string(300, 'a') + "\n");  // 301 bytes: 3 blocks, then the end
  EXPECT_EQ(env.read_requests.size(), 4u);
}

// A writer on the empty memory file "out".
class LineWriterTest : public testing::Test {
 protected:
  FileHandle CreateOut() { return env.CreateEmpty("out"); }

  MemoryEnv env;
  LineWriter writer{env, CreateOut()};
};

TEST_F(LineWriterTest, HandsOverWholeBlocksThenTheRestOnFinish) {
  const std::string text(300, 'w');
  writer.Write(text.substr(0, 100));
  writer.Write(text.substr(100, 28));  // fills the first block exactly
  EXPECT_EQ(env.write_sizes, std::vector<std::size_t>{128});
  writer.Write(text.substr(128));
  writer.Finish();
  EXPECT_EQ(env.write_sizes, (std::vector<std::size_t>{128, 128, 44}));
  EXPECT_EQ(env.files["out"], text);
  EXPECT_NO_THROW(IoCheck());
}

// After a refused block the writer hands over nothing more, not even that
// block again once the disk would take it, and does not flush.
TEST_F(LineWriterTest, RefusedBlockStopsTheWriterAndStaysPending) {
  env.write_error = kErrorDiskFull;
  writer.Write(std::string(300, 'w'));  // two whole blocks and the start of a third
  EXPECT_EQ(env.write_sizes.size(), 1u) << "nothing past the refused block";
  env.write_error = kNoError;  // a retry would now go through
  writer.Write("\r\n");
  writer.Finish();
  EXPECT_EQ(env.write_sizes.size(), 1u) << "nothing past the refused block";
  EXPECT_EQ(env.files["out"], "");
  try {
    IoCheck();
    FAIL() << "the refused block is not pending";
  } catch (const EInOutError& failure) {
    EXPECT_EQ(failure.ErrorCode(), kErrorDiskFull);
  }
}

// Pieces of every size up to a block and a bit, after every fill of the
// block: each byte lands where it belongs, and only whole blocks go out
// before the close.
TEST(LineWriterPiecesTest, KeepsEveryByteOfAPieceOfAnySizeAfterAnyFill) {
  std::string text;
  for (int i = 0; i < 400; ++i) text += static_cast<char>('!' + i % 90);
  for (std::size_t fill = 0; fill < kBlockSize; ++fill) {
    for (std::size_t size = 0; size <= kBlockSize + 1; ++size) {
      MemoryEnv env;
      const FileHandle file = env.CreateEmpty("out");
      LineWriter writer(env, file);
      writer.Write(std::string_view(text).substr(0, fill));
      writer.Write(std::string_view(text).substr(fill, size));
      writer.Write(std::string_view(text).substr(fill + size, 3));
      const std::size_t whole_blocks = (fill + size + 3) / kBlockSize;
      ASSERT_EQ(env.write_sizes.size(), whole_blocks) << fill << " + " << size;
      writer.Finish();
      ASSERT_EQ(env.files["out"], text.substr(0, fill + size + 3)) << fill << " + " << size;
    }
  }
}

// WriteLine at every fill of the block around its end, with heads and tails
// that fit, fill the block exactly with or without the CR LF, or cross into
// the next.
class WriteLineTest
    : public testing::TestWithParam<std::tuple<std::size_t, std::size_t, std::size_t>> {};

TEST_P(WriteLineTest, WritesWhatThreeWritesWould) {
  const std::string before(std::get<0>(GetParam()), 'b'), head(std::get<1>(GetParam()), 'h'),
      tail(std::get<2>(GetParam()), 't');
  // A write longer than a block after the line: it must find the block
  // where the line left it.
  const std::string after(300, 'a');
  MemoryEnv one_call, three_calls;
  const auto write = [&](MemoryEnv& env, bool at_once) {
    const FileHandle file = env.CreateEmpty("out");
    LineWriter writer(env, file);
    writer.Write(before);
    if (at_once) {
      head.copy(writer.Room(), head.size());
      writer.WriteLine(head.size(), tail);
    } else {
      writer.Write(head);
      writer.Write(tail);
      writer.Write("\r\n");
    }
    EXPECT_EQ(env.write_sizes.size(), (before.size() + head.size() + tail.size() + 2) / 128);
    writer.Write(after);
    writer.Finish();
  };
  write(one_call, true);
  write(three_calls, false);
  EXPECT_EQ(one_call.files["out"], before + head + tail + "\r\n" + after);
  EXPECT_EQ(one_call.write_sizes, three_calls.write_sizes);
}

INSTANTIATE_TEST_SUITE_P(FillsAndSizes, WriteLineTest,
                         testing::Combine(testing::Values(0u, 60u, 121u, 122u, 123u, 126u, 127u),
                                          testing::Values(4u, 61u),
                                          testing::Values(0u, 1u, 2u, 126u, 127u, 128u, 130u)));

}  // namespace
}  // namespace cfgrenum
