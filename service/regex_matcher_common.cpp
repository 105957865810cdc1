// RegexMatcher on every system: the literal chain over the GBK bytes, the subject and
// pattern in UTF-16 for the system's engine (regex_engine.h), match and group texts and
// their byte positions, and replace.
#include "service/regex_matcher.h"

#include <optional>

#include "platform/codepage.h"
#include "service/literal_chain.h"
#include "service/regex_engine.h"
#include "text/gbk_text.h"

namespace corvane {

struct RegexMatcher::Engine {
  std::unique_ptr<RegexEngine> system = make_regex_engine();
  // The literal chain of the last pattern, kept while the pattern and case stay the
  // same (a parser runs one pattern over many bodies in a row).
  std::u16string chain_pattern;
  bool chain_case_sensitive = false;
  bool chain_known = false;
  std::optional<LiteralChain> chain;

  const std::optional<LiteralChain>& chain_for(const std::u16string& pattern, bool case_sensitive) {
    if (!chain_known || pattern != chain_pattern || case_sensitive != chain_case_sensitive) {
      chain = LiteralChain::compile(pattern, case_sensitive);
      chain_pattern = pattern;
      chain_case_sensitive = case_sensitive;
      chain_known = true;
    }
    return chain;
  }
};

RegexMatcher::RegexMatcher() : engine_(std::make_unique<Engine>()) {}

RegexMatcher::~RegexMatcher() = default;

bool RegexMatcher::create(std::string_view pattern, std::string_view subject,
                          bool case_sensitive, bool multiline, bool global, bool quote_token) {
  if (const LiteralChain* chain = start(pattern, case_sensitive, multiline, global, quote_token)) {
    gbk_subject_.assign(subject);
    return collect(*chain, gbk_subject_);
  }
  return run_engine(subject);
}

bool RegexMatcher::create_borrowed(std::string_view pattern, std::string_view subject,
                                   bool case_sensitive, bool multiline, bool global,
                                   bool quote_token) {
  if (const LiteralChain* chain = start(pattern, case_sensitive, multiline, global, quote_token))
    return collect(*chain, subject);
  return run_engine(subject);
}

void RegexMatcher::clear() {
  has_collection_ = false;
  offsets_.clear();
  group_count_ = 0;
  by_chain_ = false;
  subject_.clear();
  gbk_subject_.clear();
  chain_subject_ = {};
}

bool RegexMatcher::create_owned(std::string_view pattern, std::string subject,
                                bool case_sensitive, bool multiline, bool global,
                                bool quote_token) {
  if (const LiteralChain* chain = start(pattern, case_sensitive, multiline, global, quote_token)) {
    gbk_subject_ = std::move(subject);
    return collect(*chain, gbk_subject_);
  }
  return run_engine(subject);
}

const LiteralChain* RegexMatcher::start(std::string_view pattern, bool case_sensitive,
                                        bool multiline, bool global, bool quote_token) {
  case_sensitive_ = case_sensitive;
  multiline_ = multiline;
  global_ = global;

  clear();
  pattern_ = platform::gbk_to_utf16(quote_token ? replace_all(pattern, QUOTE_TOKEN, "\"")
                                                : std::string(pattern));
  has_pattern_ = true;
  const std::optional<LiteralChain>& chain = engine_->chain_for(pattern_, case_sensitive);
  return chain ? &*chain : nullptr;
}

bool RegexMatcher::collect(const LiteralChain& chain, std::string_view subject) {
  chain_subject_ = subject;
  checked_ = 0;
  changed_at_checked_ = false;
  group_count_ = chain.group_count();
  chain.find_all(subject, global_, offsets_);
  by_chain_ = true;
  has_collection_ = true;
  return true;
}

bool RegexMatcher::run_engine(std::string_view gbk_subject) {
  subject_ = platform::gbk_to_utf16(gbk_subject);
  std::size_t group_count = 0;
  std::vector<std::size_t> offsets;
  if (!engine_->system->run(pattern_, subject_, case_sensitive_, multiline_, global_,
                            group_count, offsets))
    return false;
  group_count_ = group_count;
  offsets_ = std::move(offsets);
  has_collection_ = true;
  return true;
}

std::string RegexMatcher::pattern() const {
  if (!has_pattern_) return {};
  return platform::utf16_to_gbk(pattern_);
}

int RegexMatcher::count() const {
  if (!has_collection_) return 0;
  return static_cast<int>(offsets_.size() / (2 * (group_count_ + 1)));
}

int RegexMatcher::submatch_count() const {
  return count() > 0 ? static_cast<int>(group_count_) : 0;
}

std::string RegexMatcher::text_of(std::size_t match, std::size_t group, long* position) const {
  const std::size_t at = match * 2 * (group_count_ + 1) + 2 * group;
  const std::size_t start = offsets_[at];
  const std::size_t end = offsets_[at + 1];
  if (start == REGEX_UNSET || end == REGEX_UNSET || end < start) {
    if (position) *position = -1;
    return {};
  }
  if (by_chain_) {
    // Byte offsets already; the text as the engine would give it back: where everything
    // before it comes back unchanged, the subject's own bytes, and the GBK form of what
    // precedes it is as long as it is.
    const std::string_view all(chain_subject_);
    if (position)
      *position = static_cast<long>(unchanged_through(start)
                                        ? start
                                        : round_trip_gbk(all.substr(0, start)).size());
    if (unchanged_through(end)) return std::string(all.substr(start, end - start));
    return round_trip_gbk(all.substr(start, end - start));
  }
  // The exact byte offset: the GBK form of everything before the text. (Searching the
  // GBK subject for the value from the UTF-16 index would find an earlier copy of it
  // whenever double-byte text precedes the match.)
  if (position)
    *position = static_cast<long>(
        platform::utf16_to_gbk(std::u16string_view(subject_).substr(0, start)).size());
  return platform::utf16_to_gbk(std::u16string_view(subject_).substr(start, end - start));
}

std::string RegexMatcher::match_value(int n, long* position) const {
  if (n < 1 || n > count()) {
    if (position) *position = -1;
    return {};
  }
  return text_of(static_cast<std::size_t>(n - 1), 0, position);
}

std::string RegexMatcher::submatch(int n, int g, long* position) const {
  if (n < 1 || n > count() || g < 1 || static_cast<std::size_t>(g) > group_count_) {
    if (position) *position = -1;
    return {};
  }
  return text_of(static_cast<std::size_t>(n - 1), static_cast<std::size_t>(g), position);
}

std::optional<std::string_view> RegexMatcher::submatch_bytes(int n, int g) const {
  if (n < 1 || n > count() || g < 1 || static_cast<std::size_t>(g) > group_count_)
    return std::nullopt;
  return bytes_of(static_cast<std::size_t>(n - 1), static_cast<std::size_t>(g));
}

std::optional<std::string_view> RegexMatcher::match_bytes(int n) const {
  if (n < 1 || n > count()) return std::nullopt;
  return bytes_of(static_cast<std::size_t>(n - 1), 0);
}

std::optional<std::string_view> RegexMatcher::bytes_of(std::size_t match, std::size_t group) const {
  if (!by_chain_) return std::nullopt;
  const std::size_t at = match * 2 * (group_count_ + 1) + 2 * group;
  const std::size_t start = offsets_[at];
  const std::size_t end = offsets_[at + 1];
  if (start == REGEX_UNSET || end == REGEX_UNSET || end < start) return std::nullopt;
  const std::string_view text = chain_subject_.substr(start, end - start);
  if (!unchanged_through(end) && unchanged_prefix(text) != text.size()) return std::nullopt;
  return text;
}

bool RegexMatcher::unchanged_through(std::size_t pos) const {
  // Checked once, on the first text asked for, up to the first character that changes:
  // one pass over the subject costs less than one per text. Matches and groups begin
  // and end where characters do, so a text before that character is the subject's own.
  if (pos > checked_ && !changed_at_checked_) {
    const std::size_t unchanged = unchanged_prefix(chain_subject_.substr(checked_));
    changed_at_checked_ = unchanged < chain_subject_.size() - checked_;
    checked_ += unchanged;
  }
  return pos <= checked_;
}

std::string RegexMatcher::replace(std::string_view replacement) const {
  if (!has_collection_) return {};
  if (by_chain_) {
    // Replacing works on the UTF-16 form; the engine finds the same matches there.
    RegexMatcher engine;
    engine.pattern_ = pattern_;
    engine.has_pattern_ = true;
    engine.case_sensitive_ = case_sensitive_;
    engine.multiline_ = multiline_;
    engine.global_ = global_;
    if (!engine.run_engine(chain_subject_)) return {};
    return engine.replace(replacement);
  }
  const std::u16string with = platform::gbk_to_utf16(replacement);
  const std::u16string_view subject(subject_);
  const std::size_t stride = 2 * (group_count_ + 1);

  std::u16string out;
  out.reserve(subject.size());
  std::size_t copied = 0;
  for (std::size_t m = 0; m * stride < offsets_.size(); ++m) {
    const std::size_t* groups = offsets_.data() + m * stride;
    const std::size_t start = groups[0];
    const std::size_t end = groups[1];
    if (start < copied || end < start) continue;  // cannot happen without \K tricks
    out.append(subject.substr(copied, start - copied));

    auto append_group = [&](std::size_t g) {
      if (groups[2 * g] != REGEX_UNSET && groups[2 * g + 1] != REGEX_UNSET)
        out.append(subject.substr(groups[2 * g], groups[2 * g + 1] - groups[2 * g]));
    };
    auto is_digit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
    for (std::size_t i = 0; i < with.size();) {
      const char16_t c = with[i];
      if (c != u'$' || i + 1 == with.size()) {
        out.push_back(c);
        ++i;
        continue;
      }
      const char16_t d = with[i + 1];
      if (d == u'$') {
        out.push_back(u'$');
        i += 2;
      } else if (d == u'&') {
        append_group(0);
        i += 2;
      } else if (d == u'`') {
        out.append(subject.substr(0, start));
        i += 2;
      } else if (d == u'\'') {
        out.append(subject.substr(end));
        i += 2;
      } else if (is_digit(d)) {
        // Two digits when they name an existing group, else one digit when that does
        // ($10 with one group is group 1 and a "0"), else a literal "$".
        const std::size_t one = static_cast<std::size_t>(d - u'0');
        if (i + 2 < with.size() && is_digit(with[i + 2])) {
          const std::size_t two = one * 10 + static_cast<std::size_t>(with[i + 2] - u'0');
          if (two >= 1 && two <= group_count_) {
            append_group(two);
            i += 3;
            continue;
          }
        }
        if (one >= 1 && one <= group_count_) {
          append_group(one);
          i += 2;
        } else {
          out.push_back(u'$');
          ++i;
        }
      } else {
        out.push_back(u'$');
        ++i;
      }
    }
    copied = end;
  }
  out.append(subject.substr(copied));
  return platform::utf16_to_gbk(out);
}

}  // namespace corvane
