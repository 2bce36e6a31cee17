/*
 * Makes a uniquely named folder under the system temp directory, writes and reads files in it and
 * lists its top-level entries. On destruction it deletes the folder with everything inside.
 */
#include "scratch_folder.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace cfgrenum {
namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace

ScratchFolder::ScratchFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "cfgrenum-test-XXXXXX").string();
  // mkdtemp fills in the XXXXXX in place, so pattern holds the created path afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  // Read-only entries left by a test must not keep the folder alive.
  std::error_code ignored;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored)) {
    // Links are skipped because chmod follows them and would change their targets outside the
    // folder.
    if (!entry.is_symlink()) chmod(entry.path().c_str(), 0700);
  }
  std::filesystem::remove_all(path_, ignored);
}

void ScratchFolder::Write(const std::string& name, const std::string& bytes) const {
  std::ofstream out(*this / name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Throws when the file cannot be opened or not all bytes are written.
  if (!out) throw std::runtime_error("cannot write " + name);
}

std::string ScratchFolder::Read(const std::string& name) const { return ReadFile(*this / name); }

std::map<std::string, std::string> ScratchFolder::Contents() const {
  std::map<std::string, std::string> contents;
  // Only direct entries are listed: a subfolder shows as <folder> and its contents are not read.
  // Links are tested first because the other checks follow them.
  for (const auto& entry : std::filesystem::directory_iterator(path_)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_symlink()) {
      contents[name] = "-> " + std::filesystem::read_symlink(entry.path()).string();
    } else if (entry.is_directory()) {
      contents[name] = "<folder>";
    } else if (entry.is_fifo()) {
      contents[name] = "<fifo>";  // reading it could wait for a writer forever
    } else if (entry.is_socket()) {
      contents[name] = "<socket>";
    } else if (entry.is_block_file() || entry.is_character_file()) {
      contents[name] = "<device>";
    } else {
      contents[name] = ReadFile(entry.path().string());
    }
  }
  return contents;
}

}  // namespace cfgrenum
