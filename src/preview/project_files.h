// The project's other source files: which they are, and their text.
#ifndef CFGRENUM_PREVIEW_PROJECT_FILES_H_
#define CFGRENUM_PREVIEW_PROJECT_FILES_H_

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/env.h"

namespace cfgrenum::preview {

// Whether a file of this name holds C or C++ source or headers, whatever the
// case of its extension.
bool IsSourceFileName(std::string_view file_name);

// The tool's error code for an error of a folder listing.
ErrorCode FromFolderError(const std::error_code& error);

// The source files under `folder`, as paths that start with `folder`, sorted:
// hidden files and folders (a name that starts with ".") are left out, and
// linked folders are not followed. On failure gives the error and sets
// *failed to the folder that could not be listed.
ErrorCode FindSourceFiles(const std::filesystem::path& folder,
                          std::vector<std::filesystem::path>& files, std::filesystem::path* failed);

// Reads the whole file at `path` through `env`, never writing.
ErrorCode ReadWholeFile(Env& env, const char* path, std::string& text);

}  // namespace cfgrenum::preview

#endif  // CFGRENUM_PREVIEW_PROJECT_FILES_H_
