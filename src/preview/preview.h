// The whole preview: what a run of cfgrenum in the current folder would
// break, in config_data.c and in the project's other source files.
#ifndef CFGRENUM_PREVIEW_PREVIEW_H_
#define CFGRENUM_PREVIEW_PREVIEW_H_

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/env.h"
#include "preview/findings.h"

namespace cfgrenum::preview {

constexpr int kBreaksNothing = 0;
constexpr int kBreaks = 1;
constexpr int kCannotRead = 2;

struct PreviewResult {
  int exit_status = kBreaksNothing;
  std::string output;  // the findings, sorted, and the summary line
  std::string error;   // why a file could not be read
};

// Reads config_data.c in the current folder and the source files under
// `project_folder` through `env`, and writes nothing.
PreviewResult Preview(Env& env, const std::filesystem::path& project_folder);

// `path` as the findings name it: from the current folder, with "/" between
// its parts.
std::string DisplayPath(const std::filesystem::path& path);

// "PATH:LINE: what happens", as compilers print it, ended by LF.
std::string FormatFinding(const Finding& finding);

// The last line of the output.
std::string Summary(std::size_t findings, std::size_t notes);

}  // namespace cfgrenum::preview

#endif  // CFGRENUM_PREVIEW_PREVIEW_H_
