// The preview's rules as tables of plain facts, its lexer line by line, and
// its prediction of config_data.c held to the tool's own pass in memory.
#include "preview/preview.h"

#include <gtest/gtest.h>

#include <string>
#include <system_error>
#include <tuple>
#include <vector>

#include "config_text.h"
#include "memory_env.h"
#include "preview/c_lexer.h"
#include "preview/config_file.h"
#include "preview/findings.h"
#include "preview/project_files.h"
#include "rewrite_model.h"
#include "rewriter/rewrite_pass.h"
#include "row_name.h"
#include "tool_texts.h"

namespace cfgrenum::preview {
namespace {

using cfgrenum::PrintTo;

// --- The new text it predicts ---------------------------------------------

struct TextCase {
  const char* name;
  std::string text;
};

// Each text is fed whole to the preview and to the pass. The cases run from an empty text to lone
// CRs, a 0x1A byte, a line of 407 bytes ended by CR LF followed by 300 bytes with no line end, and
// two generated texts.
std::vector<TextCase> Texts() {
  return {
      {"Empty", ""},
      {"BothMarkersOnOneLine", "cfghdr2=cfgcbox[5];\ncfghdr1=cfgcbox\n"},
      {"AnchorBeforeTheMarker", "int a=1; CFG_HDR cfghdr4={0};\na[0]=1; cfgcbox2[3]\n"},
      {"NoAnchor", "// cfghdr list\ncfgcbox list\n"},
      {"LoneCrAndEndOfText",
       "a\r\ncf\rghdr=1\r\nb\rc\x1A"
       "cfghdr=2\n"},
      {"LongDeclaration", "cfghdr=" + std::string(400, 'v') + "\r\n" + std::string(300, 'p')},
      {"GeneratedConfigText", ConfigText(40000)},
      {"GeneratedOneLine", OneLineConfigText(5000)},
  };
}

// The second value goes into the memory environment's read_sizes. The values 1 and 7 make line
// ends, the marker and the 0x1A byte fall across reads that 128 keeps together.
class PredictionTest : public testing::TestWithParam<std::tuple<TextCase, std::size_t>> {};

// The predicted lines, each ended by CR LF, are byte for byte what the pass
// writes, however the reads fall.
TEST_P(PredictionTest, PredictsWhatThePassWrites) {
  const auto& [c, longest_read] = GetParam();
  MemoryEnv env;
  env.read_sizes = {longest_read};
  env.files[kInput] = c.text;
  ConfigFile predicted;
  // Reading must leave the input as it was and create no other file, so the pass below sees the
  // original text.
  ASSERT_EQ(ReadConfigFile(env, kInput.c_str(), predicted), kNoError);
  EXPECT_EQ(env.files[kInput], c.text);
  EXPECT_EQ(env.files.size(), 1u);

  std::string predicted_text;
  // Every predicted line gets CR LF, so a text whose last line has no end, or ends in LF alone,
  // still has to come out with CR LF. A file with no lines predicts the empty string.
  for (const ConfigLine& line : predicted.lines) predicted_text += line.new_text + "\r\n";
  // The pass runs on the same environment after the preview and rewrites kInput in place. The
  // prediction is then checked against both the pass's real output and RewrittenText, the model's
  // rewrite of the same input.
  RewritePass(env);
  EXPECT_EQ(predicted_text, env.files[kInput]);
  EXPECT_EQ(predicted_text, RewrittenText(c.text));
}

// Combine makes every pairing: 8 texts by 3 read sizes gives 24 instances, each named by RowName.
INSTANTIATE_TEST_SUITE_P(Texts, PredictionTest,
                         testing::Combine(testing::ValuesIn(Texts()), testing::Values(128, 1, 7)),
                         RowName());

// What the reader drops without a trace: the lone CRs and the end-of-text
// mark with the bytes behind it, by the tool's line numbers (LF alone ends a
// line).
struct RawCase {
  const char* name;
  std::string text;
  // Lines count from 1, a new one starting after each LF. A line with two lone CRs is listed
  // twice, as in the LoneCrs case.
  std::vector<std::size_t> lone_cr_lines;
  // 0 when the text holds no 0x1A byte.
  std::size_t end_mark_line;
  // The mark itself counts, with every byte after it.
  std::size_t bytes_cut;
};

class RawBytesTest : public testing::TestWithParam<RawCase> {};

TEST_P(RawBytesTest, FindsLoneCrsAndTheCut) {
  const RawCase& c = GetParam();
  MemoryEnv env;
  // Reads of 3 bytes make the CR LF pairs and the mark fall at different points within and across
  // reads.
  env.read_sizes = {3};
  env.files[kInput] = c.text;
  ConfigFile file;
  ASSERT_EQ(ReadConfigFile(env, kInput.c_str(), file), kNoError);
  EXPECT_EQ(file.lone_cr_lines, c.lone_cr_lines);
  EXPECT_EQ(file.end_mark_line, c.end_mark_line);
  EXPECT_EQ(file.bytes_cut, c.bytes_cut);
}

INSTANTIATE_TEST_SUITE_P(Cases, RawBytesTest,
                         testing::Values(RawCase{"CrLfOnly", "a\r\nb\r\n", {}, 0, 0},
                                         RawCase{"LoneCrs", "a\rb\r\nc\n\rd\r", {1, 3, 3}, 0, 0},
                                         RawCase{"CrBeforeTheMark", "a\r\x1A\r\nzz", {1}, 1, 5},
                                         RawCase{"MarkOnALaterLine", "a\nb\nc\x1A", {}, 3, 1},
                                         RawCase{"CrsBehindTheMarkAreCut", "\x1A\r\r", {}, 1, 3}),
                         RowName());

TEST(ConfigFileTest, MissingFileGivesItsError) {
  MemoryEnv env;
  ConfigFile file;
  // The memory environment holds no file here, so the read reports the tool's own not-found code.
  EXPECT_EQ(ReadConfigFile(env, kInput.c_str(), file), kErrorFileNotFound);
}

// --- The lexer --------------------------------------------------------------

LexedLine LastLineOf(const std::vector<std::string>& lines) {
  // One lexer lexes every line, so what earlier lines leave open (comments, strings continued by a
  // backslash, #if groups, braces) shapes the result. Only the last line's result is returned.
  CLexer lexer;
  LexedLine last;
  for (const std::string& line : lines) last = lexer.Lex(line);
  return last;
}

struct RegionCase {
  const char* name;
  std::vector<std::string> lines;  // the last is looked at
  // A byte index into the last line.
  std::size_t offset;
  Region region;
};

class LexerRegionTest : public testing::TestWithParam<RegionCase> {};

TEST_P(LexerRegionTest, TellsWhereABytesStands) {
  const RegionCase& c = GetParam();
  EXPECT_EQ(LastLineOf(c.lines).RegionAt(c.offset), c.region);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LexerRegionTest,
    testing::Values(
        RegionCase{"Code", {"int a = b;"}, 4, Region::kCode},
        RegionCase{"LineComment", {"int a; // b"}, 10, Region::kLineComment},
        RegionCase{"IndentedLineComment", {"   //cfghdr"}, 5, Region::kLineComment},
        RegionCase{"LineCommentGoesOnAfterBackslash", {"// a \\", "b"}, 0, Region::kLineComment},
        RegionCase{"BlockCommentOnItsOwnLine", {"a /* b */ c"}, 6, Region::kBlockComment},
        RegionCase{"AfterABlockComment", {"a /* b */ c"}, 10, Region::kCode},
        RegionCase{"BlockCommentGoesOn", {"/* a", "cfghdr b"}, 2, Region::kBlockComment},
        RegionCase{"AfterABlockCommentEnds", {"/* a", "b */ c"}, 5, Region::kCode},
        RegionCase{"String", {"x = \"a // b\";"}, 7, Region::kString},
        RegionCase{"AfterAString", {"x = \"a // b\"; c"}, 14, Region::kCode},
        RegionCase{"EscapedQuote", {"x = \"a\\\" /* b\";"}, 9, Region::kString},
        RegionCase{"CharLiteral", {"c = '\"'; d"}, 9, Region::kCode},
        RegionCase{"StringGoesOnAfterBackslash", {"x = \"a\\", "b\"; c"}, 1, Region::kString},
        RegionCase{
            "CommentAfterAStringGoesOn", {"x = \"a\\", "b\"; /* c"}, 6, Region::kBlockComment}),
    RowName());

TEST(LexerTest, FindsAStrayCommentEnd) {
  EXPECT_EQ(LastLineOf({"int a; */ b"}).stray_comment_end, 7u);
  EXPECT_EQ(LastLineOf({"/* a */ b"}).stray_comment_end, std::string::npos);
}

struct BranchCase {
  const char* name;
  std::vector<std::string> lines;  // the last is looked at
  // Each step is read here as {line of the #if, counted from 1 over all lexed lines; index of the
  // branch, 0 for the #if and one more for each later #elif or #else; true only in the first
  // branch of an "#if 0"}, outermost group first.
  std::vector<BranchStep> branches;
};

class LexerBranchTest : public testing::TestWithParam<BranchCase> {};

TEST_P(LexerBranchTest, FollowsTheIfGroups) {
  const BranchCase& c = GetParam();
  EXPECT_EQ(LastLineOf(c.lines).branches, c.branches);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LexerBranchTest,
    testing::Values(
        BranchCase{"None", {"a"}, {}}, BranchCase{"Ifdef", {"#ifdef A", "a"}, {{1, 0, false}}},
        BranchCase{"IndentedAndSpaced", {"x", "  #  if defined(A)", "a"}, {{2, 0, false}}},
        BranchCase{"Else", {"#ifdef A", "a", "#else", "b"}, {{1, 1, false}}},
        BranchCase{"Elif", {"#if A", "#elif B", "#elif C", "c"}, {{1, 2, false}}},
        BranchCase{"IfZero", {"#if 0", "a"}, {{1, 0, true}}},
        BranchCase{"IfZeroWithComment", {"#if 0 /* old */", "a"}, {{1, 0, true}}},
        BranchCase{"ElseOfIfZero", {"#if 0", "#else", "a"}, {{1, 1, false}}},
        BranchCase{"Nested", {"#ifdef A", "#ifndef B", "b"}, {{1, 0, false}, {2, 0, false}}},
        BranchCase{"Endif", {"#ifdef A", "# endif", "a"}, {}},
        BranchCase{
            "Latin1ByteOnTheIfLine", {"#ifdef A // Gr\xFC\xDF", "#else", "a"}, {{1, 1, false}}},
        BranchCase{"DirectiveInACommentIsNone", {"/*", "#ifdef A", "*/", "a"}, {}},
        BranchCase{"TheIfLineItselfIsOutside", {"#ifdef A"}, {}}),
    RowName());

struct SplitCase {
  const char* name;
  std::vector<BranchStep> a;
  std::vector<BranchStep> b;
  // 0 when no #if sets the two paths apart.
  std::size_t group_line;
};

class SplittingGroupTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplittingGroupTest, NamesTheIfThatSplitsThem) {
  const SplitCase& c = GetParam();
  EXPECT_EQ(SplittingGroup(c.a, c.b), c.group_line);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SplittingGroupTest,
    testing::Values(
        SplitCase{"BothOutside", {}, {}, 0}, SplitCase{"OneOutside", {{3, 0, false}}, {}, 0},
        SplitCase{"SameBranch", {{3, 0, false}}, {{3, 0, false}}, 0},
        SplitCase{"OtherBranches", {{3, 0, false}}, {{3, 1, false}}, 3},
        SplitCase{"OtherGroups", {{3, 0, false}}, {{8, 1, false}}, 0},
        SplitCase{
            "SplitDeeper", {{3, 0, false}, {5, 0, false}}, {{3, 0, false}, {5, 2, false}}, 5}),
    RowName());

// Which identifiers may name a global: not struct or union members, not what
// follows "." or "->", and the same inside a macro.
TEST(LexerTest, MarksMembersAndMemberAccesses) {
  // One lexer runs over every line, so the struct and union bodies and the #define line are known
  // when "h" and "u" are met.
  CLexer lexer;
  const std::vector<std::string> lines = {
      "typedef struct tag {",
      "  CFG_HDR h;",
      "  union { int u; } v;",
      "} S;",
      "void f(struct tag* p) {",
      "  g(p->h, s.h, h);",
      "}",
      "#define M(x) x.h + h",
  };
  std::vector<std::string> references;
  for (const std::string& line : lines) {
    for (const Token& token : lexer.Lex(line).tokens) {
      if (token.Is(line, "h") || token.Is(line, "u")) {
        // "+" when IsReference takes the token for a name that may be a global, "-" otherwise.
        references.push_back(std::string(token.Text(line)) + (IsReference(token) ? "+" : "-"));
      }
    }
  }
  // The "h" and "u" declared inside the struct and its union are members. "p->h" and "s.h" are
  // accesses. The bare "h" in the call is a reference. In the macro, "x.h" is an access and the
  // lone "h" is a reference.
  EXPECT_EQ(references, (std::vector<std::string>{"h-", "u-", "h-", "h-", "h+", "h-", "h+"}));
}

// Whether each "h" names a global ("+") or a member ("-"), in the ways
// firmware headers and sources are written.
struct ReferenceCase {
  const char* name;
  std::vector<std::string> lines;
  // Identifiers other than "h" leave no mark.
  std::string marks;  // one mark for each identifier "h", in order
};

class ReferenceTest : public testing::TestWithParam<ReferenceCase> {};

TEST_P(ReferenceTest, TellsMembersFromTheGlobal) {
  CLexer lexer;
  std::string marks;
  for (const std::string& line : GetParam().lines) {
    for (const Token& token : lexer.Lex(line).tokens) {
      if (token.Is(line, "h")) marks += IsReference(token) ? '+' : '-';
    }
  }
  EXPECT_EQ(marks, GetParam().marks);
}

// HeadInEachBranch: both #ifdef branches open a struct, so the "h" in the body is a member.
// HeadOnlyInTheLiveBranch: the struct lies only in the "#if 0" branch, so the brace opens a
// function body and "h" there is a reference. OffsetofMember: the member argument of offsetof is
// "-", but an "h" in a call inside its brackets is "+". QualifiedNames: "X::h" is "-", "::h" is
// "+", and the ":" of "?:" is no qualifier.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReferenceTest,
    testing::Values(
        ReferenceCase{"HeadInEachBranch",
                      {"#ifdef NEW", "typedef struct {", "#else", "  typedef struct tag {",
                       "# endif", "  CFG_HDR h;", "} S;", "int* p = &h;"},
                      "-+"},
        ReferenceCase{
            "ElifAndNestedIf",
            {"#if A", "struct s {", "#elif B", "struct s { int x;", "#else", "#  if C", "union u {",
             "#  endif", "struct s {", "#endif", "CFG_HDR h;", "};", "void f(void) { g(h); }"},
            "-+"},
        ReferenceCase{"HeadOnlyInTheLiveBranch",
                      {"#if 0", "struct old {", "#else", "void f(void) {", "#endif", "g(h);", "}",
                       "CFG_HDR h;"},
                      "++"},
        ReferenceCase{
            "UnclosedBraceInIfZero", {"#if 0", "struct old {", "#endif", "int* p = &h;"}, "+"},
        ReferenceCase{"ClassMembers",
                      {"class Settings : public Base {", "  CFG_HDR h;",
                       "  void Load() { Use(&::h); }", "};", "enum class E { h };"},
                      "-++"},
        ReferenceCase{"EnumInsideAStruct",
                      {"struct s {", "  enum { h = 1 } kind;", "  CFG_HDR h;", "};"},
                      "+-"},
        ReferenceCase{"StructsThatOpenNoBody",
                      {"struct tag get(void) {", "  struct tag t = { h };",
                       "  return (struct tag){ h };", "}"},
                      "++"},
        ReferenceCase{"OffsetofMember",
                      {"o = offsetof(OLD, h) + sizeof(h);", "p = offsetof(struct old, h.x) + h;",
                       "q = offsetof(OLD, a[f(h)]) + offsetof(OLD, b);",
                       "r = offsetof(OLD, b) + g(1, h);", "#define OFF(m) offsetof(OLD, h) + h"},
                      "-+-+++-+"},
        ReferenceCase{"InAMembersParenthesesOrBrackets",
                      {"struct s {", "  uint8_t raw[sizeof(h)], (*h)(int h);",
                       "  void (* const h)(void);", "  CFG_HDR a[N], h;", "};"},
                      "+-+--"},
        ReferenceCase{
            "QualifiedNames",
            {"p = &Settings::h + &::h;", "q = &ns::Inner::h + &Base<T>::h;", "r = c ? h : 0;"},
            "-+--+"},
        ReferenceCase{"HeadOverLines",
                      {"typedef struct", "#pragma pack(1)", "{", "  CFG_HDR h;", "} S;"},
                      "-"}),
    RowName());

