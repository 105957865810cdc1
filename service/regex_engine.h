#pragma once
// The one part of RegexMatcher that differs from system to system: the engine that runs
// a pattern which is no literal chain. Everything around it (the literal chain, the
// conversions between GBK and UTF-16, positions, replace) is shared, in
// regex_matcher_common.cpp. Each system has one source that defines make_regex_engine:
// regex_matcher.cpp (PCRE2, 16-bit) on POSIX, regex_matcher_vbscript.cpp (the system's
// "VBScript.RegExp" object) on Windows; service/CMakeLists.txt builds the one that fits.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// The offset of a group that took no part in a match.
inline constexpr std::size_t REGEX_UNSET = static_cast<std::size_t>(-1);

class RegexEngine {
 public:
  virtual ~RegexEngine() = default;

  // Runs pattern (UTF-16, in the dialect RegexMatcher describes) over subject: letters'
  // case ignored unless case_sensitive, "^" and "$" also at line breaks when multiline,
  // every match left to right or the first one only. On success, group_count is the
  // pattern's number of groups (it may stay 0 where the engine tells it only with a
  // match) and offsets, empty before, holds the start and end (UTF-16 code units) of the
  // match and of each group, 2 * (group_count + 1) values per match, REGEX_UNSET for a
  // group that took no part. False when there is no match collection: the pattern is
  // invalid, the system has no engine, or the engine gave up on the subject.
  virtual bool run(const std::u16string& pattern, std::u16string_view subject,
                   bool case_sensitive, bool multiline, bool global, std::size_t& group_count,
                   std::vector<std::size_t>& offsets) = 0;
};

// The system's engine, made once per matcher on the thread that makes the matcher.
std::unique_ptr<RegexEngine> make_regex_engine();

}  // namespace corvane
