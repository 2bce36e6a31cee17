/*
 * Turns what ReadConfigFile gives into findings. ConfigChecker walks the renumbered lines of
 * config_data.c and judges each by whether its marker stands in code before a run and after it,
 * then reports names split across #if branches, a cut end-of-text mark and lone CRs. Declarations
 * indexes by name which lines declare a name now and after a run, including names that a macro
 * pastes together with ##. ReferenceFindings lexes another file line by line and asks that index
 * what becomes of each identifier and each pasted name.
 */
#include "preview/findings.h"

#include <algorithm>
#include <utility>

#include "rewriter/markers.h"

namespace cfgrenum::preview {
namespace {

// A full marker is the shared start followed by one of two ends, and a text counts as marked when
// either full marker appears anywhere in it.
const std::string kHeaderMarker = std::string(kMarkerStart) + std::string(kHeaderMarkerEnd);
const std::string kItemMarker = std::string(kMarkerStart) + std::string(kItemMarkerEnd);

bool HoldsMarker(std::string_view text) {
  return text.find(kHeaderMarker) != text.npos || text.find(kItemMarker) != text.npos;
}

// Ends every revival message, so each one gives the same remedy.
constexpr char kRevivedAdvice[] = "; delete the line, or make it live code, before the run";

bool IsIdentifierByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

std::string Joined(const std::vector<std::string>& words, std::string_view separator) {
  std::string joined;
  for (const std::string& word : words) {
    if (!joined.empty()) joined += separator;
    joined += word;
  }
  return joined;
}

// The identifier of `text` that ends at `end` or goes on past it.
std::string IdentifierAround(std::string_view text, std::size_t end) {
  // Walks left from `end` and then right over letters, digits and underscores, giving an empty
  // string when neither side touches an identifier. For the text "int CFG_7 = 1;" with end 9,
  // begin walks back to 4 and the result is CFG_7.
  std::size_t begin = end;
  while (begin > 0 && IsIdentifierByte(text[begin - 1])) --begin;
  while (end < text.size() && IsIdentifierByte(text[end])) ++end;
  return std::string(text.substr(begin, end - begin));
}

// The name a line declares: its last identifier in front of the first "=",
// "[" or ";" of its code, when that holds a marker.
std::string DeclaredName(std::string_view text, const LexedLine& lexed) {
  // Stops at the first =, [ or ; token, so identifiers in an initializer never count. For "int a,
  // b = 1;" the candidate is b, the last identifier before =. A candidate without a full marker
  // gives an empty string.
  std::string_view name;
  for (const Token& token : lexed.tokens) {
    if (token.Is(text, "=") || token.Is(text, "[") || token.Is(text, ";")) break;
    if (token.kind == TokenKind::kIdentifier) name = token.Text(text);
  }
  return HoldsMarker(name) ? std::string(name) : std::string();
}

// The region that a line's markers stand in: code when any of them does.
Region MarkerRegion(const ConfigLine& line) {
  // Any occurrence in code or in a string makes the answer code at once. Otherwise the answer is
  // the region of the first occurrence found, where every header marker is scanned before any item
  // marker. A line with no occurrence at all counts as code.
  Region first = Region::kCode;
  bool found = false;
  for (const std::string& marker : {kHeaderMarker, kItemMarker}) {
    for (std::size_t at = line.old_text.find(marker); at != std::string::npos;
         at = line.old_text.find(marker, at + 1)) {
      const Region region = line.old_lexed.RegionAt(at);
      if (region == Region::kCode || region == Region::kString) return Region::kCode;
      if (!found) first = region;
      found = true;
    }
  }
  return first;
}

// A line in a dead branch is not code before a run, even when its markers stand in code.
bool CodeBefore(const ConfigLine& line) {
  return !line.old_lexed.Dead() && MarkerRegion(line) == Region::kCode;
}
bool CodeAfter(const ConfigLine& line) {
  // Only the region at offset 0 of the new line is checked, because a run writes the new head
  // there; a line that opens inside a comment leaves the declaration commented out.
  return !line.new_lexed.Dead() && line.new_lexed.RegionAt(0) == Region::kCode;
}

// The name a run gives the declaration on `line`.
std::string NewName(const ConfigLine& line) { return IdentifierAround(line.new_text, line.head); }

// The texts of the code tokens of `text` in front of `end`.
std::vector<std::string> WordsBefore(std::string_view text, const LexedLine& lexed,
                                     std::size_t end) {
  std::vector<std::string> words;
  for (const Token& token : lexed.tokens) {
    // A token that reaches past `end` stops the scan, so a token straddling `end` is left out,
    // together with every token after it.
    if (token.offset + token.size > end) break;
    words.emplace_back(token.Text(text));
  }
  return words;
}

// Strips only spaces and tabs; any other white space stays.
std::string Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return std::string(text);
}

// Collects the findings about config_data.c grouped by check, not by line: declaration findings in
// line order, then branch clashes, then the end mark, then lone CRs. Preview sorts them by line
// afterwards.
class ConfigChecker {
 public:
  ConfigChecker(const ConfigFile& file, const std::string& path) : file_(file), path_(path) {}