TEST(LexerTest, FollowsAMacroOverItsContinuations) {
  CLexer lexer;
  lexer.Lex("int a;");
  const LexedLine define = lexer.Lex("  # define DECL(num, kind) \\");
  const LexedLine body = lexer.Lex("  cfghdr_##num = {kind}");
  const LexedLine after = lexer.Lex("int b;");
  EXPECT_TRUE(define.directive);
  // A #define line and every line it continues with a trailing backslash report the #define's line
  // number. The continued body also carries the macro's name and parameters.
  EXPECT_EQ(define.macro_line, 2u);
  EXPECT_TRUE(body.directive);
  EXPECT_EQ(body.macro_line, 2u);
  EXPECT_EQ(body.macro_name, "DECL");
  EXPECT_EQ(body.macro_parameters, (std::vector<std::string>{"num", "kind"}));
  // The line after the last continuation is outside the macro again, with macro_line back to 0.
  EXPECT_FALSE(after.directive);
  EXPECT_EQ(after.macro_line, 0u);
}

// --- The rules --------------------------------------------------------------

TEST(FateTest, FollowsWhereTheDeclarationStandsBeforeAndAfter) {
  // The four outcomes follow from the two flags, per the test's name: whether the declaration
  // stands in code before the run and whether it does after.
  EXPECT_EQ(FateOf(true, true), DeclarationFate::kStaysCode);
  EXPECT_EQ(FateOf(false, true), DeclarationFate::kRevived);
  EXPECT_EQ(FateOf(true, false), DeclarationFate::kBuried);
  EXPECT_EQ(FateOf(false, false), DeclarationFate::kUsesUpNumber);
}

