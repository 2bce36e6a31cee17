// The Windows cfgrenum-preview.exe, taken from the Windows build's release zip
// and run by the tool's runner (Wine), must tell a user what the native
// cfgrenum-preview tells on the same project: the same standard output and
// error, byte for byte, and the same exit status, and both leave every byte of
// the project as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "expected_run.h"
#include "row_name.h"
#include "tool_run.h"

namespace cfgrenum::e2e {
namespace {

using cfgrenum::PrintTo;

namespace fs = std::filesystem;

constexpr char kPreviewExe[] = "cfgrenum-preview.exe";

// What a project's config_data.c holds of every kind of line that a run
// changes beyond its number, with CR LF line ends and Latin-1 text.
const std::string kTroubledConfig =
    "#include \"cfg_items.h\"\r\n"
    "// Einstellungen f\xFCr die Anzeige\r\n"
    "__root const CFG_CBOX_ITEM cfgcbox_0[2] = {\"Aus\", \"Ein\"};\r\n"
    "__root const CFG_HDR cfghdr_0 = {CFG_LEVEL, \"Anzeige\", 1, 0};\r\n"
    "  const CFG_HDR cfghdr_CONNECT_LEVEL = {CFG_CBOX, \"Verbindung\", 0, 2};\r\n"
    "  //__root const CFG_HDR cfghdr9 = {CFG_INT, \"Alt\", 0, 9};\r\n"
    "/* __root const CFG_CBOX_ITEM cfgcbox10[2] = {\"a\", \"b\"};\r\n"
    "__root const CFG_HDR cfghdr11 = {CFG_INT, \"Auch weg\", 0, 9};\r\n"
    "*/\r\n"
    "  #ifdef NIGHT_MODE /* Gr\xFC\xDF */\r\n"
    "__root const CFG_HDR cfghdr5 = {CFG_CBOX, \"Nacht\", 0, 2};\r\n"
    "# else\r\n"
    "__root const CFG_HDR cfghdr5 = {CFG_CBOX, \"Tag\", 0, 2};\r\n"
    "#endif\r\n"
    "#if 0\r\n"
    "__root const CFG_HDR cfghdr12 = {CFG_INT, \"Aus\", 0, 1};\r\n"
    "#endif\r\n"
    "CFGVAR CFG_HDR cfghdr6 = {CFG_STR_WIN1251, \"Gr\xFC\xDF\", 0, 31};\r\n"
    "__root CFG_HDR cfghdr7 = {CFG_INT, \"Helligkeit\", 0, 9};\r\n"
    "__root const CFG_CBOX_ITEM cfghdr_items[2] = {\"a\", \"b\"};\r\n"
    "#define STATUS_HDR(num) \\\r\n"
    "  __root const CFG_HDR cfghdr_status_##num = {CFG_INT, \"S\", 0, 1};\r\n"
    "STATUS_HDR(0)\r\n"
    "int lone_cr;\r\xC4nderung\r\n"
    "__root const CFG_HDR cfghdr8 = {CFG_LEVEL, \"\", 0, 0};\r\n"
    "int end_mark;\x1A"
    "int cut_away;\r\n";

// The rest of such a project: references to the old names, in code, in a
// loader macro, through pasting, in a member's array size; and names that
// are no references: struct and class members that mirror the settings
// (under a head that differs by #ifdef), accesses to members, offsetof,
// comments, strings.
const Files kTroubledSources = {
    {"src/display.c",
     "#include \"cfg_items.h\"\r\n"
     "extern const CFG_HDR cfghdr_0;\r\n"
     "void Show(void) { Use(&cfghdr_CONNECT_LEVEL); Use(cfgcbox_0); }\r\n"
     "/* cfghdr_0 is the display's header */\r\n"
     "const char* kName = \"cfghdr_0\";\r\n"},
    {"src/loader/loader.c",
     "__CONFIG_EXTERN(0, cfghdr_0);\n"
     "void* cfg = (void*)&cfghdr_items;\n"
     "#define STATUS(num) cfghdr_status_##num\n"
     "void* first = &STATUS(0);\n"},
    {"include/old_settings.h",
     "struct old_settings {\n"
     "  CFG_HDR cfghdr_0;\n"
     "  CFG_HDR cfghdr_CONNECT_LEVEL;\n"
     "};\n"
     "#define OLD_LEVEL(s) ((s)->cfghdr_CONNECT_LEVEL)\n"
     "#define OLD_FIRST(s) ((s).cfghdr_0)\n"},
    {"include/mirror.h",
     "#ifdef OLD_LAYOUT\n"
     "typedef struct {\n"
     "#else\n"
     "typedef struct old_mirror {\n"
     "#endif\n"
     "  CFG_HDR cfghdr_0;\n"
     "  unsigned char raw[sizeof(cfghdr_CONNECT_LEVEL)];\n"
     "} OLD_MIRROR;\n"
     "enum { kAt = offsetof(OLD_MIRROR, cfghdr_0) + sizeof(cfghdr_status_0) };\n"},
    {"src/menu.cpp",
     "class Menu {\n"
     "  CFG_HDR cfghdr_0;\n"
     "  void Show() { Use(&::cfghdr_0, &Menu::cfghdr_0); }\n"
     "};\n"},
    {"docs/notes.txt", "cfghdr_0 is the display header\n"},
};

// A project that a run leaves as it is, but for the line ends.
const std::string kCleanConfig =
    "__root const CFG_HDR cfghdr0= {CFG_LEVEL, \"Anzeige\", 1, 0};\r\n"
    "__root const CFG_CBOX_ITEM cfgcbox1[2]={\"Aus\",\"Ein\"};\r\n";
const Files kCleanSources = {
    {"src/display.c", "extern const CFG_HDR cfghdr0;\nvoid* items = cfgcbox1;\n"},
};

struct ProjectCase {
  const char* name;
  Files files;                         // path in the project and bytes
  std::string folder;                  // where the preview runs, in the project
  std::vector<std::string> arguments;  // as a user gives them
};

// The example project whose findings the README shows.
Files ReadmeExampleProject() {
  Files files;
  for (const auto& entry : fs::recursive_directory_iterator(CFGRENUM_EXAMPLE_PROJECT)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream file(entry.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    files[fs::relative(entry.path(), CFGRENUM_EXAMPLE_PROJECT).string()] = bytes.str();
  }
  return files;
}

Files With(Files files, const std::string& path, const std::string& bytes) {
  files[path] = bytes;
  return files;
}

// Every entry in `folder` and below, by its path there: a file's bytes or
// "<folder>", and its mode.
Files Tree(const ScratchFolder& folder) {
  Files tree;
  for (const auto& entry : fs::recursive_directory_iterator(folder.path())) {
    const std::string path = fs::relative(entry.path(), folder.path()).string();
    std::ostringstream mode;
    mode << " (mode " << std::oct << ModeOf(entry.path()) << ")";
    tree[path] = (entry.is_directory() ? "<folder>" : folder.Read(path)) + mode.str();
  }
  return tree;
}

// The failure report's code address differs from build to build, and the
// Windows build names its module with ".exe": both are masked.
std::string Comparable(const std::string& standard_error) {
  std::string masked = MaskAddress(standard_error);
  const std::string exe_module = std::string(" in module ") + kPreviewExe + " at ";
  if (const std::size_t at = masked.find(exe_module); at != std::string::npos) {
    masked.replace(at, exe_module.size(), " in module cfgrenum-preview at ");
  }
  return masked;
}

// The zip of the Windows build that the suite tests, or empty where this run
// has none.
std::string WindowsZip() { return CFGRENUM_E2E_WINDOWS_ZIP; }

// cfgrenum-preview.exe as the Windows zip holds it, unpacked once per process;
// empty when the zip holds none.
const std::string& WindowsPreview() {
  static const ScratchFolder unpacked;
  static const std::string preview = [] {
    const RunResult unzip = ChildProcess({CFGRENUM_CMAKE_COMMAND, "-E", "tar", "xf", WindowsZip()},
                                         {.folder = unpacked.path()})
                                .Wait();
    if (unzip.exit_status != 0) return std::string();
    for (const auto& entry : fs::recursive_directory_iterator(unpacked.path())) {
      if (entry.path().filename() == kPreviewExe) return entry.path().string();
    }
    return std::string();
  }();
  return preview;
}

class PreviewUnderWineTest : public testing::TestWithParam<ProjectCase> {
 protected:
  ScratchFolder project_;
};

TEST_P(PreviewUnderWineTest, TellsWhatTheNativePreviewTells) {
  if (WindowsZip().empty()) {
    GTEST_SKIP() << "the Windows build is not part of this run: the windows preset cross-builds "
                    "it and runs this test under Wine";
  }
  if (ToolIsNative()) GTEST_SKIP() << "no runner for Windows programs in this run";
  const std::string& windows_preview = WindowsPreview();
  ASSERT_FALSE(windows_preview.empty()) << WindowsZip() << " holds no " << kPreviewExe;

  const ProjectCase& c = GetParam();
  for (const auto& [path, bytes] : c.files) {
    fs::create_directories(fs::path(project_ / path).parent_path());
    project_.Write(path, bytes);
  }
  const std::string folder = project_ / c.folder;
  const Files before = Tree(project_);

  std::vector<std::string> native = {CFGRENUM_NATIVE_PREVIEW};
  native.insert(native.end(), c.arguments.begin(), c.arguments.end());
  const RunResult native_run = ChildProcess(native, {.folder = folder}).Wait();
  ASSERT_EQ(native_run.signal, 0) << EndingOf(native_run);
  EXPECT_EQ(Tree(project_), before) << "the native preview changed the project";

  const RunResult windows_run =
      ChildProcess(ByRunner(windows_preview, c.arguments), {.folder = folder}).Wait();
  EXPECT_EQ(windows_run.exit_status, native_run.exit_status) << EndingOf(windows_run);
  EXPECT_EQ(windows_run.standard_output, native_run.standard_output);
  EXPECT_EQ(Comparable(windows_run.standard_error), Comparable(native_run.standard_error));
  EXPECT_EQ(Tree(project_), before) << "the Windows preview changed the project";
}

INSTANTIATE_TEST_SUITE_P(
    , PreviewUnderWineTest,
    testing::Values(ProjectCase{"ConfigAtTheProjectRoot",
                                With(kTroubledSources, kInput, kTroubledConfig),
                                "",
                                {}},
                    ProjectCase{"ConfigBelowItsSources",
                                With(kTroubledSources, "settings/" + kInput, kTroubledConfig),
                                "settings",
                                {".."}},
                    ProjectCase{"ReadmeExampleProject", ReadmeExampleProject(), "", {}},
                    ProjectCase{"CleanProject", With(kCleanSources, kInput, kCleanConfig), "", {}},
                    ProjectCase{"NoConfigData", kTroubledSources, "", {}}),
    RowName());

}  // namespace
}  // namespace cfgrenum::e2e
