// Runs the commands that the README gives for finding the lines a first run
// may change unwantedly, as a user pastes them, on a small project that holds
// each kind of line once, and checks what each prints.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "scratch_folder.h"
#include "shell.h"

namespace cfgrenum {
namespace {

constexpr char kSectionHeading[] = "## Before the first run on a project";
// A command line ends in this, followed by what the command finds.
constexpr char kCommentMark[] = " # ";

// config_data.c of the project, a line each; the cases name them from 1.
const std::vector<std::string> kConfigLines = {
    "/* Settings of the display module. */",
    "#include \"cfg_items.h\"",
    "__root const CFG_HDR cfghdr4 = {CFG_LEVEL, \"Anzeige\", 1, 0};",
    "__root const CFG_CBOX_ITEM cfgcbox2[2] = {\"Aus\", \"Ein\"};",
    "//__root const CFG_HDR cfghdr9 = {CFG_CBOX, \"Alt\", 0, 2};",
    "/* __root const CFG_HDR cfghdr10 = {CFG_INT, \"Weg\", 0, 9};",
    "__root const CFG_HDR cfghdr11 = {CFG_INT, \"Auch weg\", 0, 9};",
    "*/",
    "#ifdef NIGHT_MODE",
    "__root const CFG_HDR cfghdr5 = {CFG_CBOX, \"Nacht\", 0, 2};",
    "#else",
    "__root const CFG_HDR cfghdr5 = {CFG_CBOX, \"Tag\", 0, 2};",
    "#endif",
    // Latin-1 text, which a UTF-8 grep takes for binary data.
    "CFGVAR CFG_HDR cfghdr6 = {CFG_STR_WIN1251, \"Gr\xFC\xDF\", 0, 31};",
    "  const CFG_HDR cfghdr7 = {CFG_INT, \"Helligkeit\", 0, 9};",
    "int end_mark;\x1A",
    // A lone CR before a byte that is no character in UTF-8.
    "int lone_cr;\r\xC4nderung",
    "__root const CFG_HDR cfghdr8 = {CFG_LEVEL, \"\", 0, 0};",
};

// The project's other files that the old-name search must and must not find.
const std::map<std::string, std::string> kOtherProjectFiles = {
    {"display.c",
     "#include \"cfg_items.h\"\nextern const CFG_HDR cfghdr4;\nextern const CFG_CBOX_ITEM "
     "cfgcbox2[2];\n"},
    {"menu/menu.h", "#define FIRST_SETTING cfghdr4\n"},
    {"notes.txt", "cfghdr4 is the display header\n"},
};

// "N:line" for each numbered line of config_data.c, as grep -n prints them.
std::string Numbered(std::initializer_list<int> numbers) {
  std::string lines;
  for (int number : numbers)
    lines += std::to_string(number) + ":" + kConfigLines[number - 1] + "\n";
  return lines;
}

std::string NumbersAlone(std::initializer_list<int> numbers) {
  std::string lines;
  for (int number : numbers) lines += std::to_string(number) + "\n";
  return lines;
}

// The first line that a run renumbers, as it comes out.
constexpr int kRenumberedLine = 3;
constexpr char kRenumberedText[] = "__root const CFG_HDR cfghdr0= {CFG_LEVEL, \"Anzeige\", 1, 0};";

// The folder a command runs in.
enum class Folder {
  kProject,     // config_data.c and the project's other files
  kAfterTheRun  // config_data.c committed, then renumbered in CR LF
};

struct Expected {
  Folder folder;
  std::string output;
  bool changed_lines_only = false;  // of a diff, whose header names commits
};

// What each command, named by what it finds, must print.
const std::map<std::string, Expected>& ExpectedOutputs() {
  static const auto* const outputs = new std::map<std::string, Expected>{
      {"the first marker: its old name", {Folder::kProject, "3:cfghdr4\n"}},
      {"other files that use old names",
       {Folder::kProject,
        "./display.c:2:extern const CFG_HDR cfghdr4;\n"
        "./display.c:3:extern const CFG_CBOX_ITEM cfgcbox2[2];\n"
        "./menu/menu.h:1:#define FIRST_SETTING cfghdr4\n"}},
      {"heads that do not start with __root const", {Folder::kProject, Numbered({5, 6, 14, 15})}},
      {"commented-out declarations", {Folder::kProject, Numbered({5})}},
      {"declarations on a line that opens a block comment", {Folder::kProject, Numbered({6})}},
      {"where block comments open and close", {Folder::kProject, Numbered({1, 6, 8})}},
      {"where #if, #ifdef and their branches start and end",
       {Folder::kProject, Numbered({9, 11, 13})}},
      {"lines with a 0x1A byte", {Folder::kProject, NumbersAlone({16})}},
      {"lines with a CR inside", {Folder::kProject, NumbersAlone({17})}},
      {"after the run: the lines it changed",
       {Folder::kAfterTheRun,
        "-" + kConfigLines[kRenumberedLine - 1] + "\n+" + kRenumberedText + "\r\n", true}},
  };
  return *outputs;
}

struct ReadmeCommand {
  std::string line;   // as it stands in the README, comment and all
  std::string finds;  // its comment
};

// Every line of the ```sh blocks between `heading` and the next heading of
// its level.
std::vector<ReadmeCommand> CommandsOfSection(const std::string& readme,
                                             const std::string& heading) {
  std::vector<ReadmeCommand> commands;
  std::istringstream lines(readme);
  std::string line;
  bool in_section = false;
  bool in_block = false;
  while (std::getline(lines, line)) {
    if (line.starts_with("## ")) in_section = line == heading;
    if (!in_section) continue;
    if (line.starts_with("```")) {
      in_block = line == "```sh";
      continue;
    }
    if (!in_block || line.empty()) continue;
    const std::size_t comment = line.rfind(kCommentMark);
    commands.push_back({line, comment == std::string::npos
                                  ? std::string()
                                  : line.substr(comment + sizeof kCommentMark - 1)});
  }
  return commands;
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

std::multiset<std::string> LinesOf(const std::string& text) {
  std::multiset<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.insert(line);
  return lines;
}

// The removed and added lines of a diff, without its header.
std::string ChangedLines(const std::string& diff) {
  std::string changed;
  std::istringstream stream(diff);
  for (std::string line; std::getline(stream, line);) {
    if ((line.starts_with("-") || line.starts_with("+")) && !line.starts_with("---") &&
        !line.starts_with("+++")) {
      changed += line + "\n";
    }
  }
  return changed;
}

// Runs `command` with bash in `folder`, in a UTF-8 locale as a user's shell
// commonly has.
RunResult RunInBash(const std::string& command, const std::string& folder) {
  return ChildProcess({"bash", "-c", command},
                      {.folder = folder,
                       // Neither the user's git settings (colour, prefixes) nor the machine's.
                       .environment = {{"LANG", "C.UTF-8"},
                                       {"GIT_CONFIG_GLOBAL", "/dev/null"},
                                       {"GIT_CONFIG_NOSYSTEM", "1"}},
                       .before_exec =
                           [] {
                             for (const char* name : {"LC_ALL", "LC_CTYPE", "LC_COLLATE",
                                                      "LANGUAGE", "GREP_OPTIONS"}) {
                               unsetenv(name);
                             }
                           }})
      .Wait();
}

// Empty when bash, GNU grep and git are there; otherwise what is missing.
std::string MissingTools() {
  std::string version;
  if (!RunCommand("bash -c 'grep --version'", &version)) return "no bash or grep";
  if (version.find("GNU grep") == std::string::npos) return "grep is not GNU grep: " + version;
  if (!RunCommand("git --version")) return "no git";
  return "";
}

std::string Joined(const std::vector<std::string>& lines, const std::string& line_end) {
  std::string text;
  for (const std::string& line : lines) text += line + line_end;
  return text;
}

// `folder` made a repository with config_data.c committed as the project has
// it, then renumbered as a run leaves it; empty when done, otherwise why not.
std::string CommitAndRenumber(const ScratchFolder& folder) {
  folder.Write("config_data.c", Joined(kConfigLines, "\n"));
  const std::string git = "cd '" + folder.path() +
                          "' && GIT_CONFIG_GLOBAL=/dev/null GIT_CONFIG_NOSYSTEM=1 git -c "
                          "user.name=test -c user.email=test@example.org ";
  if (!RunCommand(git + "init -q && " + git + "add config_data.c && " + git +
                  "commit -q -m before")) {
    return "git cannot commit in " + folder.path();
  }
  std::vector<std::string> renumbered = kConfigLines;
  renumbered[kRenumberedLine - 1] = kRenumberedText;
  folder.Write("config_data.c", Joined(renumbered, "\r\n"));
  return "";
}

TEST(ReadmeCommandsTest, EachFirstRunCheckPrintsTheLinesItFinds) {
  if (const std::string missing = MissingTools(); !missing.empty()) GTEST_SKIP() << missing;
  const std::vector<ReadmeCommand> commands =
      CommandsOfSection(ReadFile(CFGRENUM_README_PATH), kSectionHeading);
  ASSERT_FALSE(commands.empty()) << "no ```sh block under \"" << kSectionHeading << "\"";

  ScratchFolder project;
  project.Write("config_data.c", Joined(kConfigLines, "\n"));
  std::filesystem::create_directories(project / "menu");
  for (const auto& [name, text] : kOtherProjectFiles) project.Write(name, text);
  ScratchFolder after_the_run;
  ASSERT_EQ(CommitAndRenumber(after_the_run), "");

  std::set<std::string> checked;
  for (const ReadmeCommand& command : commands) {
    SCOPED_TRACE(command.line);
    const auto expected = ExpectedOutputs().find(command.finds);
    if (expected == ExpectedOutputs().end()) {
      ADD_FAILURE() << "no expected output for a command that finds \"" << command.finds << "\"";
      continue;
    }
    checked.insert(command.finds);
    const Expected& want = expected->second;
    const RunResult run =
        RunInBash(command.line, (want.folder == Folder::kProject ? project : after_the_run).path());
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.standard_error, "");
    const std::string output =
        want.changed_lines_only ? ChangedLines(run.standard_output) : run.standard_output;
    // grep -r lists files in the order the folder gives them.
    EXPECT_EQ(LinesOf(output), LinesOf(want.output));
  }
  for (const auto& [finds, expected] : ExpectedOutputs()) {
    EXPECT_TRUE(checked.contains(finds))
        << "the README has no command that finds \"" << finds << "\"";
  }
}

}  // namespace
}  // namespace cfgrenum