struct HeadCase {
  const char* name;
  std::vector<std::string> old_words;
  std::vector<std::string> new_words;
  // Text behind the name in the old declaration, such as an array bound, reported when it is
  // dropped.
  std::string after_name;
  // Empty when the heads differ in white space or the name alone.
  std::string description;
  bool breaks;
};

class HeadChangeTest : public testing::TestWithParam<HeadCase> {};

TEST_P(HeadChangeTest, DescribesWhatChangesBeyondWhiteSpace) {
  const HeadCase& c = GetParam();
  const HeadChange change = CompareHeads(c.old_words, c.new_words, c.after_name);
  EXPECT_EQ(DescribeHeadChange(change), c.description);
  EXPECT_EQ(HeadChangeBreaks(change), c.breaks);
}

// The head that every case below is compared against.
const std::vector<std::string> kNewHeader = {"__root", "const", "CFG_HDR", "cfghdr0"};
const std::string kConstAdded =
    "const is added: with IAR the object moves from the segment that the linker file places "
    "(..._I) to the constant one (..._C)";

// SameWords differs only in the name (cfghdr_7 against cfghdr0), which gives an empty description.
// Adding __root is described but does not break. Adding const, dropping a word such as CFGVAR, and
// changing the type do break. TypeChanged also reports the dropped "[2]".
INSTANTIATE_TEST_SUITE_P(
    Cases, HeadChangeTest,
    testing::Values(
        HeadCase{
            "SameWords", {"__root", "const", "CFG_HDR", "cfghdr_7"}, kNewHeader, "", "", false},
        HeadCase{
            "RootAdded", {"const", "CFG_HDR", "cfghdr7"}, kNewHeader, "", "__root is added", false},
        HeadCase{"ConstAdded", {"__root", "CFG_HDR", "cfghdr7"}, kNewHeader, "", kConstAdded, true},
        HeadCase{"MacroDropped",
                 {"CFGVAR", "const", "CFG_HDR", "cfghdr7"},
                 kNewHeader,
                 "",
                 "CFGVAR in front of the type is dropped; put it back after the run, or give "
                 "__root its effect",
                 true},
        HeadCase{"TypeChanged",
                 {"__root", "const", "CFG_CBOX_ITEM", "cfghdr_items"},
                 kNewHeader,
                 "[2]",
                 "the type CFG_CBOX_ITEM becomes CFG_HDR; give the object a name without the "
                 "marker, or fix the type after the run; [2] after the name is dropped",
                 true}),
    RowName());

