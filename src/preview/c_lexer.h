// A small C lexer, fed one line at a time, that tells what the preview needs:
// which bytes are code, comment or string, the code's tokens, the #if branch
// a line stands in, the macro it belongs to, and struct bodies.
#ifndef CFGRENUM_PREVIEW_C_LEXER_H_
#define CFGRENUM_PREVIEW_C_LEXER_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cfgrenum::preview {

enum class TokenKind { kIdentifier, kNumber, kString, kPunctuator };

// A token of code. It holds offsets, not a view, so that the line it came
// from may move.
struct Token {
  TokenKind kind;
  std::size_t offset;
  std::size_t size;
  bool in_struct_body = false;       // declares a member of a struct, union or class
  bool after_member_access = false;  // after ".", "->" or "A::", or the member of an offsetof

  std::string_view Text(std::string_view line) const { return line.substr(offset, size); }
  bool Is(std::string_view line, std::string_view text) const { return Text(line) == text; }
};

enum class Region { kCode, kString, kLineComment, kBlockComment };

// One step of the #if branches a line stands in: the group that the #if,
// #ifdef or #ifndef on line `group_line` opens, and which of its branches.
struct BranchStep {
  std::size_t group_line;
  int branch;
  bool dead;  // the branch of an "#if 0", or an "#elif 0"

  bool operator==(const BranchStep&) const = default;
};

struct LexedLine {
  std::vector<Token> tokens;
  // Where each region starts, in order; the first starts at 0.
  std::vector<std::pair<std::size_t, Region>> regions;
  std::vector<BranchStep> branches;  // outermost first
  bool directive = false;            // part of a preprocessor directive, continuations included
  std::size_t macro_line = 0;        // the line of the #define it belongs to; 0 for none
  std::string macro_name;
  std::vector<std::string> macro_parameters;
  std::size_t stray_comment_end = std::string_view::npos;  // a "*/" that stands in code

  Region RegionAt(std::size_t offset) const;
  bool Dead() const;
};

// The line of the #if whose different branches hold a line in branches `a`
// and one in branches `b`, which are then never compiled together; 0 when
// there is none.
std::size_t SplittingGroup(const std::vector<BranchStep>& a, const std::vector<BranchStep>& b);

class CLexer {
 public:
  // Lexes the next line of a text, without its line end; lines are numbered
  // from 1 in the order given.
  LexedLine Lex(std::string_view line);

 private:
  // Reads the tokens and regions of `line` into `lexed`.
  void Tokenize(std::string_view line, LexedLine& lexed);
  void FollowDirective(std::string_view line, LexedLine& lexed);
  void FollowBraces(std::string_view line, LexedLine& lexed);

  std::size_t line_number_ = 0;
  Region carried_ = Region::kCode;  // the region a line end leaves open
  char open_quote_ = 0;             // with a string carried over a "\" line end
  bool directive_goes_on_ = false;
  std::size_t macro_line_ = 0;
  std::string macro_name_;
  std::vector<std::string> macro_parameters_;
  std::vector<BranchStep> branches_;

  // What the braces hold at a point of the text: each open brace, true for
  // the body of a struct, union or class, whose names are members.
  struct Nesting {
    std::vector<bool> braces;
    bool member_body_next = false;  // "struct", "union" or "class" seen, and no "{" yet
    int inner = 0;                  // "(" and "[" open since the last "{", "}" or ";"
    int pointer_declarator = 0;     // "(" seen (1), then "*" (2): a function pointer's name comes
  };
  // Each open #if group's nesting at its #if, and at the end of its first
  // branch that is compiled: every branch starts from the nesting at the #if,
  // and the text after the #endif goes on from that branch's end, so that a
  // head written once per branch ("#ifdef A / struct { / #else / struct tag
  // {") opens one body only.
  struct GroupNesting {
    Nesting at_if;
    Nesting after_live_branch;
    bool live_branch_seen = false;
  };
  void EndBranch();
  Nesting nesting_;
  std::vector<GroupNesting> group_nesting_;
  // Marks `token` as a member when what comes before makes it one: ".",
  // "->" or "A::", or the comma of an offsetof.
  void FollowMemberDesignator(std::string_view line, Token& token);
  struct MemberDesignator {
    bool next_is_member = false;
    bool after_scope_name = false;  // a name, or a template's ">", that a "::" may follow
    bool in_offsetof = false;
    int offsetof_depth = 0;  // the parentheses open inside it
  };
  MemberDesignator member_designator_;
  bool after_enum_ = false;  // for "enum class", which holds no members
};

}  // namespace cfgrenum::preview

#endif  // CFGRENUM_PREVIEW_C_LEXER_H_
