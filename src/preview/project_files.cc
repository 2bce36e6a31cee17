/*
 * Lists a project folder's C and C++ source files and reads a file whole through the tool's Env.
 * FindSourceFiles walks the folder tree, skipping hidden entries, keeps regular files (or links to
 * them) whose extension IsSourceFileName accepts, and returns them sorted. A listing failure
 * becomes the tool's error code through FromFolderError.
 */
#include "preview/project_files.h"

#include <algorithm>
#include <array>

namespace cfgrenum::preview {
namespace {

constexpr std::array<std::string_view, 12> kSourceExtensions = {
    ".c", ".h", ".cpp", ".cc", ".cxx", ".c++", ".hpp", ".hh", ".hxx", ".h++", ".inc", ".inl"};

bool IsHidden(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  return !name.empty() && name.front() == '.';
}

}  // namespace

bool IsSourceFileName(std::string_view file_name) {
  const std::size_t dot = file_name.rfind('.');
  // A name with no dot, or one that is all extension such as ".c", is not a source file.
  if (dot == std::string_view::npos || dot == 0) return false;
  std::string extension(file_name.substr(dot));
  // Only ASCII A to Z is lowered, so "Main.CPP" gives ".cpp" and matches.
  std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  });
  return std::find(kSourceExtensions.begin(), kSourceExtensions.end(), extension) !=
         kSourceExtensions.end();
}

ErrorCode FromFolderError(const std::error_code& error) {
  const std::error_condition condition = error.default_error_condition();
  if (condition == std::errc::no_such_file_or_directory) return kErrorFileNotFound;
  if (condition == std::errc::not_a_directory) return 3;
  if (condition == std::errc::too_many_files_open) return 4;
  if (condition == std::errc::permission_denied ||
      condition == std::errc::operation_not_permitted) {
    return kErrorAccessDenied;
  }
  return 31;  // any other failure
}

ErrorCode FindSourceFiles(const std::filesystem::path& folder,
                          std::vector<std::filesystem::path>& files,
                          std::filesystem::path* failed) {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::path last;  // the entry before the next step, which may be a folder that cannot be listed
  fs::recursive_directory_iterator entry(folder, error);
  // An error from construction or from any step ends the loop, and `last` then names the entry
  // reached before that step.
  for (; !error && entry != fs::recursive_directory_iterator(); entry.increment(error)) {
    last = entry->path();
    if (IsHidden(last)) {
      // A hidden folder is not entered, so nothing beneath it is listed.
      if (entry->is_directory(error)) entry.disable_recursion_pending();
      continue;
    }
    // A link is taken for the file it leads to, but a linked folder is not
    // entered; a link that leads nowhere is no source.
    std::error_code ignored;
    if (entry->is_regular_file(ignored) && IsSourceFileName(entry->path().filename().string())) {
      files.push_back(entry->path());
    }
  }
  // When the very first listing fails, `last` is still empty and the folder itself is reported.
  if (error) {
    *failed = last.empty() ? folder : last;
    return FromFolderError(error);
  }
  // Sorting makes the order independent of the order the directory listing gives.
  std::sort(files.begin(), files.end());
  return kNoError;
}

ErrorCode ReadWholeFile(Env& env, const char* path, std::string& text) {
  FileHandle file{};
  if (const ErrorCode error = env.OpenForReading(path, &file)) return error;
  char buffer[65536];
  std::size_t count = 0;
  ErrorCode error;
  // Reading stops at the first error, or when a read gives zero bytes.
  while ((error = env.Read(file, buffer, sizeof buffer, &count)) == kNoError && count > 0) {
    text.append(buffer, count);
  }
  const ErrorCode closed = env.Close(file);
  // A read error wins over a close error, but the file is closed either way.
  return error != kNoError ? error : closed;
}

}  // namespace cfgrenum::preview