struct PastedCase {
  const char* name;
  // Each piece is {text, whether it is a macro parameter}.
  std::vector<PastedPiece> pieces;
  std::string name_to_match;
  bool matches;
};

class PastedNameTest : public testing::TestWithParam<PastedCase> {};

TEST_P(PastedNameTest, MatchesTheNamesItCanMake) {
  const PastedCase& c = GetParam();
  EXPECT_EQ(PastedNameMatches(c.pieces, c.name_to_match), c.matches);
}

// Word pieces must match in order and with nothing left over, so "cfg"+"hdr1" matches cfghdr1 but
// not cfghdr10. A parameter piece takes the text between its neighbours: "CONNECT" in
// cfghdr_CONNECT_LEVEL. TrailingWordMissing fails because nothing of cfghdr_0 is left for "_x".
INSTANTIATE_TEST_SUITE_P(
    Cases, PastedNameTest,
    testing::Values(
        PastedCase{"PrefixAndParameter", {{"cfghdr_", false}, {"n", true}}, "cfghdr_0", true},
        PastedCase{"PrefixDiffers", {{"cfghdr_", false}, {"n", true}}, "cfghdr0", false},
        PastedCase{"ParameterInTheMiddle",
                   {{"cfghdr_", false}, {"n", true}, {"_LEVEL", false}},
                   "cfghdr_CONNECT_LEVEL",
                   true},
        PastedCase{"WordsOnly", {{"cfg", false}, {"hdr1", false}}, "cfghdr1", true},
        PastedCase{"WordsOnlyDiffer", {{"cfg", false}, {"hdr1", false}}, "cfghdr10", false},
        PastedCase{"TrailingWordMissing",
                   {{"cfghdr_", false}, {"n", true}, {"_x", false}},
                   "cfghdr_0",
                   false}),
    RowName());

