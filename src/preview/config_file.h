// config_data.c as the tool reads it and as a run would write it, line by
// line, from the tool's own reader and renumbering.
#ifndef CFGRENUM_PREVIEW_CONFIG_FILE_H_
#define CFGRENUM_PREVIEW_CONFIG_FILE_H_

#include <cstddef>
#include <string>
#include <vector>

#include "platform/env.h"
#include "preview/c_lexer.h"

namespace cfgrenum::preview {

// One line of the tool's text: the k-th line of the file ended by LF is line
// k. A line without a marker keeps its text.
struct ConfigLine {
  std::string old_text;     // as the tool reads it, without its line end
  std::string new_text;     // as a run writes it, without its line end
  std::size_t dropped = 0;  // the bytes of old_text that a run replaces
  std::size_t head = 0;     // the bytes of new_text that a run makes anew
  bool renumbered = false;  // holds a marker
  LexedLine old_lexed;      // old_text in the old file
  LexedLine new_lexed;      // new_text in the file that a run writes
};

struct ConfigFile {
  std::vector<ConfigLine> lines;
  // The line on which the first end-of-text mark (0x1A) stands, 0 for none,
  // and how many bytes from it to the end of the file the tool never reads.
  std::size_t end_mark_line = 0;
  std::size_t bytes_cut = 0;
  // The lines that hold a CR not followed by LF, before the end-of-text mark.
  std::vector<std::size_t> lone_cr_lines;
};

// Reads `path` once through `env`, never writing; on failure gives the error
// and `file` holds what was read before it.
ErrorCode ReadConfigFile(Env& env, const char* path, ConfigFile& file);

}  // namespace cfgrenum::preview

#endif  // CFGRENUM_PREVIEW_CONFIG_FILE_H_
