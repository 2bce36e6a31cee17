// Runs the commands that the README gives before and after the first run (the
// diff of what the run changed), as a user pastes them into the shell their
// block names, on a project that holds a line of every kind that such commands
// look for, and checks what each prints.
#include <gtest/gtest.h>

#include <cstdlib>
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

// config_data.c of the project, a line each with its end: CR LF as on
// Windows, and LF where the file was last edited elsewhere. The cases name
// the lines from 1.
const std::vector<std::string> kConfigLines = {
    "/* Settings of the display module. */\r\n",
    "#include \"cfg_items.h\"\r\n",
    // The first marker is an item array's, under a name with an underscore.
    "__root const CFG_CBOX_ITEM cfgcbox_0[2] = {\"Aus\", \"Ein\"};\r\n",
    "__root const CFG_HDR cfghdr_0 = {CFG_LEVEL, \"Anzeige\", 1, 0};\r\n",
    "  //__root const CFG_HDR cfghdr9 = {CFG_CBOX, \"Alt\", 0, 2};\r\n",
    // A block comment opened by a line that names an item array alone.
    "/* __root const CFG_CBOX_ITEM cfgcbox10[2] = {\"Weg\", \"Da\"};\r\n",
    "__root const CFG_HDR cfghdr11 = {CFG_INT, \"Auch weg\", 0, 9};\n",
    "*/\r\n",
    "  #ifdef NIGHT_MODE\r\n",
    "__root const CFG_HDR cfghdr5 = {CFG_CBOX, \"Nacht\", 0, 2};\r\n",
    "#else\r\n",
    "__root const CFG_HDR cfghdr5 = {CFG_CBOX, \"Tag\", 0, 2};\r\n",
    "#endif\r\n",
    // Latin-1 text, which a UTF-8 grep takes for binary data.
    "# if LEVEL > 1 /* St\xE4rke */\r\n",
    "CFGVAR CFG_HDR cfghdr6 = {CFG_STR_WIN1251, \"Gr\xFC\xDF\", 0, 31};\r\n",
    "# endif\n",
    "  const CFG_HDR cfghdr7 = {CFG_INT, \"Helligkeit\", 0, 9};\r\n",
    "__root CFG_HDR cfghdr_2 = {CFG_INT, \"Kontrast\", 0, 9};\r\n",
    "int end_mark;\x1A\r\n",
    // A lone CR before a byte that is no character in UTF-8.
    "int lone_cr;\r\xC4nderung\r\n",
    "__root const CFG_HDR cfghdr8 = {CFG_LEVEL, \"\", 0, 0};\r\n",
};

// The lines that a run renumbers, by number, as they come out: one that
// ended in CR LF, one that ended in LF alone, and one whose head changes in
// white space alone. None stand next to each other, so a diff shows each
// removed line just before the line that replaces it.
const std::map<int, std::string> kRenumberedLines = {
    {3, "__root const CFG_CBOX_ITEM cfgcbox0[2] = {\"Aus\", \"Ein\"};\r\n"},
    {7, "__root const CFG_HDR cfghdr4= {CFG_INT, \"Auch weg\", 0, 9};\r\n"},
    {10, "__root const CFG_HDR cfghdr5= {CFG_CBOX, \"Nacht\", 0, 2};\r\n"},
};

// The removed and added lines that a diff of the run shows.
std::string RenumberedLinesInADiff() {
  std::string lines;
  for (const auto& [number, text] : kRenumberedLines) {
    lines += "-" + kConfigLines[number - 1] + "+" + text;
  }
  return lines;
}

struct Expected {
  std::string output;
  bool changed_lines_only = false;  // of a diff, whose header names commits
};

// What each command, named by what it finds, must print in the folder of
// config_data.c after the run.
const std::map<std::string, Expected>& ExpectedOutputs() {
  static const auto* const outputs = new std::map<std::string, Expected>{
      {"after the run: the lines it changed", {RenumberedLinesInADiff(), true}},
  };
  return *outputs;
}

