// Made-up config_data.c text for the benchmarks: the same bytes on every run.
#ifndef CFGRENUM_BENCH_CONFIG_TEXT_H_
#define CFGRENUM_BENCH_CONFIG_TEXT_H_

#include <cstddef>
#include <string>

namespace cfgrenum {

// Whole CR LF lines of a typical configuration source, at least `size` bytes:
// includes, comments, header declarations with their values, item lists of 2
// to 16 entries, and strings with bytes above 0x7F (Windows-1251 and -1252).
std::string ConfigText(std::size_t size);

// One header declaration of `size` bytes with no line end: a string value
// that holds neither line end nor marker fills it out.
std::string OneLineConfigText(std::size_t size);

}  // namespace cfgrenum

#endif  // CFGRENUM_BENCH_CONFIG_TEXT_H_