  std::vector<Finding> Run() {
    for (std::size_t i = 0; i < file_.lines.size(); ++i) {
      const ConfigLine& line = file_.lines[i];
      // Findings carry 1-based numbers: index i is line i + 1.
      if (line.renumbered) CheckDeclaration(i + 1, line);
    }
    CheckBranches();
    if (file_.end_mark_line != 0) {
      // bytes_cut counts the mark itself, so a count of 5 reads as the mark and the 4 bytes after
      // it.
      Add(file_.end_mark_line, false,
          "a 0x1A byte (the old end-of-file mark) stands here: a run cuts it and the " +
              std::to_string(file_.bytes_cut - 1) +
              " bytes after it away; delete the byte before the run");
    }
    for (std::size_t line : file_.lone_cr_lines) {
      Add(line, false,
          "a CR without LF stands here: a run drops it and joins the text on both sides into one "
          "line; convert the file's line ends to LF or CR LF before the run");
    }
    // Moving the findings out leaves the checker without them, so each checker hands its findings
    // over once.
    return std::move(findings_);
  }

 private:
  void Add(std::size_t line, bool note, std::string message) {
    findings_.push_back({path_, line, note, std::move(message)});
  }

  // The fate comes from two tests: code_before looks at where the old line's markers stand, and
  // code_after at the start of the new line. Only kUsesUpNumber is reported as a note, because
  // that declaration stays disabled and merely takes a number.
  void CheckDeclaration(std::size_t number, const ConfigLine& line) {
    const std::string new_name = NewName(line);
    switch (FateOf(CodeBefore(line), CodeAfter(line))) {
      case DeclarationFate::kStaysCode:
        CheckHead(number, line, new_name);
        break;
      case DeclarationFate::kRevived:
        Add(number, false, Revival(number, line, new_name));
        break;
      case DeclarationFate::kBuried:
        Add(number, false,
            "a run rebuilds this declaration as " + new_name +
                " inside a comment that its line used to close: it and the lines after it up to "
                "the next */ become commented out; move the declaration to a line of its own");
        break;
      case DeclarationFate::kUsesUpNumber:
        Add(number, true,
            std::string(line.old_lexed.Dead() ? "this declaration inside #if 0"
                                              : "this commented-out declaration") +
                " stays disabled but uses up a number (" + new_name + ")");
        break;
    }
  }

  std::string Revival(std::size_t number, const ConfigLine& line, const std::string& new_name) {
    const auto& regions = line.old_lexed.regions;
    // Each entry of regions pairs a start offset with a region, and the first entry is the region
    // the line opens in. A block comment there was opened on an earlier line.
    if (regions.front().second == Region::kBlockComment) {
      return "this declaration stands in a comment whose /* a run removes: it comes back as " +
             new_name + kRevivedAdvice;
    }
    const auto comment = std::find_if(regions.begin(), regions.end(), [](const auto& region) {
      return region.second == Region::kLineComment || region.second == Region::kBlockComment;
    });
    // A comment that starts at or after dropped survives the run. The marker stood in that
    // comment, yet the new head is written in front of it as code.
    if (comment == regions.end() || comment->first >= line.dropped) {
      return "this line's marker stands in a comment, yet a run puts the head of a declaration "
             "of " +
             new_name + " in front of the line" + kRevivedAdvice;
    }
    if (comment->second == Region::kBlockComment) {
      return "a run removes the /* that opens a comment here: the declaration comes back as " +
             new_name + LeftBehindCommentEnd(number) + kRevivedAdvice;
    }
    // Without a ; on the new line the declaration goes on to later lines, and those stay commented
    // out.
    const bool ends = std::any_of(line.new_lexed.tokens.begin(), line.new_lexed.tokens.end(),
                                  [&](const Token& t) { return t.Is(line.new_text, ";"); });
    return "a run removes the // in front of this commented-out declaration: it comes back as " +
           new_name +
           (ends ? "" : ", while the rest of it on the lines below stays commented out") +
           kRevivedAdvice;
  }