struct ReadmeCommand {
  std::string shell;  // that its block names: sh, the system's (dash on Debian), or bash
  std::string line;   // as it stands in the README, comment and all
  std::string finds;  // its comment
};

// Every line of the ```sh and ```bash blocks between `heading` and the next
// heading of its level.
std::vector<ReadmeCommand> CommandsOfSection(const std::string& readme,
                                             const std::string& heading) {
  std::vector<ReadmeCommand> commands;
  std::istringstream lines(readme);
  std::string line;
  bool in_section = false;
  std::string shell;  // empty outside a block of commands
  while (std::getline(lines, line)) {
    if (line.starts_with("## ")) in_section = line == heading;
    if (!in_section) continue;
    if (line.starts_with("```")) {
      shell = line == "```sh" ? "sh" : line == "```bash" ? "bash" : "";
      continue;
    }
    if (shell.empty() || line.empty()) continue;
    const std::size_t comment = line.rfind(kCommentMark);
    commands.push_back({shell, line,
                        comment == std::string::npos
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

// Runs `command` with `shell` in `folder`, in a UTF-8 locale as a user's
// shell commonly has.
RunResult RunInShell(const std::string& shell, const std::string& command,
                     const std::string& folder) {
  return ChildProcess({shell, "-c", command},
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

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line;
  return text;
}

// `folder` made a repository with config_data.c committed as the project has
// it, then renumbered as a run leaves it; empty when done, otherwise why not.
std::string CommitAndRenumber(const ScratchFolder& folder) {
  folder.Write("config_data.c", Joined(kConfigLines));
  const std::string git = "cd '" + folder.path() +
                          "' && GIT_CONFIG_GLOBAL=/dev/null GIT_CONFIG_NOSYSTEM=1 git -c "
                          "user.name=test -c user.email=test@example.org ";
  if (!RunCommand(git + "init -q && " + git + "add config_data.c && " + git +
                  "commit -q -m before")) {
    return "git cannot commit in " + folder.path();
  }
  std::vector<std::string> renumbered = kConfigLines;
  for (const auto& [number, text] : kRenumberedLines) renumbered[number - 1] = text;
  for (std::string& line : renumbered) {
    if (!line.ends_with("\r\n")) line.insert(line.size() - 1, "\r");
  }
  folder.Write("config_data.c", Joined(renumbered));
  return "";
}

TEST(ReadmeCommandsTest, EachCommandPrintsTheLinesItFinds) {
  if (!RunCommand("git --version")) GTEST_SKIP() << "no git, which the README's commands use";
  const std::vector<ReadmeCommand> commands =
      CommandsOfSection(ReadFile(CFGRENUM_README_PATH), kSectionHeading);
  ASSERT_FALSE(commands.empty()) << "no ```sh or ```bash block under \"" << kSectionHeading << "\"";

  ScratchFolder after_the_run;
  ASSERT_EQ(CommitAndRenumber(after_the_run), "");

  std::set<std::string> checked;
  for (const ReadmeCommand& command : commands) {
    SCOPED_TRACE("in " + command.shell + ": " + command.line);
    const auto expected = ExpectedOutputs().find(command.finds);
    if (expected == ExpectedOutputs().end()) {
      ADD_FAILURE() << "no expected output for a command that finds \"" << command.finds << "\"";
      continue;
    }
    checked.insert(command.finds);
    const Expected& want = expected->second;
    const RunResult run = RunInShell(command.shell, command.line, after_the_run.path());
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.standard_error, "");
    const std::string output =
        want.changed_lines_only ? ChangedLines(run.standard_output) : run.standard_output;
    EXPECT_EQ(output, want.output);
  }
  for (const auto& [finds, expected] : ExpectedOutputs()) {
    EXPECT_TRUE(checked.contains(finds))
        << "the README has no command that finds \"" << finds << "\"";
  }
}

}  // namespace
}  // namespace cfgrenum
