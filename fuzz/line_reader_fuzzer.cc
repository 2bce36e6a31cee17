// Arbitrary bytes through reads of arbitrary sizes: the line reader must cut
// the same lines as a plain split of the whole text, and the line writer must
// hand them on, with CR LF, in whole blocks.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz_check.h"
#include "memory_env.h"
#include "rewriter/line_reader.h"
#include "rewriter/line_writer.h"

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

// Each read gives at most the next of `sizes` bytes, round and round.
class ShortReadEnv : public MemoryEnv {
 public:
  explicit ShortReadEnv(std::vector<std::size_t> sizes) : sizes_(std::move(sizes)) {}

  ErrorCode Read(FileHandle file, char* buffer, std::size_t capacity, std::size_t* count) override {
    longest_read = sizes_[reads_++ % sizes_.size()];
    return MemoryEnv::Read(file, buffer, capacity, count);
  }

 private:
  std::vector<std::size_t> sizes_;
  std::size_t reads_ = 0;
};

}  // namespace
}  // namespace cfgrenum

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  using namespace cfgrenum;
  FuzzedDataProvider data(bytes, size);
  // Seeds end with the read sizes, one byte each, and then their number.
  std::vector<std::size_t> sizes(data.ConsumeIntegralInRange<std::size_t>(1, 8));
  for (std::size_t& read_size : sizes) {
    read_size = data.ConsumeIntegralInRange<std::size_t>(1, 2 * LineReader::kBufferSize);
  }
  const std::string text = data.ConsumeRemainingBytesAsString();

  ShortReadEnv env(std::move(sizes));
  env.files["in"] = text;
  FileHandle in;
  FileHandle out;
  env.OpenForReading("in", &in);
  env.CreateForWriting("out", &out);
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
    Check(asked <= LineReader::kBufferSize, "no read asks for more than one buffer");
  }
  for (std::size_t i = 0; i < env.write_sizes.size(); ++i) {
    const bool last = i + 1 == env.write_sizes.size();
    Check(last ? env.write_sizes[i] > 0 && env.write_sizes[i] <= LineWriter::kBufferSize
               : env.write_sizes[i] == LineWriter::kBufferSize,
          "blocks of 128 bytes, then one with the rest");
  }
  return 0;
}
