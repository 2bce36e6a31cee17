// What only the Windows build meets: file attributes, share modes, access-control
// lists and code pages. Built into the suite when it tests the Windows build.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "expected_run.h"
#include "row_name.h"
#include "tool_run.h"
#include "waiting_program.h"

namespace cfgrenum::e2e {
namespace {

using cfgrenum::PrintTo;

class WindowsTest : public testing::Test {
 protected:
  ScratchFolder folder_;
};

// Runs the system's attrib command in `folder` with `arguments`.
RunResult Attrib(const ScratchFolder& folder, const std::vector<std::string>& arguments) {
  RunOptions attrib;
  attrib.program = "attrib";
  attrib.arguments = arguments;
  return RunTool(folder.path(), attrib);
}

// Sets each mark that `letters` names (R, H or S) on `name`, one at a time:
// Wine's attrib takes only the last of several.
bool SetMarks(const ScratchFolder& folder, const std::string& name, const std::string& letters) {
  for (const char letter : letters) {
    if (Attrib(folder, {std::string("+") + letter, name}).exit_status != 0) return false;
  }
  return true;
}

// The letters of the marks among R, H and S that attrib shows for `name`, in
// that order. Its columns of letters end where the file's path begins, at the
// drive letter in front of the first colon.
std::string MarksOf(const ScratchFolder& folder, const std::string& name) {
  const std::string shown = Attrib(folder, {name}).standard_output;
  const std::size_t colon = shown.find(':');
  const std::string columns = shown.substr(0, colon == std::string::npos ? 0 : colon - 1);
  std::string marks;
  for (const char letter : std::string("RHS")) {
    if (columns.find(letter) != std::string::npos) marks += letter;
  }
  return marks;
}

// The working file left behind by a run that fails at the last check is open
// to the runner alone, even when the input is open to all. Wine gives the
// group whatever an access-control list gives the owner, so the others' bits
// tell.
TEST_F(WindowsTest, ReadOnlyAttributeKeepsTheInput) {
  folder_.Write(kInput, kShortSource);
  ASSERT_EQ(chmod((folder_ / kInput).c_str(), 0644), 0);
  ASSERT_TRUE(SetMarks(folder_, kInput, "R"));
  ExpectIoFailure(RunTool(folder_.path()), "File access denied.", "cfgrenum.exe");
  EXPECT_EQ(folder_.Contents(), (Files{{kInput, kShortSource}, {kWorking, kShortRenumbered}}));
  EXPECT_EQ(MarksOf(folder_, kInput), "R");
  EXPECT_EQ(ModeOf(folder_ / kWorking) & 07, 0u)
      << "ecd_temp has mode 0" << std::oct << ModeOf(folder_ / kWorking);
}

struct MarksCase {
  const char* name;
  std::string input_marks;    // the letters of config_data.c's marks
  std::string working_marks;  // those of a stale ecd_temp
};

class MarksTest : public WindowsTest, public testing::WithParamInterface<MarksCase> {};

// The replacement carries the marks of the file it replaces, and none of the
// stale working file's.
TEST_P(MarksTest, ReplacementHasTheInputsMarks) {
  folder_.Write(kInput, kShortSource);
  folder_.Write(kWorking, "a stale working file\n");
  ASSERT_TRUE(SetMarks(folder_, kInput, GetParam().input_marks));
  ASSERT_TRUE(SetMarks(folder_, kWorking, GetParam().working_marks));
  ExpectSuccess(RunTool(folder_.path()));
  EXPECT_EQ(folder_.Contents(), (Files{{kInput, kShortRenumbered}}));
  EXPECT_EQ(MarksOf(folder_, kInput), GetParam().input_marks);
}

INSTANTIATE_TEST_SUITE_P(Marks, MarksTest,
                         testing::Values(MarksCase{"HiddenSystemInput", "HS", ""},
                                         MarksCase{"HiddenSystemStaleWorkingFile", "", "HS"},
                                         MarksCase{"EachFileMarkedOtherwise", "S", "H"}),
                         RowName());

struct HeldInputCase {
  const char* name;
  const char* how;  // as hold_file.exe takes it
  std::string message_line;
  Files left;
};

class HeldInputTest : public WindowsTest, public testing::WithParamInterface<HeldInputCase> {};

TEST_P(HeldInputTest, IsReportedAndLeftAsItWas) {
  folder_.Write(kInput, kShortSource);
  // Another Windows program that holds config_data.c open while the tool runs.
  WaitingProgram holder(folder_.path(), ProgramBesideTheTool("hold_file.exe"),
                        {GetParam().how, kInput}, "held\r\n");
  ASSERT_TRUE(holder.waiting());
  ExpectIoFailure(RunTool(folder_.path()), GetParam().message_line, "cfgrenum.exe");
  EXPECT_EQ(holder.Finish().exit_status, 0);
  EXPECT_EQ(folder_.Contents(), GetParam().left);
}

INSTANTIATE_TEST_SUITE_P(
    Holders, HeldInputTest,
    testing::Values(
        // A reader that shares only reading lets the tool read, but not replace the file.
        HeldInputCase{"ReaderStopsTheReplace",
                      "reader",
                      "File access denied.",
                      {{kInput, kShortSource}, {kWorking, kShortRenumbered}}},
        // A writer keeps the tool from opening the file at all: a sharing violation.
        HeldInputCase{"WriterStopsTheOpen", "writer", "I/O error 32.", {{kInput, kShortSource}}},
        // One that lets others delete it too: deleting the input before the
        // rename would lose it once the holder lets go. Wine refuses to
        // rename over a file that is open, whatever it shares.
        HeldInputCase{"DeletableReaderStopsTheReplace",
                      "deletable-reader",
                      "File access denied.",
                      {{kInput, kShortSource}, {kWorking, kShortRenumbered}}}),
    RowName());

// Windows keeps a file's permissions as an access-control list. Wine holds
// that list as the file's mode bits, and only approximately: a file given a
// list gets reading and running wherever the list lets read, and its group
// what the owner's entry gives. The working file is given the input's list
// once it exists, so no mask of the run takes writing away from the group.
class AccessControlListTest : public WindowsTest,
                              public testing::WithParamInterface<std::pair<mode_t, mode_t>> {};

TEST_P(AccessControlListTest, ReplacementKeepsIt) {
  const auto [mode, mode_under_wine] = GetParam();
  folder_.Write(kInput, kShortSource);
  chmod((folder_ / kInput).c_str(), mode);
  const RunResult result = RunTool(folder_.path());
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.standard_error, "");
  EXPECT_EQ(folder_.Contents(), (Files{{kInput, kShortRenumbered}}));
  EXPECT_EQ(ModeOf(folder_ / kInput), mode_under_wine);
}

INSTANTIATE_TEST_SUITE_P(Modes, AccessControlListTest,
                         testing::Values(std::pair<mode_t, mode_t>{0770, 0770},
                                         std::pair<mode_t, mode_t>{0644, 0775}),
                         [](const auto& info) {
                           std::ostringstream name;
                           name << "Mode0" << std::oct << info.param.first;
                           return name.str();
                         });

struct ModuleNameCase {
  const char* name;
  std::string copy;    // where the tool is copied to, UTF-8; empty to run it where it was built
  std::string locale;  // of the run, which decides the ANSI and OEM code pages
  std::string module;  // as the report shows it
};

class ModuleNameTest : public WindowsTest, public testing::WithParamInterface<ModuleNameCase> {
 protected:
  // The variables that give the run GetParam().locale, built from glibc's
  // sources into the scratch folder when the system lacks it.
  std::vector<std::pair<std::string, std::string>> Locale() {
    const std::string& locale = GetParam().locale;
    if (locale == "C.UTF-8") return {{"LC_ALL", locale}};
    const std::string built = tools_ / "locales";
    const std::string source = locale.substr(0, locale.find('.'));
    const std::string command =
        "localedef -i " + source + " -f UTF-8 " + built + "/" + locale + " > /dev/null 2>&1";
    std::filesystem::create_directory(built);
    std::system(command.c_str());
    if (!std::filesystem::exists(built + "/" + locale + "/LC_CTYPE")) return {};
    return {{"LOCPATH", built}, {"LC_ALL", locale}};
  }