  // Where the "*/" that closed the comment opened on line `number` stands
  // after a run, in code.
  std::string LeftBehindCommentEnd(std::size_t number) const {
    for (std::size_t i = number - 1; i < file_.lines.size(); ++i) {
      if (file_.lines[i].new_lexed.stray_comment_end == std::string::npos) continue;
      if (i + 1 == number) return ", and the comment's */ is left behind on this line";
      return ", the lines up to line " + std::to_string(i + 1) +
             " become code, and the comment's */ is left behind there";
    }
    return "";
  }

  // Rules out the heads it cannot compare before comparing words: lines that are part of a macro,
  // lines with no anchor (dropped 0), and anchors inside a comment or string.
  void CheckHead(std::size_t number, const ConfigLine& line, const std::string& new_name) {
    const LexedLine& old_lexed = line.old_lexed;
    const std::string rebuilt = "a run rebuilds this head as " + new_name + ": ";
    if (old_lexed.macro_line != 0) {
      Add(number, false, InMacro(number, line, new_name));
      return;
    }
    if (line.dropped == 0) {
      Add(number, false,
          rebuilt +
              "the line holds no = or [ to rebuild it from, so a run puts the head in front "
              "of the whole line; fix the line before the run");
      return;
    }
    // The byte at dropped is the anchor that a run cuts at. When the lexer puts that byte in a
    // comment or string, the kept rest starts there and the real head is lost.
    if (line.dropped < line.old_text.size() && old_lexed.RegionAt(line.dropped) != Region::kCode) {
      Add(number, false,
          rebuilt + "its first " + line.old_text[line.dropped] +
              " stands inside a comment or string, and a run keeps the line only from there");
      return;
    }
    // The words up to the old name, and what stood between it and the anchor.
    std::vector<std::string> old_words = WordsBefore(line.old_text, old_lexed, line.dropped);
    std::string after_name;
    const std::string old_name = DeclaredName(line.old_text, old_lexed);
    // The search runs from the back, so it finds the name's last occurrence among the words.
    // Erasing from its base keeps the name as the last word and drops what followed it, so both
    // word lists end with the name, as CompareHeads expects.
    const auto name = std::find(old_words.rbegin(), old_words.rend(), old_name);
    if (!old_name.empty() && name != old_words.rend()) {
      old_words.erase(name.base(), old_words.end());
      // rfind from dropped finds the last start of the name at or before the anchor. Because the
      // name is the last identifier there, after_name can hold only non-identifier text between
      // the name and the anchor.
      const std::size_t name_end = line.old_text.rfind(old_name, line.dropped) + old_name.size();
      after_name =
          Trimmed(std::string_view(line.old_text).substr(name_end, line.dropped - name_end));
    }
    // The old words end at the anchor; the new words end at head, the bytes that the run wrote.
    const HeadChange change =
        CompareHeads(old_words, WordsBefore(line.new_text, line.new_lexed, line.head), after_name);
    const std::string message = DescribeHeadChange(change);
    // An empty message gives no finding; for example, a change that only adds __root.
    if (!message.empty()) Add(number, !HeadChangeBreaks(change), rebuilt + message);
  }

  // macro_line is the line of the #define that this line belongs to. When it is this very line,
  // the run's new head replaces the #define itself.
  std::string InMacro(std::size_t number, const ConfigLine& line, const std::string& new_name) {
    const LexedLine& lexed = line.old_lexed;
    std::string message = "this line is part of the macro " + lexed.macro_name;
    if (lexed.macro_line != number) message += " (line " + std::to_string(lexed.macro_line) + ")";
    message += ", and a run rebuilds it as a plain declaration of " + new_name;
    if (lexed.macro_line == number) message += ": the #define in front of it goes";
    const std::vector<std::string> words = WordsBefore(line.old_text, lexed, line.dropped);
    // A ## among the words before the anchor means the name is pasted from the macro's arguments,
    // while a run writes one fixed name.
    if (std::find(words.begin(), words.end(), "##") != words.end()) {
      message += "; the name pasted with ## becomes " + new_name +
                 " in every use of the macro, which then all declare that one name";
    }
    return message + "; keep such macros out of config_data.c";
  }