struct SourceNameCase {
  const char* name;
  bool source;
};

class SourceFileNameTest : public testing::TestWithParam<SourceNameCase> {};

TEST_P(SourceFileNameTest, KnowsCAndCppSources) {
  EXPECT_EQ(IsSourceFileName(GetParam().name), GetParam().source) << GetParam().name;
}

// The extension is matched without regard to case (MENU.C) and includes .inc. Only the last
// extension counts, so menu.c.orig is no source. A bare ".c" with nothing before it is none
// either.
INSTANTIATE_TEST_SUITE_P(
    Cases, SourceFileNameTest,
    testing::Values(SourceNameCase{"menu.c", true}, SourceNameCase{"MENU.C", true},
                    SourceNameCase{"menu.h", true}, SourceNameCase{"menu.cpp", true},
                    SourceNameCase{"menu.cc", true}, SourceNameCase{"menu.cxx", true},
                    SourceNameCase{"menu.hpp", true}, SourceNameCase{"menu.hh", true},
                    SourceNameCase{"items.inc", true}, SourceNameCase{"notes.txt", false},
                    SourceNameCase{"menu.c.orig", false}, SourceNameCase{"menu.o", false},
                    SourceNameCase{"Makefile", false}, SourceNameCase{".c", false}));

TEST(FolderErrorTest, GivesTheToolsCodes) {
  // Not-found and access-denied map to the tool's named codes. The last two cases are checked
  // against plain numbers.
  EXPECT_EQ(FromFolderError(std::make_error_code(std::errc::no_such_file_or_directory)),
            kErrorFileNotFound);
  EXPECT_EQ(FromFolderError(std::make_error_code(std::errc::permission_denied)),
            kErrorAccessDenied);
  EXPECT_EQ(FromFolderError(std::make_error_code(std::errc::not_a_directory)), 3);
  EXPECT_EQ(FromFolderError(std::make_error_code(std::errc::io_error)), 31);
}