  ScratchFolder tools_;
};

TEST_P(ModuleNameTest, ReportNamesTheFileInTheOemCodePage) {
  const ModuleNameCase& c = GetParam();
  RunOptions options;
  if (!c.copy.empty()) {
    options.program = tools_ / c.copy;
    std::filesystem::create_directories(std::filesystem::path(options.program).parent_path());
    std::filesystem::copy_file(ToolPath(), options.program);
  }
  options.environment = Locale();
  if (options.environment.empty()) GTEST_SKIP() << "localedef cannot build " << c.locale;
  ExpectIoFailure(RunTool(folder_.path(), options), "File not found.", c.module);
}

INSTANTIATE_TEST_SUITE_P(
    Names, ModuleNameTest,
    testing::Values(ModuleNameCase{"ExtensionShownFolderNot", "", "C.UTF-8", "cfgrenum.exe"},
                    // U+00FC is 0xFC in ANSI code page 1252 and 0x81 in OEM code page 437.
                    ModuleNameCase{"NonAsciiName", "bin/cfgren\u00FCm.exe", "C.UTF-8",
                                   "cfgren\x81m.exe"},
                    // U+8868 is 0x95 0x5C in code page 932, ANSI and OEM: its second byte
                    // is a backslash, which must not end the folder.
                    ModuleNameCase{"DoubleByteCharacterEndingInBackslash", "\u8868/\u8868.exe",
                                   "ja_JP.UTF-8", "\x95\x5C.exe"}),
    RowName());

}  // namespace
}  // namespace cfgrenum::e2e
