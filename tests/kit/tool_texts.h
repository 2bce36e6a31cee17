// Names and texts that the tests expect of the tool, written out here once
// rather than taken from the code under test.
#ifndef CFGRENUM_TESTS_TOOL_TEXTS_H_
#define CFGRENUM_TESTS_TOOL_TEXTS_H_

#include <string>

namespace cfgrenum {

// The file that a run rewrites, and the working file it writes first.
inline const std::string kInput = "config_data.c";
inline const std::string kWorking = "ecd_temp";

// What a renumbered header or item declaration starts with, before its number.
inline const std::string kHeader = "__root const CFG_HDR cfghdr";
inline const std::string kItem = "__root const CFG_CBOX_ITEM cfgcbox";

}  // namespace cfgrenum

#endif  // CFGRENUM_TESTS_TOOL_TEXTS_H_
