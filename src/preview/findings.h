// What a run of cfgrenum would break in a project: the rules, as plain
// functions of what the files show, and the findings they make.
#ifndef CFGRENUM_PREVIEW_FINDINGS_H_
#define CFGRENUM_PREVIEW_FINDINGS_H_

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "preview/c_lexer.h"
#include "preview/config_file.h"

namespace cfgrenum::preview {

struct Finding {
  std::string path;
  std::size_t line;
  bool note;  // uses up a number or changes nothing that matters: the run breaks nothing here
  std::string message;
};

// What becomes of a declaration that a run renumbers.
enum class DeclarationFate {
  kStaysCode,     // code before and after
  kRevived,       // commented out or disabled before, code after
  kBuried,        // code before, inside a comment after
  kUsesUpNumber,  // commented out or disabled before and after
};
DeclarationFate FateOf(bool code_before, bool code_after);

// How the words in front of a declaration's "=" or "[" change, its name left
// out: the last word in front of the name is its type.
struct HeadChange {
  std::string old_type;  // empty when the type stays
  std::string new_type;
  std::vector<std::string> dropped;  // words a run drops
  std::vector<std::string> added;    // words a run adds
  std::string after_name;            // what stood between the name and "=" or "[", dropped too
};
// `old_words` and `new_words` end with the declared name.
HeadChange CompareHeads(const std::vector<std::string>& old_words,
                        const std::vector<std::string>& new_words, std::string after_name);
// What a user reads about `change`; empty when it changes nothing.
std::string DescribeHeadChange(const HeadChange& change);
// True when `change` changes more than adding "__root", which only keeps the
// object from the linker's clean-up.
bool HeadChangeBreaks(const HeadChange& change);

// Whether an identifier names a global: members of a struct, union or class
// and accesses to members do not.
bool IsReference(const Token& token);

// A name pasted together with "##": each piece is a word, or a macro's
// parameter, which stands for any run of identifier bytes.
struct PastedPiece {
  std::string text;
  bool parameter;
};
bool PastedNameMatches(const std::vector<PastedPiece>& pieces, std::string_view name);

// The declarations of config_data.c, before a run and after it, by name.
class Declarations {
 public:
  Declarations(const ConfigFile& file, std::string config_path);

  // What becomes of `name`, as the end of a finding's message; empty when a
  // run leaves it naming the declaration it names now.
  std::string WhatBecomesOf(std::string_view name) const;

  // The names declared now, in order.
  const std::map<std::string, std::vector<std::size_t>, std::less<>>& Old() const {
    return old_lines_;
  }

 private:
  std::string Place(std::size_t line) const;

  // Adds the names that the uses of macros on `line` declare, pasted
  // together by a macro defined before it.
  struct NameMaker;
  void AddMacroUses(std::string_view line, std::size_t number, const LexedLine& lexed,
                    const std::map<std::string, NameMaker, std::less<>>& makers);

  std::string config_path_;
  std::map<std::string, std::vector<std::size_t>, std::less<>> old_lines_;  // name: its lines
  std::map<std::string, std::vector<std::size_t>, std::less<>> new_lines_;
  std::map<std::size_t, std::string> new_names_;  // line: the name a run declares there
};

// The findings in config_data.c itself: declarations revived or buried, one
// name in two branches, heads that change beyond white space, bytes cut and
// lines joined, and declarations that only use up a number.
std::vector<Finding> ConfigFindings(const ConfigFile& file, const std::string& config_path);

// The findings in one of the project's other files, `text`: every reference
// to a name that a run removes or points elsewhere.
std::vector<Finding> ReferenceFindings(std::string_view text, const std::string& path,
                                       const Declarations& declarations);

}  // namespace cfgrenum::preview

#endif  // CFGRENUM_PREVIEW_FINDINGS_H_
