#pragma once
// The page parsers' patterns are nearly all of one shape: literal texts joined by lazy
// gaps, "gif' id=(.*?) onclick='.*?'><a href='(.*?)' ...". Such a pattern is matched
// here directly on the GBK bytes, with what the regular-expression engine would find
// over the UTF-16 form of the same text: the same matches, the same groups. A page of
// megabytes then needs neither the conversion to UTF-16 and back nor the engine.
//
// A lazy gap stops at the first place where the rest of the pattern can follow, and a
// gap never crosses a line break; so each literal is simply its first occurrence after
// the previous one on the same line, and when one is missing no later start on that
// line can match either. Every byte is looked at a bounded number of times, whatever
// the page holds.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

class LiteralChain {
 public:
  // The chain for a pattern (in UTF-16, after the quote token) made only of literal
  // characters, ".*?" and "(.*?)", starting and ending with a literal; nullopt for any
  // other pattern, and for every pattern when the code-page converter does not work the
  // way this matching relies on (then the engine runs instead).
  static std::optional<LiteralChain> compile(std::u16string_view pattern, bool case_sensitive);

  std::size_t group_count() const { return group_count_; }

  // Appends the match and group byte offsets of every match in subject (the first one
  // only unless global), 2 * (group_count() + 1) values per match: start and end of the
  // match, then of each group.
  void find_all(std::string_view subject, bool global, std::vector<std::size_t>& offsets) const;

 private:
  struct Literal {
    std::string bytes;
    std::string folded;      // ASCII letters in lower case when case is ignored
    std::string mask;        // 0x20 on such letters: (byte | mask) == folded
    std::vector<bool> fold;  // which bytes are such letters
    std::size_t anchor = 0;  // a byte that is not such a letter, searched for first; npos: none
  };

  std::vector<Literal> literals_;
  std::vector<char> captured_;  // per gap (between literal k and k + 1)
  std::size_t group_count_ = 0;
};

// What converting GBK text to UTF-16 and back gives: the same bytes, except that bytes
// which form no character (and the few characters without a way back) change.
std::string round_trip_gbk(std::string_view gbk);
// How many bytes at the start of gbk come back unchanged that way (ending where a
// character starts).
std::size_t unchanged_prefix(std::string_view gbk);

}  // namespace corvane
