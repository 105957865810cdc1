#pragma once
// Regular expressions over the service's GBK pages, in the JavaScript-style dialect the
// page parsers are written in: groups numbered by their opening parenthesis, "*?" lazy,
// "." never crossing a line break, matches found left to right without overlapping.
//
// A pattern of literal texts joined by lazy gaps (what the page parsers mostly use) is
// matched on the GBK bytes themselves (LiteralChain), with the same results. Any other
// pattern runs in the system's engine (regex_engine.h: PCRE2 on POSIX, the
// "VBScript.RegExp" object on Windows) over the subject converted to UTF-16 once per
// create. Either way the matcher keeps only the group offsets of every match and
// converts a match or a group back to GBK when it is asked for.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace corvane {

class LiteralChain;

class RegexMatcher {
 public:
  RegexMatcher();
  ~RegexMatcher();
  RegexMatcher(const RegexMatcher&) = delete;
  RegexMatcher& operator=(const RegexMatcher&) = delete;

  // Compiles pattern and collects its matches in subject, replacing whatever an earlier
  // create left behind. Defaults: case of letters ignored, "^" and "$" also match at
  // line breaks, every match collected (global false keeps the first match only). With
  // quote_token every "#引号" in the pattern stands for a double quote.
  // Returns false when there is no match collection: the pattern is invalid, or the
  // engine gave up on the subject (its match or memory limit); count() is then 0.
  // A subject without matches still returns true.
  bool create(std::string_view pattern, std::string_view subject, bool case_sensitive = false,
              bool multiline = true, bool global = true, bool quote_token = false);
  // The same for a subject the caller gives away (a page of megabytes need not be
  // copied). Only a std::string rvalue takes this form; anything else is copied.
  template <class Subject, std::enable_if_t<std::is_same_v<Subject, std::string>, int> = 0>
  bool create(std::string_view pattern, Subject&& subject, bool case_sensitive = false,
              bool multiline = true, bool global = true, bool quote_token = false) {
    return create_owned(pattern, std::move(subject), case_sensitive, multiline, global, quote_token);
  }
  // The same without a copy of the subject: the matcher may read the caller's text
  // until the next create or clear, so it must stay alive and unchanged until then.
  bool create_borrowed(std::string_view pattern, std::string_view subject,
                       bool case_sensitive = false, bool multiline = true, bool global = true,
                       bool quote_token = false);

  // Forgets the pattern's matches and the subject (a borrowed one included).
  void clear();

  // The pattern of the last create (after the quote token was resolved), invalid or
  // not; "" before the first create.
  std::string pattern() const;

  // The subject with the match collection's matches (all of them, or the first one
  // when create was not global) replaced. The replacement understands $$, $&, $`, $'
  // and $1..$99; a "$" that starts none of these, or names a group the pattern does not
  // have, stays as it is. "" when there is no match collection.
  std::string replace(std::string_view replacement) const;

  // Number of matches; 0 when there is no match collection.
  int count() const;

  // The text of match n (1-based); "" when there is no such match. When position is
  // given it receives the 0-based byte offset of the text in the GBK subject, or -1
  // when there is no such match.
  std::string match_value(int n, long* position = nullptr) const;

  // Group g (1-based) of match n (1-based); "" when there is no such match or group, or
  // when the group took no part in the match (position -1 then).
  std::string submatch(int n, int g, long* position = nullptr) const;

  // Group g of match n as the subject's own bytes, when submatch would give exactly
  // those (the literal chain matched and no character in them changes on the way
  // through UTF-16); nullopt otherwise. Valid as long as the subject.
  std::optional<std::string_view> submatch_bytes(int n, int g) const;
  // The same for the whole of match n.
  std::optional<std::string_view> match_bytes(int n) const;

  // Number of groups of the first match; 0 when there is no match.
  int submatch_count() const;

 private:
  struct Engine;

  std::string text_of(std::size_t match, std::size_t group, long* position) const;
  std::optional<std::string_view> bytes_of(std::size_t match, std::size_t group) const;
  bool create_owned(std::string_view pattern, std::string subject, bool case_sensitive,
                    bool multiline, bool global, bool quote_token);
  // Forgets the last collection and takes the pattern and flags; the literal chain for
  // the pattern, or nullptr when the engine has to run.
  const LiteralChain* start(std::string_view pattern, bool case_sensitive, bool multiline,
                            bool global, bool quote_token);
  // Collects the chain's matches in subject, which is gbk_subject_ or a borrowed text.
  bool collect(const LiteralChain& chain, std::string_view subject);
  // Runs the pattern of the last create through the system's engine.
  bool run_engine(std::string_view subject);

  std::unique_ptr<Engine> engine_;
  bool has_pattern_ = false;
  bool has_collection_ = false;
  std::u16string pattern_;
  std::u16string subject_;
  bool case_sensitive_ = false;
  bool multiline_ = true;
  bool global_ = true;
  // Set when the literal chain matched: the subject is then kept as GBK, and the offsets
  // are byte offsets into it.
  bool by_chain_ = false;
  std::string gbk_subject_;   // the subject when the matcher holds it
  std::string_view chain_subject_;  // the subject the offsets point into
  // Every character of chain_subject_ before checked_ comes back unchanged from UTF-16
  // (checked_ starts a character); changed_at_checked_ once the one at checked_ does
  // not. Worked out once, on the first text asked for.
  mutable std::size_t checked_ = 0;
  mutable bool changed_at_checked_ = false;
  // Whether everything before pos (a character start) comes back unchanged.
  bool unchanged_through(std::size_t pos) const;
  std::size_t group_count_ = 0;
  // Start and end offsets (UTF-16 code units) of group 0..group_count_ of every match,
  // one block of 2 * (group_count_ + 1) values per match; unset groups hold npos.
  std::vector<std::size_t> offsets_;
};

}  // namespace corvane
