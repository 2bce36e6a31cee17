// Runs the built cfgrenum-preview as a user runs it, on small projects in a
// fresh folder: its exact output and exit status, that it leaves every byte on
// disk as it was, and that the new text it predicts for config_data.c is what
// the built cfgrenum then writes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "platform/env.h"
#include "preview/config_file.h"
#include "rewrite_model.h"
#include "row_name.h"
#include "scratch_folder.h"
#include "tool_texts.h"

namespace cfgrenum {
namespace {

using cfgrenum::PrintTo;

namespace fs = std::filesystem;

using Files = std::map<std::string, std::string>;

// Reads the whole file as raw bytes. A project's files are compared and split byte for byte, so CR
// LF ends, 0x1A and NUL bytes must come back exactly as written.
std::string ReadFile(const std::string& path) {
  // Binary mode keeps the stream from translating line ends or stopping at an end-of-file byte,
  // which the CR LF, 0x1A and NUL cases depend on.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  // Streaming rdbuf copies everything the file holds in one step, whatever its length, including
  // the 300000-byte line of one case.
  bytes << in.rdbuf();
  return bytes.str();
}

// Every file and folder under `folder`, links not followed: a file's bytes,
// "<folder>", "-> target" for a link, or "<other>" for a FIFO and the like,
// which are not opened.
Files Snapshot(const std::string& folder) {
  // An ordered map keyed by relative path, so two snapshots compare equal only when they hold the
  // same entries with the same contents, whatever order the iterator visited them in.
  Files files;
  // Without follow_directory_symlink the iterator does not descend through linked folders, so a
  // link such as src/up, which leads to "..", cannot make it loop.
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    // generic_string writes '/' between parts, so keys read like the names the cases write, such
    // as "src/a/first.c".
    const std::string name = fs::relative(entry.path(), folder).generic_string();
    // The link test comes first because is_directory and is_regular_file follow links: a link to a
    // folder would be recorded as "<folder>", and a link to a FIFO as "<other>", with its own
    // target lost.
    if (entry.is_symlink()) {
      // Records the link's target text, not what it leads to, so a link that is retargeted or
      // replaced shows up as a difference.
      files[name] = "-> " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_directory()) {
      files[name] = "<folder>";
    } else if (!entry.is_regular_file()) {
      files[name] = "<other>";
    } else {
      files[name] = ReadFile(entry.path().string());
    }
  }
  return files;
}

// Creates each file's folders before writing it; for "src/a/first.c" that is src and src/a.
// create_directories does nothing for folders that already exist, so files that share a folder are
// fine.
void WriteFiles(const ScratchFolder& folder, const Files& files) {
  for (const auto& [name, bytes] : files) {
    fs::create_directories((fs::path(folder.path()) / name).parent_path());
    folder.Write(name, bytes);
  }
}

// Runs the built preview with `folder` as its working directory. The program comes first in the
// command and `arguments` follow it in order, then the call waits for the end and returns the
// captured output and exit status.
RunResult RunPreview(const std::string& folder, const std::vector<std::string>& arguments = {}) {
  std::vector<std::string> command = {CFGRENUM_PREVIEW_PATH};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return ChildProcess(command, {.folder = folder}).Wait();
}

// Ends every line with LF, the last one too, so the result matches output in which each printed
// line ends in "\n"; an empty list gives "".
std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// One project for the parameterised tests: its files by path relative to the project folder, and
// what the preview must print and return for it.
struct ProjectCase {
  const char* name;
  Files files;
  // Compared against the whole of standard output as one text, so order and spacing count.
  std::vector<std::string> output;  // every line the preview prints
  // The cases use 0 when nothing needs attention, notes included, and 1 when there is at least one
  // finding.
  int exit_status;
  // Both the preview and the tool run in this folder. Paths in findings are printed relative to
  // it, which is why a source under a sibling folder shows as "../src/MENU.C".
  std::string run_in = ".";  // the folder of config_data.c, in the project
  // Given to the preview only; the tool's run in PredictsWhatTheToolWrites takes no arguments.
  std::vector<std::string> arguments = {};
};

// The reason attached to any head that a run rebuilds with const where it had none.
const std::string kConst =
    "const is added: with IAR the object moves from the segment that the linker file places "
    "(..._I) to the constant one (..._C)";
// Follows the count on the summary line whenever there is at least one finding; with notes alone
// the summary says a run would break nothing.
const std::string kBreaks =
    ": a run would break the project; deal with each finding before the first run";
const std::string kRevivedTail = "; delete the line, or make it live code, before the run";
const std::string kRenameTail = "; name the new declaration here after the run";

// config_data.c with one declaration in both branches of an #ifdef, as read
// with LF or CR LF ends; the #ifdef line holds CP1251 bytes in a comment.
std::string TwoBranches(const std::string& end) {
  return "#include \"cfg_items.h\"" + end + "  #  ifdef NIGHT /* \xCD\xEE\xF7\xFC */" + end +
         "__root const CFG_HDR cfghdr5= {CFG_CBOX, \"\xCD\xEE\xF7\xFC\", 0, 2};" + end + "#else" +
         end + "__root const CFG_HDR cfghdr5= {CFG_CBOX, \"Day\", 0, 2};" + end + "# endif" + end;
}
const std::vector<std::string> kTwoBranchesFindings = {
    "config_data.c:3: cfghdr5 is declared here and on line 5, in another branch of the #if on line "
    "2; a run names them cfghdr0 and cfghdr1, so each name exists in one branch only; number both "
    "branches alike by hand after the run",
    "config_data.c:5: cfghdr5 is declared here and on line 3, in another branch of the #if on line "
    "2; a run names them cfghdr1 and cfghdr0, so each name exists in one branch only; number both "
    "branches alike by hand after the run",
    "2 findings" + kBreaks};

// The table is built by a function, so each instantiated test gets its own copies of the cases.
std::vector<ProjectCase> Cases() {
  return {
      {"CleanProject",
       {{"config_data.c",
         "/* Display settings */\n#include \"cfg_items.h\"\n"
         "__root const CFG_HDR cfghdr0 = {CFG_LEVEL, \"Display\", 1, 0};\n"
         "  __root const CFG_CBOX_ITEM cfgcbox1[2]={\"Off\",\"On\"};\n"},
        {"display.c", "extern const CFG_HDR cfghdr0;\nint on(void) { return cfgcbox1[1][0]; }\n"}},
       {"no findings: a run would break nothing"},
       0},
      {"UnderscoreNamesThatVanish",
       {{"config_data.c",
         "__root const CFG_HDR cfghdr_0 = {CFG_LEVEL, \"Net\", 1, 0};\n"
         "__root const CFG_HDR cfghdr_CONNECT_LEVEL = {CFG_INT, \"Level\", 0, 9};\n"},
        {"loader.c",
         "#include \"conf_loader.h\"\n__CONFIG_EXTERN(0, cfghdr_0);\n"
         "void load(void) { void* cfg; cfg=(void*)&cfghdr_CONNECT_LEVEL; }\n"}},
       {"loader.c:2: cfghdr_0 is named here; a run removes it (config_data.c:1 becomes cfghdr0)" +
            kRenameTail,
        "loader.c:3: cfghdr_CONNECT_LEVEL is named here; a run removes it (config_data.c:2 becomes "
        "cfghdr1)" +
            kRenameTail,
        "2 findings" + kBreaks},
       1},
      {"NumberedNameThatNamesAnotherDeclaration",
       {{"config_data.c",
         "__root const CFG_HDR cfghdr1= {CFG_LEVEL, \"A\", 1, 0};\n"
         "__root const CFG_HDR cfghdr2= {CFG_LEVEL, \"B\", 1, 0};\n"},
        {"menu/menu.h", "#define FIRST_SETTING cfghdr1\n#define SECOND_SETTING cfghdr2\n"}},
       {"menu/menu.h:1: cfghdr1 is named here; after a run it names config_data.c:2 instead "
        "(config_data.c:1 becomes cfghdr0)" +
            kRenameTail,
        "menu/menu.h:2: cfghdr2 is named here; a run removes it (config_data.c:2 becomes cfghdr1)" +
            kRenameTail,
        "2 findings" + kBreaks},
       1},
      // A header that mirrors the settings as struct members, member
      // accesses, comments and strings name no declaration.
      {"MembersCommentsAndStringsAreNoReferences",
       {{"config_data.c",
         "__root const CFG_HDR cfghdr_images_0 = {CFG_LEVEL, \"Images\", 1, 0};\n"},
        {"old_settings.h",
         "typedef struct {\n  CFG_HDR cfghdr_images_0;\n  union { int a; CFG_HDR cfghdr_images_0; "
         "} "
         "u;\n} OLD_SETTINGS;\n"},
        {"migrate.c",
         "void migrate(OLD_SETTINGS* old, OLD_SETTINGS copy) {\n"
         "  use(old->cfghdr_images_0, copy.cfghdr_images_0);  // cfghdr_images_0\n"
         "  /* cfghdr_images_0 */ puts(\"cfghdr_images_0\");\n"
         "  use(&cfghdr_images_0);\n}\n"}},
       {"migrate.c:4: cfghdr_images_0 is named here; a run removes it (config_data.c:1 becomes "
        "cfghdr0)" +
            kRenameTail,
        "1 finding" + kBreaks},
       1},
      // A firmware project as its people write it: CR LF and CP1251, a
      // header that declares the settings and mirrors them as members of a
      // typedef'd struct whose head differs by #ifdef, a loader that names
      // them through a macro, by address and in sizeof, member accesses and
      // designated initializers, and a C++ class with a member of the name.
      {"FirmwareProject",
       {{"config_data.c",
         "#include \"cfg_items.h\"\r\n// \xCD\xE0\xF1\xF2\xF0\xEE\xE9\xEA\xE8\r\n"
         "__root const CFG_HDR cfghdr_0={CFG_LEVEL,\"\xCE\xF1\xED\xEE\xE2\xED\xFB\xE5\",1,0};\r\n"
         "  __root const CFG_HDR cfghdr_CONNECT_LEVEL={CFG_LEVEL,\"Connect\",1,0};\r\n"
         "__root const CFG_HDR cfghdr_images_0={CFG_LEVEL,\"Images\",1,0};\r\n"},
        {"inc/settings.h",
         "#ifndef SETTINGS_H\n#define SETTINGS_H\nextern const CFG_HDR cfghdr_0;\n"
         "#define __CONFIG_EXTERN(n, name) extern const CFG_HDR name\n"
         "__CONFIG_EXTERN(0, cfghdr_CONNECT_LEVEL);\n"
         "#ifdef OLD_LAYOUT\ntypedef struct {\n#else\ntypedef struct _OLD_SETTINGS {\n#endif\n"
         "  CFG_HDR cfghdr_0;\n  union { CFG_HDR cfghdr_images_0; int raw; } u;\n"
         "  struct {\n    CFG_HDR cfghdr_CONNECT_LEVEL;\n  } net;\n} OLD_SETTINGS;\n"
         "extern const CFG_HDR cfghdr_images_0;\n#endif\n"},
        {"src/loader.c",
         "#include \"settings.h\"\r\n// \xC7\xE0\xE3\xF0\xF3\xE7\xEA\xE0\r\n"
         "void load(OLD_SETTINGS *p, OLD_SETTINGS a) {\r\n  void *cfg;\r\n"
         "  cfg=(void*)&cfghdr_CONNECT_LEVEL;\r\n"
         "  copy(&p->cfghdr_0, &a.u.cfghdr_images_0, sizeof(cfghdr_0));\r\n"
         "  copy(&p -> net . cfghdr_CONNECT_LEVEL, \"cfghdr_0\", 0); /* cfghdr_0 */\r\n"
         "  OLD_SETTINGS fresh = { .cfghdr_0 = {0}, .u.cfghdr_images_0 = {0} };\r\n"
         "  use(cfghdr_images_0, cfghdr_images_0);\r\n}\r\n"},
        {"src/ui.cpp",
         "class Menu {\n  CFG_HDR cfghdr_0;\n  void Show() { Draw(&::cfghdr_0); }\n};\n"}},
       {"inc/settings.h:3: cfghdr_0 is named here; a run removes it (config_data.c:3 becomes "
        "cfghdr0)" +
            kRenameTail,
        "inc/settings.h:5: cfghdr_CONNECT_LEVEL is named here; a run removes it "
        "(config_data.c:4 becomes cfghdr1)" +
            kRenameTail,
        "inc/settings.h:17: cfghdr_images_0 is named here; a run removes it (config_data.c:5 "
        "becomes cfghdr2)" +
            kRenameTail,
        "src/loader.c:5: cfghdr_CONNECT_LEVEL is named here; a run removes it (config_data.c:4 "
        "becomes cfghdr1)" +
            kRenameTail,
        "src/loader.c:6: cfghdr_0 is named here; a run removes it (config_data.c:3 becomes "
        "cfghdr0)" +
            kRenameTail,
        "src/loader.c:9: cfghdr_images_0 is named here; a run removes it (config_data.c:5 "
        "becomes cfghdr2)" +
            kRenameTail,
        "src/ui.cpp:3: cfghdr_0 is named here; a run removes it (config_data.c:3 becomes "
        "cfghdr0)" +
            kRenameTail,
        "7 findings" + kBreaks},
       1},
      // A macro of config_data.c pastes each declaration's name from its
      // argument: a run removes every name its uses made.
      {"NamesMadeByAMacroInConfigData",
       {{"config_data.c",
         "#define STATUS(num) \\\r\n"
         "  __root const CFG_HDR cfghdr_status_##num = {CFG_INT, \"Status\", 0, 9}\r\n"
         "STATUS(0);\r\n#if 0\r\nSTATUS(7);\r\n#endif\r\nSTATUS(1); STATUS( 2 ); // "
         "STATUS(8);\r\n"},
        {"status.c",
         "extern const CFG_HDR cfghdr_status_1;\n"
         "int n = cfghdr_status_0.min + cfghdr_status_0.max + cfghdr_status_7.max + "
         "cfghdr_status_8.max;\n"
         "#define ST(n) (&cfghdr_status_##n)\n"}},
       {"config_data.c:2: this line is part of the macro STATUS (line 1), and a run rebuilds it "
        "as a plain declaration of cfghdr0; the name pasted with ## becomes cfghdr0 in every use "
        "of the macro, which then all declare that one name; keep such macros out of "
        "config_data.c",
        "status.c:1: cfghdr_status_1 is named here; a run removes it (config_data.c:7 becomes "
        "cfghdr0)" +
            kRenameTail,
        "status.c:2: cfghdr_status_0 is named here; a run removes it (config_data.c:3 becomes "
        "cfghdr0)" +
            kRenameTail,
        "status.c:3: the name pasted here, cfghdr_status_##n, stands for names that a run "
        "changes: cfghdr_status_0: a run removes it (config_data.c:3 becomes cfghdr0); "
        "cfghdr_status_1: a run removes it (config_data.c:7 becomes cfghdr0); cfghdr_status_2: "
        "a run removes it (config_data.c:7 becomes cfghdr0); rename them here after the run",
        "4 findings" + kBreaks},
       1},
      {"PastedNames",
       {{"config_data.c",
         "__root const CFG_HDR cfghdr_status_0 = {CFG_LEVEL, \"S\", 1, 0};\n"
         "__root const CFG_HDR cfghdr_status_1 = {CFG_LEVEL, \"T\", 1, 0};\n"},
        {"status.c", "#define STATUS(num) (&cfghdr_status_##num)\nint n = cfgcount##x;\n"}},
       {"status.c:1: the name pasted here, cfghdr_status_##num, stands for names that a run "
        "changes: cfghdr_status_0: a run removes it (config_data.c:1 becomes cfghdr0); "
        "cfghdr_status_1: a run removes it (config_data.c:2 becomes cfghdr1); rename them here "
        "after the run",
        "1 finding" + kBreaks},
       1},
      {"OneDeclarationInTwoBranches",
       {{"config_data.c", TwoBranches("\n")}},
       kTwoBranchesFindings,
       1},
      {"CrLfEndsAndCp1251Bytes", {{"config_data.c", TwoBranches("\r\n")}}, kTwoBranchesFindings, 1},
      {"DisabledDeclarationsOnlyUseUpNumbers",
       {{"config_data.c",
         "#if 0\n__root const CFG_HDR cfghdr0= {0};\n#endif\n/* Old:\n"
         "   __root const CFG_HDR cfghdr1= {0};\n*/\n__root const CFG_HDR cfghdr2= {0};\n"}},
       {"config_data.c:2: note: this declaration inside #if 0 stays disabled but uses up a number "
        "(cfghdr0)",
        "config_data.c:5: note: this commented-out declaration stays disabled but uses up a number "
        "(cfghdr1)",
        "no findings and 2 notes: a run would break nothing"},
       0},
      {"LineCommentRevivedWithItsRestLeftBehind",
       {{"config_data.c",
         "__root const CFG_HDR cfghdr0= {0};\n"
         "  //__root const CFG_HDR cfghdr1 = {CFG_CBOX,\n  //  \"Old\", 0, 2};\n"
         "// cfgcbox list = {0};\n"}},
       {"config_data.c:2: a run removes the // in front of this commented-out declaration: it "
        "comes "
        "back as cfghdr1, while the rest of it on the lines below stays commented out" +
            kRevivedTail,
        "config_data.c:4: this line's marker stands in a comment, yet a run puts the head of a "
        "declaration of cfgcbox2 in front of the line" +
            kRevivedTail,
        "2 findings" + kBreaks},
       1},
      {"BlockCommentRevivedWithItsEndLeftBehind",
       {{"config_data.c",
         "/* __root const CFG_HDR cfghdr0 = {CFG_INT, \"Gone\", 0, 9};\n"
         "   __root const CFG_HDR cfghdr1 = {CFG_INT, \"Also gone\", 0, 9};\n   int x;\n*/\n"
         "/* cfgcbox only here */ int y;\n/* cfgcbox3[2] = {0}; */\n"}},
       {"config_data.c:1: a run removes the /* that opens a comment here: the declaration comes "
        "back as cfghdr0, the lines up to line 4 become code, and the comment's */ is left behind "
        "there" +
            kRevivedTail,
        "config_data.c:2: this declaration stands in a comment whose /* a run removes: it comes "
        "back as cfghdr1" +
            kRevivedTail,
        "config_data.c:5: this line's marker stands in a comment, yet a run puts the head of a "
        "declaration of cfgcbox2 in front of the line" +
            kRevivedTail,
        "config_data.c:6: a run removes the /* that opens a comment here: the declaration comes "
        "back as cfgcbox3, and the comment's */ is left behind on this line" +
            kRevivedTail,
        "4 findings" + kBreaks},
       1},
      {"HeadsThatChange",
       {{"config_data.c",
         "__root CFG_HDR cfghdr0= {0};\n"
         "CFGVAR CFG_HDR cfghdr1 = {0};\n"
         "const CFG_CBOX_ITEM cfghdr_items[2] = {\"a\", \"b\"};\n"
         "  const CFG_HDR cfghdr3 = {0};\n"
         "__root const CFG_HDR cfghdr4 /* = old */ = {0};\n"
         "extern const CFG_HDR cfghdr5;\n"}},
       {"config_data.c:1: a run rebuilds this head as cfghdr0: " + kConst,
        "config_data.c:2: a run rebuilds this head as cfghdr1: CFGVAR in front of the type is "
        "dropped; put it back after the run, or give __root its effect; " +
            kConst,
        "config_data.c:3: a run rebuilds this head as cfghdr2: the type CFG_CBOX_ITEM becomes "
        "CFG_HDR; give the object a name without the marker, or fix the type after the run; [2] "
        "after the name is dropped",
        "config_data.c:4: note: a run rebuilds this head as cfghdr3: __root is added",
        "config_data.c:5: a run rebuilds this head as cfghdr4: its first = stands inside a comment "
        "or string, and a run keeps the line only from there",
        "config_data.c:6: a run rebuilds this head as cfghdr5extern: the line holds no = or [ to "
        "rebuild it from, so a run puts the head in front of the whole line; fix the line before "
        "the run",
        "5 findings and 1 note" + kBreaks},
       1},
      {"HeadsInsideMacros",
       {{"config_data.c",
         "#define STATUS(num) \\\n  __root const CFG_HDR cfghdr_status_##num = {num}\n"
         "#define ONE __root const CFG_HDR cfghdr_one = {1}\n"
         "STATUS(0);\nSTATUS(1);\n"}},
       {"config_data.c:2: this line is part of the macro STATUS (line 1), and a run rebuilds it as "
        "a plain declaration of cfghdr0; the name pasted with ## becomes cfghdr0 in every use of "
        "the macro, which then all declare that one name; keep such macros out of config_data.c",
        "config_data.c:3: this line is part of the macro ONE, and a run rebuilds it as a plain "
        "declaration of cfghdr1: the #define in front of it goes; keep such macros out of "
        "config_data.c",
        "2 findings" + kBreaks},
       1},
      {"EndOfTextMarkAndLoneCr",
       {{"config_data.c",
         "__root const CFG_HDR cfghdr0= {0};\r\nint a;\rint b;\r\nint c;\x1A\r\nlost\r\n"}},
       {"config_data.c:2: a CR without LF stands here: a run drops it and joins the text on both "
        "sides into one line; convert the file's line ends to LF or CR LF before the run",
        "config_data.c:3: a 0x1A byte (the old end-of-file mark) stands here: a run cuts it and "
        "the 8 bytes after it away; delete the byte before the run",
        "2 findings" + kBreaks},
       1},
      // Nothing to renumber: the references elsewhere name no declaration.
      {"EmptyConfigData",
       {{"config_data.c", ""}, {"menu.c", "int* p = &cfghdr_0;\n"}},
       {"no findings: a run would break nothing"},
       0},
      {"ConfigDataWithoutMarkers",
       {{"config_data.c", "#include \"cfg_items.h\"\r\n__root const int volume = 5;\r\n"},
        {"menu.c", "int* p = &cfghdr_0;\n"}},
       {"no findings: a run would break nothing"},
       0},
      // A source with NUL bytes in code and in a string, which compilers
      // skip, and one whose only line is long.
      {"NulBytesAndALongLine",
       {{"config_data.c", "__root const CFG_HDR cfghdr_0= {0};\n"},
        {"blob.c", std::string("char b[] = \"\0\";\0\0 int* p = &cfghdr_0;\n", 38)},
        {"table.c", "int t[] = {" + std::string(300000, '1') + ", (int)&cfghdr_0};"}},
       {"blob.c:1: cfghdr_0 is named here; a run removes it (config_data.c:1 becomes cfghdr0)" +
            kRenameTail,
        "table.c:1: cfghdr_0 is named here; a run removes it (config_data.c:1 becomes cfghdr0)" +
            kRenameTail,
        "2 findings" + kBreaks},
       1},
      // config_data.c below the sources: the other files are named from the
      // folder of config_data.c; hidden folders, other kinds of file and
      // linked folders are left out.
      {"SourcesInAnotherFolder",
       {{"settings/config_data.c", "__root const CFG_HDR cfghdr_0= {0};\n"},
        {"src/MENU.C", "int* p = &cfghdr_0;\n"},
        {"src/notes.txt", "cfghdr_0\n"},
        {"src/.git/old.c", "int* p = &cfghdr_0;\n"}},
       {"../src/MENU.C:1: cfghdr_0 is named here; a run removes it (config_data.c:1 becomes "
        "cfghdr0)" +
            kRenameTail,
        "1 finding" + kBreaks},
       1,
       "settings",
       {"../src"}},
  };
}

// Carries no state; every test builds its project from the ProjectCase it is given.
class PreviewRunTest : public testing::TestWithParam<ProjectCase> {};

TEST_P(PreviewRunTest, PrintsEachFindingAndChangesNothing) {
  const ProjectCase& c = GetParam();
  ScratchFolder project;
  WriteFiles(project, c.files);
  // The snapshot is taken after the files are written, so a file the preview changes, creates or
  // deletes, or a folder or link it adds, shows up in the final comparison.
  const Files before = Snapshot(project.path());

  // Runs from the folder that holds config_data.c, as a user would; the case's arguments name any
  // other source folder relative to it.
  const RunResult result = RunPreview(project / c.run_in, c.arguments);

  // Compares the full output exactly, so an extra, missing or reordered finding fails the test,
  // and so does a changed word.
  EXPECT_EQ(result.standard_output, Lines(c.output));
  // Findings go to standard output; anything on standard error means the preview failed or warned
  // where no case expects it.
  EXPECT_EQ(result.standard_error, "");
  EXPECT_EQ(result.exit_status, c.exit_status) << EndingOf(result);
  // The project must be byte for byte as it was, folders and links included.
  EXPECT_EQ(Snapshot(project.path()), before);
}

// What the preview predicts for each line is what cfgrenum then writes.
TEST_P(PreviewRunTest, PredictsWhatTheToolWrites) {
  const ProjectCase& c = GetParam();
  ScratchFolder project;
  WriteFiles(project, c.files);
  const std::string folder = project / c.run_in;
  // The preview's own reader parses config_data.c before the tool runs. The tool rewrites that
  // file, so reading it afterwards would compare the result with itself.
  preview::ConfigFile predicted;
  ASSERT_EQ(preview::ReadConfigFile(Env::Default(), (folder + "/" + kInput).c_str(), predicted),
            kNoError);

  // Runs the real tool in the same folder, with no arguments.
  const RunResult run = ChildProcess({CFGRENUM_TOOL_PATH}, {.folder = folder}).Wait();
  // Every case expects the tool to succeed, including those whose preview exits 1. The findings
  // only say what a run would break in the project; they do not say that a run fails.
  ASSERT_EQ(run.exit_status, 0) << run.standard_error;

  // Reads back what the tool wrote, split into lines, for comparison one line at a time.
  const std::vector<std::string> written = SplitLines(ReadFile(folder + "/" + kInput));
  // Must hold before the loop, because the loop indexes both vectors by the same i. ASSERT returns
  // on a mismatch, so neither vector is read past its end.
  ASSERT_EQ(written.size(), predicted.lines.size());
  for (std::size_t i = 0; i < written.size(); ++i) {
    // i + 1 because lines are numbered from 1 in the message, as in the preview's findings.
    EXPECT_EQ(predicted.lines[i].new_text, written[i]) << "line " << i + 1;
  }
}

// Both TEST_P tests run for every case in the table, named by RowName.
INSTANTIATE_TEST_SUITE_P(Projects, PreviewRunTest, testing::ValuesIn(Cases()), RowName());

// Exit status 2, nothing on standard output, and why on standard error.
void ExpectCannotRead(const RunResult& result, const std::string& why) {
  EXPECT_EQ(result.exit_status, 2) << EndingOf(result);
  EXPECT_EQ(result.standard_output, "");
  // The whole of standard error is compared: the program name, "cannot read", then the reason with
  // its own punctuation.
  EXPECT_EQ(result.standard_error, "cfgrenum-preview: cannot read " + why + "\n");
}

TEST(PreviewFailureTest, MissingConfigFileIsNamed) {
  ScratchFolder project;
  project.Write("menu.c", "int a;\n");
  // With no config_data.c in the folder the preview fails before it reports anything about menu.c.
  ExpectCannotRead(RunPreview(project.path()), "config_data.c: File not found.");
  // Only menu.c is left afterwards: a failed run creates no config_data.c or any other file.
  EXPECT_EQ(project.Contents(), (Files{{"menu.c", "int a;\n"}}));
}

// A folder argument that names no folder, or too many arguments: exit status
// 2, and what to do on standard error.
struct ArgumentCase {
  const char* name;
  std::vector<std::string> arguments;
  std::string error;
};

class PreviewArgumentTest : public testing::TestWithParam<ArgumentCase> {};

TEST_P(PreviewArgumentTest, SaysWhatIsWrong) {
  ScratchFolder project;
  WriteFiles(project, {{"config_data.c", "__root const CFG_HDR cfghdr_0= {0};\n"},
                       {"src/menu.c", "int* p = &cfghdr_0;\n"}});
  // A refused command line must leave the project exactly as it was, like a successful run.
  const Files before = Snapshot(project.path());
  const RunResult result = RunPreview(project.path(), GetParam().arguments);
  EXPECT_EQ(result.exit_status, 2) << EndingOf(result);
  EXPECT_EQ(result.standard_output, "");
  EXPECT_EQ(result.standard_error, GetParam().error);
  EXPECT_EQ(Snapshot(project.path()), before);
}

// "scr" is a misspelling of the existing folder src, so it names nothing. src/menu.c exists but is
// a file, not a folder. Two arguments are more than the usage line allows, so the preview prints
// its usage.
INSTANTIATE_TEST_SUITE_P(
    Arguments, PreviewArgumentTest,
    testing::Values(
        ArgumentCase{"MissingFolder",
                     {"scr"},
                     "cfgrenum-preview: cannot read the folder scr: File not found.\n"},
        ArgumentCase{"AFile",
                     {"src/menu.c"},
                     "cfgrenum-preview: src/menu.c is not a folder; name the folder that holds the "
                     "project's other files\n"},
        ArgumentCase{"TwoFolders", {"src", "."}, "usage: cfgrenum-preview [FOLDER]\n"}),
    RowName());

// One entry made unreadable to its owner, and the reason that the preview must report for it.
struct UnreadableCase {
  const char* name;
  // Its mode becomes owner write only. For a folder that also takes away the rights to list it and
  // to pass through it.
  std::string entry;  // shut to its owner's reading
  std::string why;
};

class PreviewUnreadableTest : public testing::TestWithParam<UnreadableCase> {};

TEST_P(PreviewUnreadableTest, IsNamedWithTheReason) {
  // The mode change would not stop root, so the preview would read the entry and the expected
  // failure would never come.
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file and folder whatever its mode";
  ScratchFolder project;
  // Files with findings before and after the entry, in the order read: none
  // of them is printed once a file cannot be read.
  WriteFiles(project, {{"config_data.c", "__root const CFG_HDR cfghdr_0= {0};\n"},
                       {"src/a/first.c", "int* p = &cfghdr_0;\n"},
                       {"src/menu.c", "int a;\n"},
                       {"src/z.c", "int* q = &cfghdr_0;\n"}});
  // Taking away read permission is what makes the preview fail here; the entry keeps its owner
  // write right.
  fs::permissions(project / GetParam().entry, fs::perms::owner_write);
  const RunResult result = RunPreview(project.path());
  // Restores full owner rights straight after the run and before the checks. Then the tree can be
  // read and removed again whichever expectation fails.
  fs::permissions(project / GetParam().entry, fs::perms::owner_all);
  ExpectCannotRead(result, GetParam().why);
}

// The reason for a folder is worded "the folder src: ...", while files are named by their path
// alone.
INSTANTIATE_TEST_SUITE_P(
    Entries, PreviewUnreadableTest,
    testing::Values(UnreadableCase{"ConfigFile", "config_data.c",
                                   "config_data.c: File access denied."},
                    UnreadableCase{"SourceFile", "src/menu.c", "src/menu.c: File access denied."},
                    UnreadableCase{"Folder", "src", "the folder src: File access denied."}),
    RowName());

// A linked file is read as the file it leads to; a linked folder is not
// entered, as it may lead anywhere, even to a folder above.
TEST(PreviewFolderTest, ReadsLinkedFilesButNotLinkedFolders) {
  ScratchFolder project;
  WriteFiles(project, {{"config_data.c", "__root const CFG_HDR cfghdr_0= {0};\n"},
                       {"outside/old.c", "int* p = &cfghdr_0;\n"},
                       {"src/main.c", "int main(void) { return 0; }\n"}});
  // A link to a folder outside src, which the preview must not enter, so old.c is not reported
  // through it.
  fs::create_directory_symlink("../outside", project / "src/linked");
  // A link to a file, which the preview reads as that file but reports under the link's own path,
  // src/menu.c.
  fs::create_symlink("../outside/old.c", project / "src/menu.c");
  // A link back up to the project folder. Entering it would lead back to src and the project above
  // it again.
  fs::create_directory_symlink("..", project / "src/up");
  const Files before = Snapshot(project.path());

  // Only src is scanned, so outside/old.c is reached through the file link alone. That gives
  // exactly one finding.
  const RunResult result = RunPreview(project.path(), {"src"});

  EXPECT_EQ(result.standard_output,
            Lines({"src/menu.c:1: cfghdr_0 is named here; a run removes it (config_data.c:1 "
                   "becomes cfghdr0)" +
                       kRenameTail,
                   "1 finding" + kBreaks}));
  EXPECT_EQ(result.exit_status, 1) << EndingOf(result);
  // Snapshot records the links by their targets without following them, so this also checks that
  // the links themselves are untouched.
  EXPECT_EQ(Snapshot(project.path()), before);
}

// A FIFO, or a link to one, is no source file: the preview neither opens it,
// which could wait for a writer forever, nor fails on it.
TEST(PreviewFolderTest, LeavesFifosAlone) {
  ScratchFolder project;
  WriteFiles(project, {{"config_data.c", "__root const CFG_HDR cfghdr_0= {0};\n"},
                       {"src/menu.c", "int* p = &cfghdr_0;\n"}});
  // The FIFO has a .c name, so its name alone would make it count as a source. What leaves it out
  // is its kind of file.
  ASSERT_EQ(mkfifo((project / "src/pipe.c").c_str(), 0644), 0);
  // A link to the FIFO, which must be left alone too, even though it has a source file's name.
  fs::create_symlink("pipe.c", project / "src/linked.c");
  // Snapshot marks the FIFO as "<other>" and the link by its target, so taking it never opens the
  // FIFO.
  const Files before = Snapshot(project.path());

  const RunResult result = RunPreview(project.path());

  EXPECT_EQ(result.standard_output,
            Lines({"src/menu.c:1: cfghdr_0 is named here; a run removes it (config_data.c:1 "
                   "becomes cfghdr0)" +
                       kRenameTail,
                   "1 finding" + kBreaks}));
  // An empty standard error shows that the FIFO was passed over, not reported as a file that could
  // not be read.
  EXPECT_EQ(result.standard_error, "");
  EXPECT_EQ(result.exit_status, 1) << EndingOf(result);
  EXPECT_EQ(Snapshot(project.path()), before);
}

// The README shows what the preview prints on the example project it ships.
TEST(PreviewReadmeTest, ExampleOutputIsWhatThePreviewPrints) {
  const std::string readme = ReadFile(CFGRENUM_README_PATH);
  const std::string marker = "$ cfgrenum-preview\n";
  // The first occurrence of the marker opens the example; what follows it is the printed text.
  const std::size_t begin = readme.find(marker);
  ASSERT_NE(begin, std::string::npos) << "no example run in the README";
  // The next fence after the marker closes the README's code block, and with it the example.
  const std::size_t end = readme.find("```", begin);
  // The text between the marker and the fence: the preview's output, then "$ echo $?" and the exit
  // status.
  const std::string shown = readme.substr(begin + marker.size(), end - begin - marker.size());

  ScratchFolder project;
  // Runs on a fresh copy, so the shipped example project is never touched.
  fs::copy(CFGRENUM_EXAMPLE_PROJECT, project.path(), fs::copy_options::recursive);
  const RunResult result = RunPreview(project.path());
  // Rebuilds the transcript just as the README lays it out: the output, the echo line, then the
  // status and a newline.
  EXPECT_EQ(result.standard_output + "$ echo $?\n" + std::to_string(result.exit_status) + "\n",
            shown);
}

}  // namespace
}  // namespace cfgrenum