TEST(SummaryTest, CountsFindingsAndNotes) {
  // Findings and notes are counted with singular and plural forms, and notes are mentioned only
  // when there are any. The verdict turns on the findings alone: any finding means the run would
  // break the project.
  EXPECT_EQ(Summary(0, 0), "no findings: a run would break nothing\n");
  EXPECT_EQ(Summary(0, 1), "no findings and 1 note: a run would break nothing\n");
  EXPECT_EQ(Summary(1, 2),
            "1 finding and 2 notes: a run would break the project; deal with each finding "
            "before the first run\n");
  EXPECT_EQ(Summary(3, 0),
            "3 findings: a run would break the project; deal with each finding before the first "
            "run\n");
}

TEST(DisplayPathTest, NamesFilesFromTheCurrentFolderWithSlashes) {
  // A leading "./" is dropped, while "." and ".." inside the path are folded and a leading ".." is
  // kept. An absolute path under the current folder is named relative to it, with forward slashes.
  EXPECT_EQ(DisplayPath("./src/menu.c"), "src/menu.c");
  EXPECT_EQ(DisplayPath("../src/./a/../menu.c"), "../src/menu.c");
  EXPECT_EQ(DisplayPath(std::filesystem::current_path() / "src" / "menu.c"), "src/menu.c");
}

}  // namespace
}  // namespace cfgrenum::preview
