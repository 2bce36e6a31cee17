/*
 * Runs the whole preview and renders its result. It reads config_data.c through `env`, takes that
 * file's own findings and its declaration index, then lists the source files with FindSourceFiles
 * and checks every other file against the index. A read failure ends the preview at once with only
 * an error message and kCannotRead, so no partial list is printed. Findings are sorted by path and
 * line, written one per line and closed by a summary.
 */
#include "preview/preview.h"

#include <algorithm>
#include <system_error>

#include "failure/io_check.h"
#include "preview/config_file.h"
#include "preview/project_files.h"

namespace cfgrenum::preview {
namespace {

constexpr char kConfigName[] = "config_data.c";

// The message of the tool's failure report for `error`.
std::string MessageOf(ErrorCode error) {
  // Reuses the tool's failure report: the error goes in as pending, and the report's message comes
  // out with a full stop added.
  SetPendingError(error);
  return std::string(MakeIoFailure().Message()) + ".";
}

PreviewResult CannotRead(const std::string& what, ErrorCode error) {
  PreviewResult result;
  result.exit_status = kCannotRead;
  result.error = "cfgrenum-preview: cannot read " + what + ": " + MessageOf(error) + "\n";
  return result;
}

std::string Counted(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

// An absolute path is shown relative to the current folder when that works: with the current
// folder /work/proj, /work/proj/src/./a.c shows as src/a.c. If the current folder cannot be read
// or no relative path exists, the absolute path stays. Either way the path is normalized and
// written with forward slashes.
std::string DisplayPath(const std::filesystem::path& path) {
  std::filesystem::path shown = path;
  if (shown.is_absolute()) {
    std::error_code error;
    const std::filesystem::path relative =
        shown.lexically_relative(std::filesystem::current_path(error));
    if (!error && !relative.empty()) shown = relative;
  }
  return shown.lexically_normal().generic_string();
}

std::string FormatFinding(const Finding& finding) {
  return finding.path + ":" + std::to_string(finding.line) + ": " + (finding.note ? "note: " : "") +
         finding.message + "\n";
}

std::string Summary(std::size_t findings, std::size_t notes) {
  // findings counts only non-notes. Summary(2, 1) gives "2 findings and 1 note" followed by the
  // break message, and Summary(0, 0) gives "no findings: a run would break nothing".
  std::string counts = findings == 0 ? "no findings" : Counted(findings, "finding", "findings");
  if (notes > 0) counts += " and " + Counted(notes, "note", "notes");
  return counts + (findings == 0 ? ": a run would break nothing\n"
                                 : ": a run would break the project; deal with each finding "
                                   "before the first run\n");
}

PreviewResult Preview(Env& env, const std::filesystem::path& project_folder) {
  std::error_code unknown;  // left to the listing, which names the folder and the error
  // Only a path that exists and is not a folder is rejected here; a missing path is left to the
  // listing.
  if (const auto status = std::filesystem::status(project_folder, unknown);
      std::filesystem::exists(status) && !std::filesystem::is_directory(status)) {
    PreviewResult result;
    result.exit_status = kCannotRead;
    result.error = "cfgrenum-preview: " + DisplayPath(project_folder) +
                   " is not a folder; name the folder that holds the project's other files\n";
    return result;
  }
  ConfigFile config;
  // config_data.c is read relative to the current folder, not project_folder, and before the
  // listing, so a failure to read it is reported first.
  if (const ErrorCode error = ReadConfigFile(env, kConfigName, config)) {
    return CannotRead(kConfigName, error);
  }
  std::vector<Finding> findings = ConfigFindings(config, kConfigName);
  const Declarations declarations(config, kConfigName);

  std::vector<std::filesystem::path> files;
  std::filesystem::path failed;
  if (const ErrorCode error = FindSourceFiles(project_folder, files, &failed)) {
    return CannotRead("the folder " + DisplayPath(failed), error);
  }
  std::string text;
  for (const std::filesystem::path& file : files) {
    std::error_code ignored;
    // The config file may also turn up in the listing. An error from the comparison counts as a
    // different file.
    if (std::filesystem::equivalent(file, kConfigName, ignored)) continue;
    const std::string path = DisplayPath(file);
    text.clear();
    if (const ErrorCode error = ReadWholeFile(env, file.string().c_str(), text)) {
      return CannotRead(path, error);
    }
    for (Finding& finding : ReferenceFindings(text, path, declarations)) {
      findings.push_back(std::move(finding));
    }
  }

  // The sort is stable, so findings for the same file and line keep the order in which they were
  // made.
  std::stable_sort(findings.begin(), findings.end(), [](const Finding& a, const Finding& b) {
    return a.path != b.path ? a.path < b.path : a.line < b.line;
  });
  PreviewResult result;
  std::size_t notes = 0;
  for (const Finding& finding : findings) {
    result.output += FormatFinding(finding);
    notes += finding.note;
  }
  result.output += Summary(findings.size() - notes, notes);
  // The exit status is kBreaks when at least one finding is not a note.
  result.exit_status = findings.size() > notes ? kBreaks : kBreaksNothing;
  return result;
}

}  // namespace cfgrenum::preview