  // Names declared in two branches of one #if group that a run numbers apart.
  void CheckBranches() {
    // Groups the renumbered lines that are code before by the name they declare now. Lines that
    // declare no marked name are left out.
    std::map<std::string, std::vector<std::size_t>> lines_of;
    for (std::size_t i = 0; i < file_.lines.size(); ++i) {
      const ConfigLine& line = file_.lines[i];
      if (!line.renumbered || !CodeBefore(line)) continue;
      const std::string name = DeclaredName(line.old_text, line.old_lexed);
      if (!name.empty()) lines_of[name].push_back(i);
    }
    // Every ordered pair is checked, so a clash is reported on each of its two lines. A line
    // paired with itself is skipped, since its two new names match.
    for (const auto& [name, lines] : lines_of) {
      for (std::size_t a : lines) {
        for (std::size_t b : lines) {
          const std::size_t group =
              SplittingGroup(file_.lines[a].old_lexed.branches, file_.lines[b].old_lexed.branches);
          const std::string new_a = NewName(file_.lines[a]);
          const std::string new_b = NewName(file_.lines[b]);
          // A group of 0 means that no #if group separates the two lines. Pairs that a run still
          // names alike break nothing either.
          if (group == 0 || new_a == new_b) continue;
          Add(a + 1, false,
              name + " is declared here and on line " + std::to_string(b + 1) +
                  ", in another branch of the #if on line " + std::to_string(group) +
                  "; a run names them " + new_a + " and " + new_b +
                  ", so each name exists in one branch only; number both branches alike by hand "
                  "after the run");
        }
      }
    }
  }

  // Held by reference, so the checker must not outlive the file and path passed to it.
  const ConfigFile& file_;
  const std::string& path_;
  std::vector<Finding> findings_;
};

// Adds `finding` unless the same line already has it: a name used twice on
// a line is one place to fix.
void AddOnce(Finding finding, std::vector<Finding>& findings) {
  // Searches only the trailing findings with the same line. Duplicates are therefore caught only
  // while findings arrive in line order, as ReferenceFindings adds them.
  for (auto it = findings.rbegin(); it != findings.rend() && it->line == finding.line; ++it) {
    if (it->message == finding.message) return;
  }
  findings.push_back(std::move(finding));
}

// True when token i is followed by ##, that is, when it is not the last piece of a pasted name.
bool PastesOn(std::string_view line, const std::vector<Token>& tokens, std::size_t i) {
  return i + 1 < tokens.size() && tokens[i + 1].Is(line, "##");
}

// The pieces of the name pasted together with "##" from token `i` on, a
// piece that is one of the macro's parameters marked; leaves `i` on the
// last piece.
std::vector<PastedPiece> PastedPieces(std::string_view line, const LexedLine& lexed,
                                      std::size_t& i) {
  // Steps two tokens at a time, over each ## to the next piece. For "P ## x ## S" starting at P's
  // index i, it returns P, x and S and leaves i at i + 4. A piece is marked as a parameter only
  // when it equals one of lexed.macro_parameters.
  const std::vector<std::string>& parameters = lexed.macro_parameters;
  std::vector<PastedPiece> pieces;
  for (;; i += 2) {
    const std::string piece(lexed.tokens[i].Text(line));
    pieces.push_back(
        {piece, std::find(parameters.begin(), parameters.end(), piece) != parameters.end()});
    if (!PastesOn(line, lexed.tokens, i)) return pieces;
  }
}

// Adds a reference finding for `pieces`, pasted together at `line`.
void AddPastedReference(const std::vector<PastedPiece>& pieces, std::size_t line,
                        const std::string& path, const Declarations& declarations,
                        std::vector<Finding>& findings) {
  std::string pasted;
  bool literal_marker = false;
  for (const PastedPiece& piece : pieces) {
    pasted += (pasted.empty() ? "" : "##") + piece.text;
    literal_marker |= !piece.parameter && piece.text.find(kMarkerStart) != std::string::npos;
  }
  // Only a literal piece holding the marker start makes the name worth checking, since a parameter
  // piece stands for whatever a use passes.
  if (!literal_marker) return;
  std::vector<std::string> hits;
  for (const auto& [name, lines] : declarations.Old()) {
    // A hit is an old name that the pattern can produce and that a run removes or points
    // elsewhere.
    if (!PastedNameMatches(pieces, name)) continue;
    const std::string becomes = declarations.WhatBecomesOf(name);
    if (!becomes.empty()) hits.push_back(name + ": " + becomes);
  }
  if (hits.empty()) return;
  // At most three hits are listed: with 5 hits, three are shown and the list ends with "and 2
  // more".
  constexpr std::size_t kShown = 3;
  std::string listed;
  for (std::size_t i = 0; i < hits.size() && i < kShown; ++i) listed += (i ? "; " : "") + hits[i];
  if (hits.size() > kShown) listed += "; and " + std::to_string(hits.size() - kShown) + " more";
  AddOnce({path, line, false,
           "the name pasted here, " + pasted + ", stands for names that a run changes: " + listed +
               "; rename them here after the run"},
          findings);
}

}  // namespace

