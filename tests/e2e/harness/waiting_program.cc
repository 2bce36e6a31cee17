/*
 * Finds helper programs that the build puts in the same folder as the tool.
 */
#include "waiting_program.h"

#include <filesystem>

namespace cfgrenum::e2e {

std::string ProgramBesideTheTool(const std::string& name) {
  return (std::filesystem::path(ToolPath()).parent_path() / name).string();
}

}  // namespace cfgrenum::e2e
