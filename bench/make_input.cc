// Writes a benchmark input:
//   cfgrenum_make_input lines|one-line BYTES FILE
//   cfgrenum_make_input project BYTES FOLDER   config_data.c of BYTES and 100 source files
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "config_text.h"

namespace {

// Binary mode lets CR LF line ends pass through unchanged. The && chain stops at the first step
// that fails, and perror names the path.
bool WriteFile(const std::string& path, const std::string& text) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  const bool written = file != nullptr &&
                       std::fwrite(text.data(), 1, text.size(), file) == text.size() &&
                       std::fclose(file) == 0;
  if (!written) std::perror(path.c_str());
  return written;
}

// One of a project's other files: it names declarations as loaders do, mirrors
// them as struct members, and mentions them in comments and strings.
std::string SourceFile(int index) {
  // Names are built from `index` with two strides: 9 for struct members and copy calls, 11 for
  // __CONFIG_EXTERN lines. For example, index 2 mentions cfghdr18 to cfghdr29 and cfghdr22 to
  // cfghdr29.
  std::string text = "#include \"cfg_items.h\"\n#include \"conf_loader.h\"\n\n";
  text += "/* Settings of part " + std::to_string(index) + ", as version 1 kept them. */\n";
  text += "typedef struct {\n";
  for (int i = 0; i < 12; ++i) text += "  CFG_HDR cfghdr" + std::to_string(index * 9 + i) + ";\n";
  text += "} OLD_PART_" + std::to_string(index) + ";\n\n";
  text += "#define PART_SETTING(n) (&cfghdr_##n)\n";
  for (int i = 0; i < 8; ++i) {
    const std::string name = "cfghdr" + std::to_string(index * 11 + i);
    text += "__CONFIG_EXTERN(" + std::to_string(i) + ", " + name + ");  // " + name + "\n";
  }
  text += "\nvoid migrate_" + std::to_string(index) + "(OLD_PART_" + std::to_string(index) +
          "* old) {\n";
  for (int i = 0; i < 12; ++i) {
    const std::string name = "cfghdr" + std::to_string(index * 9 + i);
    text += "  copy(&" + name + ", &old->" + name + ", \"" + name + "\");\n";
  }
  return text + "}\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s lines|one-line|project BYTES FILE|FOLDER\n", argv[0]);
    return 2;
  }
  // strtoull with no end check gives 0 for a BYTES argument that is not a number.
  const std::size_t size = std::strtoull(argv[2], nullptr, 10);
  // Project mode writes config_data.c and then part_0.c to part_99.c into an existing folder,
  // stopping at the first failed write. The exit status is 1 on failure and 2 on bad usage.
  if (std::strcmp(argv[1], "project") == 0) {
    const std::string folder = argv[3];
    bool written = WriteFile(folder + "/config_data.c", cfgrenum::ConfigText(size));
    for (int i = 0; i < 100 && written; ++i) {
      written = WriteFile(folder + "/part_" + std::to_string(i) + ".c", SourceFile(i));
    }
    return written ? 0 : 1;
  }
  // Any mode other than project or one-line, a misspelled one included, writes ConfigText.
  const std::string text = std::strcmp(argv[1], "one-line") == 0 ? cfgrenum::OneLineConfigText(size)
                                                                 : cfgrenum::ConfigText(size);
  return WriteFile(argv[3], text) ? 0 : 1;
}