// Two booleans cover all four fates.
DeclarationFate FateOf(bool code_before, bool code_after) {
  if (code_before) return code_after ? DeclarationFate::kStaysCode : DeclarationFate::kBuried;
  return code_after ? DeclarationFate::kRevived : DeclarationFate::kUsesUpNumber;
}

// Drops the last word of each list, which is the name, and treats the words that are then last as
// the types when they differ. The remaining words are compared as sets, so order and repeats never
// count. Old "static const uint8_t N" against new "__root const uint8_t M" keeps the type, drops
// static and adds __root.
HeadChange CompareHeads(const std::vector<std::string>& old_words,
                        const std::vector<std::string>& new_words, std::string after_name) {
  HeadChange change;
  change.after_name = std::move(after_name);
  // Subtracting !empty() removes the last word only when there is one, so an empty list stays
  // empty.
  std::vector<std::string> old_rest(old_words.begin(), old_words.end() - !old_words.empty());
  std::vector<std::string> new_rest(new_words.begin(), new_words.end() - !new_words.empty());
  // When either side has no word left, no type change is recorded, even if the other side still
  // has one.
  if (!old_rest.empty() && !new_rest.empty() && old_rest.back() != new_rest.back()) {
    change.old_type = old_rest.back();
    change.new_type = new_rest.back();
    old_rest.pop_back();
    new_rest.pop_back();
  }
  for (const std::string& word : old_rest) {
    if (std::find(new_rest.begin(), new_rest.end(), word) == new_rest.end()) {
      change.dropped.push_back(word);
    }
  }
  for (const std::string& word : new_rest) {
    if (std::find(old_rest.begin(), old_rest.end(), word) == old_rest.end()) {
      change.added.push_back(word);
    }
  }
  return change;
}

// Builds the parts in a fixed order: type, dropped words, text after the name, const, then the
// other added words. Each part carries its own remedy.
std::string DescribeHeadChange(const HeadChange& change) {
  std::vector<std::string> parts;
  if (!change.old_type.empty()) {
    parts.push_back("the type " + change.old_type + " becomes " + change.new_type +
                    "; give the object a name without the marker, or fix the type after the run");
  }
  if (!change.dropped.empty()) {
    parts.push_back(Joined(change.dropped, " ") +
                    " in front of the type is dropped; put it back after the run, or give __root "
                    "its effect");
  }
  if (!change.after_name.empty()) {
    parts.push_back(change.after_name + " after the name is dropped");
  }
  const bool const_added =
      std::find(change.added.begin(), change.added.end(), "const") != change.added.end();
  if (const_added) {
    parts.push_back(
        "const is added: with IAR the object moves from the segment that the linker file places "
        "(..._I) to the constant one (..._C)");
  }
  // Adding "__root" alone only keeps the object from the linker's clean-up.
  std::vector<std::string> others;
  // __root is listed only when some other part is reported. On its own it yields an empty message,
  // which CheckHead does not report.
  for (const std::string& word : change.added) {
    if (word != "const" && (parts.empty() || word != "__root")) others.push_back(word);
  }
  if (!others.empty()) parts.push_back(Joined(others, " ") + " is added");
  return Joined(parts, "; ");
}

