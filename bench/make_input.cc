// Writes a benchmark input: cfgrenum_make_input lines|one-line BYTES FILE
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "config_text.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s lines|one-line BYTES FILE\n", argv[0]);
    return 2;
  }
  const std::size_t size = std::strtoull(argv[2], nullptr, 10);
  const std::string text = std::strcmp(argv[1], "one-line") == 0 ? cfgrenum::OneLineConfigText(size)
                                                                 : cfgrenum::ConfigText(size);
  std::FILE* file = std::fopen(argv[3], "wb");
  const bool written = file != nullptr &&
                       std::fwrite(text.data(), 1, text.size(), file) == text.size() &&
                       std::fclose(file) == 0;
  if (!written) std::perror(argv[3]);
  return written ? 0 : 1;
}
