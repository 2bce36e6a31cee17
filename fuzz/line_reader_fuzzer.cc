// Arbitrary bytes through reads of arbitrary sizes: the line reader must cut
// the same lines as a plain split of the whole text, and the line writer must
// hand them on, with CR LF, in whole blocks.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "rewriter/line_reader.h"
#include "rewriter/line_writer.h"
#include "short_read_env.h"

namespace cfgrenum {
namespace {

// The line-cutting rules applied to the whole text at once.
std::vector<std::string> SplitWhole(std::string_view text) {
  text = text.substr(0, text.find('\x1A'));
  std::vector<std::string> lines;
  std::string line;
  bool open = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool crlf = text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
    if (text[i] == '\n' || crlf) {
      lines.push_back(line);
      line.clear();
      open = false;
      i += crlf;
    } else {
      if (text[i] != '\r') line += text[i];  // a lone CR is dropped; its line goes on
      open = true;
    }
  }
  if (open) lines.push_back(line);
  return lines;
}

}  // namespace
}  // namespace cfgrenum

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  using namespace cfgrenum;
  FuzzedDataProvider data(bytes, size);
  ShortReadEnv env(ConsumeReadSizes(data));
  const std::string text = data.ConsumeRemainingBytesAsString();

  FileHandle in;
  FileHandle out;
  env.OpenInAndOut(text, &in, &out);
  LineReader reader(env, in);
  LineWriter writer(env, out);
  std::vector<std::string> lines;
  std::string written;
  Line line;
  while (!reader.AtEnd()) {
    Check(!reader.AtEnd(), "the end-of-input test consumes nothing");
    Check(lines.size() < text.size(), "every line takes up at least one byte");
    reader.ReadLine(line);
    lines.push_back(line);
    writer.Write(line);
    writer.Write("\r\n");
    written += line + "\r\n";
  }
  writer.Close();

  Check(lines == SplitWhole(text), "the lines are those of the whole-text split");
  Check(env.files["out"] == written, "the writer hands on every byte in order");
  for (std::size_t asked : env.read_requests) {
    Check(asked <= LineReader::kReadSize, "no read asks for more than one buffer");
  }
  for (std::size_t i = 0; i < env.write_sizes.size(); ++i) {
    const bool last = i + 1 == env.write_sizes.size();
    Check(last ? env.write_sizes[i] > 0 && env.write_sizes[i] <= LineWriter::kBufferSize
               : env.write_sizes[i] == LineWriter::kBufferSize,
          "blocks of 128 bytes, then one with the rest");
  }
  return 0;
}