bool HeadChangeBreaks(const HeadChange& change) {
  // An empty change counts as not breaking, just like a change that adds only __root.
  const bool only_root = change.added.size() == 1 && change.added.front() == "__root";
  return !change.old_type.empty() || !change.dropped.empty() || !change.after_name.empty() ||
         !(change.added.empty() || only_root);
}

bool IsReference(const Token& token) {
  return token.kind == TokenKind::kIdentifier && !token.in_struct_body &&
         !token.after_member_access;
}

// Matches by backtracking. A literal piece must be the next prefix of the name. A parameter piece
// tries every length from zero to the rest of the name, so it also matches an empty run or one
// holding non-identifier bytes. With pieces P, x and S, the name PabS matches with x taking ab; no
// pieces left match only an empty rest.
bool PastedNameMatches(const std::vector<PastedPiece>& pieces, std::string_view name) {
  if (pieces.empty()) return name.empty();
  const PastedPiece& first = pieces.front();
  const std::vector<PastedPiece> rest(pieces.begin() + 1, pieces.end());
  if (!first.parameter) {
    return name.starts_with(first.text) && PastedNameMatches(rest, name.substr(first.text.size()));
  }
  for (std::size_t taken = 0; taken <= name.size(); ++taken) {
    if (PastedNameMatches(rest, name.substr(taken))) return true;
  }
  return false;
}

// A macro of config_data.c that declares a name pasted from its arguments.
struct Declarations::NameMaker {
  std::vector<PastedPiece> pieces;
  // The macro's parameters in order, so that a parameter piece maps to the argument at the same
  // index.
  std::vector<std::string> parameters;
  std::string new_name;  // what every use declares after a run
};

// Scans lines in file order, so a macro use counts only after the line that registered its
// NameMaker, and a later maker for the same macro name replaces the earlier one. Lines that are
// code before record their old name with the run's new name for that line. Lines that are code
// after record the new name's lines.
Declarations::Declarations(const ConfigFile& file, std::string config_path)
    : config_path_(std::move(config_path)) {
  std::map<std::string, NameMaker, std::less<>> makers;  // by the macro's name
  for (std::size_t i = 0; i < file.lines.size(); ++i) {
    const ConfigLine& line = file.lines[i];
    const LexedLine& lexed = line.old_lexed;
    if (!line.renumbered) {
      // Unmarked lines are searched for uses of known makers. Directives and dead lines are
      // skipped, so the body of a #define is never read as a use.
      if (!lexed.directive && !lexed.Dead()) AddMacroUses(line.old_text, i + 1, lexed, makers);
      continue;
    }
    const std::string new_name = NewName(line);
    if (CodeBefore(line)) {
      const std::string name = DeclaredName(line.old_text, lexed);
      if (!name.empty()) {
        old_lines_[name].push_back(i + 1);
        new_names_[i + 1] = new_name;
      }
      // Only lines that are part of a macro are searched for ##, and only in the head before
      // dropped. PastedPieces moves t to the last piece, so the scan goes on after the pasted
      // name.
      for (std::size_t t = 0; lexed.macro_line != 0 && t < lexed.tokens.size(); ++t) {
        if (lexed.tokens[t].offset >= line.dropped) break;
        if (!PastesOn(line.old_text, lexed.tokens, t)) continue;
        std::vector<PastedPiece> pieces = PastedPieces(line.old_text, lexed, t);
        std::string words;
        // Only the literal pieces are tested for a marker, since each use replaces the parameters
        // with its own arguments.
        for (const PastedPiece& piece : pieces) words += piece.parameter ? "" : piece.text;
        if (HoldsMarker(words)) {
          makers[lexed.macro_name] = {std::move(pieces), lexed.macro_parameters, new_name};
        }
      }
    }
    if (CodeAfter(line)) new_lines_[new_name].push_back(i + 1);
  }
}

