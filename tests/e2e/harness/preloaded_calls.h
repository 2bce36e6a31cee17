// The library that tests preload into the tool (pause_at_call.cc says what it
// can do): it holds the tool at a chosen call, or has a call answer as the
// system would in a situation that a test cannot otherwise make.
#ifndef CFGRENUM_TESTS_E2E_PRELOADED_CALLS_H_
#define CFGRENUM_TESTS_E2E_PRELOADED_CALLS_H_

#include <string>
#include <utility>
#include <vector>

namespace cfgrenum::e2e {

// A run's environment (RunOptions::environment): `others` and what preloads
// the library, with its `settings`.
inline std::vector<std::pair<std::string, std::string>> PreloadedCalls(
    std::vector<std::pair<std::string, std::string>> settings,
    std::vector<std::pair<std::string, std::string>> others = {}) {
  others.emplace_back("LD_PRELOAD", CFGRENUM_PAUSE_LIBRARY);
  others.insert(others.end(), settings.begin(), settings.end());
  return others;
}

}  // namespace cfgrenum::e2e

#endif  // CFGRENUM_TESTS_E2E_PRELOADED_CALLS_H_
