/*
 * Lexes a C text one line at a time, carrying across line ends the open comment or string, a
 * directive's continuation, the stack of #if branches, the #define being read and the brace
 * nesting, so one CLexer must be fed every line of one text in order. Lex tokenizes first, then
 * hands a directive line to FollowDirective and any other line to FollowBraces, so braces inside
 * directives never change the nesting. Both mark member names through FollowMemberDesignator, and
 * each #if group's saved nesting is restored at its #else and #endif.
 */
#include "preview/c_lexer.h"

#include <algorithm>

namespace cfgrenum::preview {
namespace {

// Only ASCII letters, digits and '_' form names; any other byte, such as one of a multibyte
// character, becomes a one-byte punctuator.
bool IsIdentifierStart(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsIdentifierByte(char c) { return IsIdentifierStart(c) || IsDigit(c); }
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v'; }

// A "\" as the line's last byte joins the next line to it.
bool GoesOn(std::string_view line) { return !line.empty() && line.back() == '\\'; }

// The offset just past the quote that ends a literal opened before `from`,
// or npos when the line ends first.
std::size_t LiteralEnd(std::string_view line, std::size_t from, char quote) {
  for (std::size_t at = from; at < line.size(); ++at) {
    // A backslash skips the byte after it, so an escaped quote never ends the literal: for the
    // line "a\"b" from 1, offset 3 is skipped and 6 is returned. A backslash as the last byte
    // steps past the end and gives npos.
    if (line[at] == '\\') {
      ++at;
    } else if (line[at] == quote) {
      return at + 1;
    }
  }
  return std::string_view::npos;
}

}  // namespace

Region LexedLine::RegionAt(std::size_t offset) const {
  auto after =
      std::upper_bound(regions.begin(), regions.end(), offset,
                       [](std::size_t at, const auto& region) { return at < region.first; });
  return std::prev(after)->second;
}

bool LexedLine::Dead() const {
  return std::any_of(branches.begin(), branches.end(), [](const BranchStep& s) { return s.dead; });
}

std::size_t SplittingGroup(const std::vector<BranchStep>& a, const std::vector<BranchStep>& b) {
  // Walks both stacks from the outermost step: a different group line at one depth means separate
  // groups and gives 0. For [{10,0},{20,1}] and [{10,0},{20,0}] the result is 20; when one stack
  // is a prefix of the other it is 0, which no line has since lines count from 1.
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (a[i].group_line != b[i].group_line) return 0;
    if (a[i].branch != b[i].branch) return a[i].group_line;
  }
  return 0;
}

LexedLine CLexer::Lex(std::string_view line) {
  ++line_number_;
  LexedLine lexed;
  // Copied before FollowDirective changes the stack, so an #if line carries the branches outside
  // its group, and an #else or #endif line those of the branch it ends.
  lexed.branches = branches_;
  const bool continued = directive_goes_on_;
  Tokenize(line, lexed);
  // A "#" opens a directive only as the first token of a line that did not start inside a carried
  // comment or string; a continuation line is one whatever it holds.
  lexed.directive = continued || (!lexed.tokens.empty() && lexed.tokens.front().Is(line, "#") &&
                                  lexed.regions.front().second == Region::kCode);
  if (lexed.directive) {
    FollowDirective(line, lexed);
  } else {
    FollowBraces(line, lexed);
  }
  return lexed;
}

void CLexer::Tokenize(std::string_view line, LexedLine& lexed) {
  std::size_t at = 0;
  // The first region is the one the previous line left open; carried_ is set again only where this
  // line leaves something open.
  lexed.regions.emplace_back(0, carried_);
  const Region carried = carried_;
  carried_ = Region::kCode;
  if (carried == Region::kLineComment) {
    if (GoesOn(line)) carried_ = Region::kLineComment;
    return;
  }
  if (carried == Region::kBlockComment || carried == Region::kString) {
    const std::size_t end =
        carried == Region::kBlockComment ? line.find("*/") : LiteralEnd(line, 0, open_quote_);
    if (end == std::string_view::npos) {
      // A block comment stays open over any line end, a string only over a "\"; the carried part
      // of a string adds no token.
      if (carried == Region::kBlockComment || GoesOn(line)) carried_ = carried;
      return;
    }
    at = carried == Region::kBlockComment ? end + 2 : end;
    lexed.regions.emplace_back(at, Region::kCode);
  }
  while (at < line.size()) {
    const char c = line[at];
    const std::string_view rest = line.substr(at);
    if (IsBlank(c)) {
      ++at;
    } else if (rest.starts_with("//")) {
      lexed.regions.emplace_back(at, Region::kLineComment);
      if (GoesOn(line)) carried_ = Region::kLineComment;
      return;
    } else if (rest.starts_with("/*")) {
      lexed.regions.emplace_back(at, Region::kBlockComment);
      const std::size_t end = line.find("*/", at + 2);
      if (end == std::string_view::npos) {
        carried_ = Region::kBlockComment;
        return;
      }
      at = end + 2;
      lexed.regions.emplace_back(at, Region::kCode);
    } else if (c == '"' || c == '\'') {
      lexed.regions.emplace_back(at, Region::kString);
      const std::size_t end = LiteralEnd(line, at + 1, c);
      if (end == std::string_view::npos) {
        lexed.tokens.push_back({TokenKind::kString, at, line.size() - at});
        if (GoesOn(line)) {
          carried_ = Region::kString;
          open_quote_ = c;
        }
        return;
      }
      lexed.tokens.push_back({TokenKind::kString, at, end - at});
      at = end;
      lexed.regions.emplace_back(at, Region::kCode);
    } else if (IsIdentifierStart(c) || IsDigit(c) ||
               (c == '.' && rest.size() > 1 && IsDigit(rest[1]))) {
      std::size_t end = at + 1;
      while (end < line.size() &&
             (IsIdentifierByte(line[end]) || (!IsIdentifierStart(c) && line[end] == '.'))) {
        ++end;
      }
      lexed.tokens.push_back(
          {IsIdentifierStart(c) ? TokenKind::kIdentifier : TokenKind::kNumber, at, end - at});
      at = end;
    } else {
      std::size_t size = 1;
      if (rest.starts_with("##") || rest.starts_with("->") || rest.starts_with("::")) size = 2;
      if (rest.starts_with("*/")) {
        size = 2;
        if (lexed.stray_comment_end == std::string_view::npos) lexed.stray_comment_end = at;
      }
      lexed.tokens.push_back({TokenKind::kPunctuator, at, size});
      at += size;
    }
  }
}

void CLexer::FollowDirective(std::string_view line, LexedLine& lexed) {
  const std::vector<Token>& tokens = lexed.tokens;
  // Only a directive's first line resets the macro and reads the name; continuation lines keep the
  // #define's line, name and parameters.
  if (!directive_goes_on_) {
    macro_line_ = 0;
    macro_name_.clear();
    macro_parameters_.clear();
    const std::string_view name = tokens.size() > 1 ? tokens[1].Text(line) : "";
    // Blanks give no token, so "# if" is read too. A dead branch needs exactly these three tokens:
    // "#if (0)" is taken as live, while a comment after the 0 is no token and does not hinder it.
    const bool if_zero =
        tokens.size() == 3 && tokens[2].Is(line, "0") && (name == "if" || name == "elif");
    if (name == "if" || name == "ifdef" || name == "ifndef") {
      branches_.push_back({line_number_, 0, if_zero});
      group_nesting_.push_back({nesting_, {}, false});
    } else if ((name == "elif" || name == "else") && !branches_.empty()) {
      EndBranch();
      nesting_ = group_nesting_.back().at_if;
      ++branches_.back().branch;
      branches_.back().dead = if_zero;
    } else if (name == "endif" && !branches_.empty()) {
      EndBranch();
      const GroupNesting& group = group_nesting_.back();
      // With no compiled branch, as in #if 0 ... #endif, the text goes on from the nesting at the
      // #if, so braces in dead code count for nothing.
      nesting_ = group.live_branch_seen ? group.after_live_branch : group.at_if;
      group_nesting_.pop_back();
      branches_.pop_back();
    } else if (name == "define" && tokens.size() > 2) {
      macro_line_ = line_number_;
      macro_name_ = tokens[2].Text(line);
      const std::size_t name_end = tokens[2].offset + tokens[2].size;
      // Parameters are read only when "(" touches the name: "#define F(x)" has x, "#define F (x)"
      // has none.
      if (tokens.size() > 3 && tokens[3].offset == name_end && tokens[3].Is(line, "(")) {
        for (std::size_t i = 4; i < tokens.size() && !tokens[i].Is(line, ")"); ++i) {
          if (tokens[i].kind == TokenKind::kIdentifier) {
            macro_parameters_.emplace_back(tokens[i].Text(line));
          }
        }
      }
    }
  }
  lexed.macro_line = macro_line_;
  lexed.macro_name = macro_name_;
  lexed.macro_parameters = macro_parameters_;
  // Member tracking restarts before and after each directive line, so no "." or offsetof state
  // passes between a directive and the code around it.
  member_designator_ = {};
  for (Token& token : lexed.tokens) FollowMemberDesignator(line, token);
  member_designator_ = {};
  directive_goes_on_ = GoesOn(line);
}

void CLexer::EndBranch() {
  // Only the first branch that is not dead sets the nesting the #endif restores. group_nesting_
  // grows and shrinks with branches_, which the callers check first.
  GroupNesting& group = group_nesting_.back();
  if (!group.live_branch_seen && !branches_.back().dead) {
    group.after_live_branch = nesting_;
    group.live_branch_seen = true;
  }
}

void CLexer::FollowMemberDesignator(std::string_view line, Token& token) {
  MemberDesignator& state = member_designator_;
  const std::string_view text = token.Text(line);
  token.after_member_access = state.next_is_member;
  // In C++, "A::name" names a member of a class or namespace; "::name"
  // names the global.
  state.next_is_member = text == "." || text == "->" || (text == "::" && state.after_scope_name);
  state.after_scope_name = token.kind == TokenKind::kIdentifier || text == ">";
  // offsetof(TYPE, MEMBER): the name after the comma is a member.
  if (text == "offsetof") {
    state.offsetof_depth = 0;
    state.in_offsetof = true;
  } else if (state.in_offsetof && text == "(") {
    ++state.offsetof_depth;
  } else if (state.in_offsetof && text == ")") {
    // Only the comma at depth 1 marks a member: in offsetof(struct s, f), f is one, while a comma
    // in a nested call is not; the ")" that brings the depth to 0 ends the offsetof.
    state.in_offsetof = --state.offsetof_depth > 0;
  } else if (state.in_offsetof && text == "," && state.offsetof_depth == 1) {
    state.next_is_member = true;
  }
}

void CLexer::FollowBraces(std::string_view line, LexedLine& lexed) {
  std::vector<bool>& braces = nesting_.braces;
  for (Token& token : lexed.tokens) {
    // In a body, a name in parentheses or brackets, such as an array's size,
    // is no member, but a function pointer's "(*name)" is.
    token.in_struct_body = !braces.empty() && braces.back() &&
                           (nesting_.inner == 0 || nesting_.pointer_declarator == 2);
    FollowMemberDesignator(line, token);
    const std::string_view text = token.Text(line);
    const bool qualifier = text == "const" || text == "volatile";
    if (text == "(") {
      nesting_.pointer_declarator = 1;
    } else if (text == "*" && nesting_.pointer_declarator > 0) {
      nesting_.pointer_declarator = 2;
    } else if (!(qualifier && nesting_.pointer_declarator == 2)) {
      nesting_.pointer_declarator = 0;
    }
    if (text == "(" || text == "[") ++nesting_.inner;
    if ((text == ")" || text == "]") && nesting_.inner > 0) --nesting_.inner;
    if (text == "{" || text == "}" || text == ";") nesting_.inner = 0;
    // Only the braces right after a struct, union or class head hold
    // members: a function's body, an initializer or an enum's list, even
    // inside such a body, holds none.
    if (text == "struct" || text == "union" || (text == "class" && !after_enum_)) {
      nesting_.member_body_next = true;
    } else if (text == "{") {
      braces.push_back(nesting_.member_body_next);
      nesting_.member_body_next = false;
    } else if (text == "}" || text == ";" || text == "(" || text == ")" || text == "=") {
      if (text == "}" && !braces.empty()) braces.pop_back();
      nesting_.member_body_next = false;
    }
    after_enum_ = text == "enum";
  }
}

}  // namespace cfgrenum::preview