// Each maker name followed by ( starts a use. The arguments are split at commas outside nested
// parentheses, and their tokens are joined without spaces. With pieces P, x and S and parameter x,
// the use F(ab, 3) gives the arguments ab and 3 and the name Pab S joined as PabS.
void Declarations::AddMacroUses(std::string_view line, std::size_t number, const LexedLine& lexed,
                                const std::map<std::string, NameMaker, std::less<>>& makers) {
  const std::vector<Token>& tokens = lexed.tokens;
  for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
    const auto maker = makers.find(tokens[i].Text(line));
    if (maker == makers.end() || !tokens[i + 1].Is(line, "(")) continue;
    // The arguments, each as its tokens joined, up to the ")" that closes the use.
    std::vector<std::string> arguments(1);
    // Parentheses inside an argument raise depth, so only a ) at depth 0 ends the use, and inner
    // commas stay part of the argument.
    int depth = 0;
    for (i += 2; i < tokens.size(); ++i) {
      const std::string_view text = tokens[i].Text(line);
      if (depth == 0 && text == ")") break;
      if (depth == 0 && text == ",") {
        arguments.emplace_back();
        continue;
      }
      depth += (text == "(") - (text == ")");
      arguments.back() += text;
    }
    std::string name;
    for (const PastedPiece& piece : maker->second.pieces) {
      const auto& parameters = maker->second.parameters;
      const auto parameter = std::find(parameters.begin(), parameters.end(), piece.text);
      const std::size_t index = parameter - parameters.begin();
      // A parameter with no argument at its index adds nothing; F() gives a single empty argument.
      name += !piece.parameter ? piece.text : index < arguments.size() ? arguments[index] : "";
    }
    old_lines_[name].push_back(number);
    // new_names_ is keyed by line, so with two uses on one line the later use's new name is the
    // one stored.
    new_names_[number] = maker->second.new_name;
  }
}

std::string Declarations::Place(std::size_t line) const {
  return config_path_ + ":" + std::to_string(line);
}

std::string Declarations::WhatBecomesOf(std::string_view name) const {
  const auto old_lines = old_lines_.find(name);
  if (old_lines == old_lines_.end()) return "";
  const auto new_lines = new_lines_.find(name);
  std::vector<std::string> becomes;
  for (std::size_t line : old_lines->second) {
    becomes.push_back(Place(line) + " becomes " + new_names_.at(line));
  }
  if (new_lines == new_lines_.end()) return "a run removes it (" + Joined(becomes, ", ") + ")";
  // Both lists are built in ascending line order, so equal lists mean exactly the same lines.
  if (new_lines->second == old_lines->second) return "";
  std::vector<std::string> places;
  for (std::size_t line : new_lines->second) places.push_back(Place(line));
  return "after a run it names " + Joined(places, ", ") + " instead (" + Joined(becomes, ", ") +
         ")";
}

std::vector<Finding> ConfigFindings(const ConfigFile& file, const std::string& config_path) {
  return ConfigChecker(file, config_path).Run();
}

std::vector<Finding> ReferenceFindings(std::string_view text, const std::string& path,
                                       const Declarations& declarations) {
  std::vector<Finding> findings;
  CLexer lexer;
  std::size_t number = 0;
  while (!text.empty()) {
    ++number;
    // Splits at LF and drops one trailing CR, so LF and CR LF files number their lines alike, and
    // a final LF adds no empty line. One lexer serves all the lines in order.
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    if (line.ends_with('\r')) line.remove_suffix(1);
    const LexedLine lexed = lexer.Lex(line);
    const std::vector<Token>& tokens = lexed.tokens;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
      // A token joined to a neighbour by ## is part of a pasted name and is never looked up on its
      // own.
      const bool pasted = PastesOn(line, tokens, i) || (i > 0 && tokens[i - 1].Is(line, "##"));
      if (!pasted) {
        if (!IsReference(tokens[i])) continue;
        const std::string becomes = declarations.WhatBecomesOf(tokens[i].Text(line));
        if (!becomes.empty()) {
          AddOnce({path, number, false,
                   std::string(tokens[i].Text(line)) + " is named here; " + becomes +
                       "; name the new declaration here after the run"},
                  findings);
        }
        continue;
      }
      if (i > 0 && tokens[i - 1].Is(line, "##")) continue;  // counted with the piece before
      // PastedPieces leaves i on the last piece, so the loop resumes after the pasted name.
      AddPastedReference(PastedPieces(line, lexed, i), number, path, declarations, findings);
    }
  }
  return findings;
}

}  // namespace cfgrenum::preview
