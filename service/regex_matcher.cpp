// The regular-expression engine on POSIX: PCRE2, 16-bit, over the UTF-16 subject.
#include <pcre2.h>

#include <cstdint>

#include "service/regex_engine.h"

namespace corvane {

namespace {

// The dialect of the page parsers' patterns: \uHHHH and \xHH as in JavaScript, a
// reference to a group that did not take part matches the empty text, "$" without
// multiline only at the very end, "[]" matches nothing and "[^]" anything.
constexpr uint32_t BASE_OPTIONS = PCRE2_UTF | PCRE2_ALT_BSUX | PCRE2_MATCH_UNSET_BACKREF |
                                  PCRE2_DOLLAR_ENDONLY | PCRE2_ALLOW_EMPTY_CLASS;

bool is_high_surrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool is_low_surrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Offset of the character after the one starting at i; a surrogate pair is one character.
std::size_t next_character(std::u16string_view s, std::size_t i) {
  if (i + 1 < s.size() && is_high_surrogate(s[i]) && is_low_surrogate(s[i + 1])) return i + 2;
  return i + 1;
}

PCRE2_SPTR16 code_units(std::u16string_view s) {
  return reinterpret_cast<PCRE2_SPTR16>(s.data());
}

class Pcre2Engine final : public RegexEngine {
 public:
  Pcre2Engine() {
    compile_context_ = pcre2_compile_context_create(nullptr);
    // The old script engine ends a line at LF and at CR alike ("^" after either, "$"
    // before either, "." matching neither). ANYCRLF gives exactly that set, with one
    // difference that no pattern here depends on: CR LF counts as a single break, so
    // "^" and "$" do not also match between its two characters. The wider ANY set would
    // wrongly add VT, FF and NEL; U+2028 and U+2029 cannot occur in a GBK subject.
    if (compile_context_) pcre2_set_newline(compile_context_, PCRE2_NEWLINE_ANYCRLF);
  }
  ~Pcre2Engine() override {
    release();
    pcre2_match_context_free(match_context_);
    pcre2_jit_stack_free(jit_stack_);
    pcre2_compile_context_free(compile_context_);
  }
  Pcre2Engine(const Pcre2Engine&) = delete;
  Pcre2Engine& operator=(const Pcre2Engine&) = delete;

  bool run(const std::u16string& pattern, std::u16string_view subject, bool case_sensitive,
           bool multiline, bool global, std::size_t& group_count,
           std::vector<std::size_t>& offsets) override {
    uint32_t options = BASE_OPTIONS;
    if (!case_sensitive) options |= PCRE2_CASELESS;
    if (multiline) options |= PCRE2_MULTILINE;
    if (!compile(pattern, options)) return false;

    uint32_t captures = 0;
    pcre2_pattern_info(code_, PCRE2_INFO_CAPTURECOUNT, &captures);
    group_count = captures;
    const std::size_t stride = 2 * (group_count + 1);

    const std::size_t length = subject.size();
    // The subject comes from the code-page converter and is valid UTF-16: check it on
    // the first call only, not again for every match (which would cost the whole rest
    // of the subject each time).
    uint32_t match_options = 0;
    std::size_t from = 0;
    while (from <= length) {
      const int rc = match(subject, from, match_options);
      if (rc == PCRE2_ERROR_NOMATCH) break;
      // Any other failure (match or heap limit) would leave a partial collection that
      // looks complete; report no collection instead.
      if (rc <= 0) return false;
      match_options = PCRE2_NO_UTF_CHECK;

      const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(match_data_);
      const std::size_t set = static_cast<std::size_t>(rc);
      for (std::size_t k = 0; k < stride; ++k)
        offsets.push_back(k < 2 * set && ovector[k] != PCRE2_UNSET ? ovector[k] : REGEX_UNSET);
      if (!global) break;

      // Non-overlapping: go on after the match; after an empty match step over one
      // character, as the script engines do.
      const std::size_t start = ovector[0];
      const std::size_t end = ovector[1];
      if (end > start && end > from) {
        from = end;
      } else {
        if (end >= length) break;
        from = next_character(subject, end);
      }
    }
    return true;
  }

 private:
  // True when code and match data for pattern and options are ready.
  bool compile(const std::u16string& pattern, uint32_t options) {
    if (code_ && match_data_ && pattern == compiled_pattern_ && options == compiled_options_)
      return true;
    release();
    int error = 0;
    PCRE2_SIZE error_offset = 0;
    code_ = pcre2_compile(code_units(pattern), pattern.size(), options, &error, &error_offset,
                          compile_context_);
    if (!code_) return false;
    // Listing pages run to megabytes; the compiled matcher is several times faster. When
    // JIT is not available the interpreter runs the same pattern.
    pcre2_jit_compile(code_, PCRE2_JIT_COMPLETE);
    match_data_ = pcre2_match_data_create_from_pattern(code_, nullptr);
    if (!match_data_) return false;
    compiled_pattern_ = pattern;
    compiled_options_ = options;
    return true;
  }

  bool grow_jit_stack() {
    if (jit_stack_) return false;
    if (!match_context_) match_context_ = pcre2_match_context_create(nullptr);
    if (!match_context_) return false;
    jit_stack_ = pcre2_jit_stack_create(32 * 1024, 8 * 1024 * 1024, nullptr);
    if (!jit_stack_) return false;
    pcre2_jit_stack_assign(match_context_, nullptr, jit_stack_);
    return true;
  }

  int match(std::u16string_view subject, std::size_t from, uint32_t options) {
    int rc = pcre2_match(code_, code_units(subject), subject.size(), from, options, match_data_,
                         match_context_);
    if (rc == PCRE2_ERROR_JIT_STACKLIMIT && grow_jit_stack())
      rc = pcre2_match(code_, code_units(subject), subject.size(), from, options, match_data_,
                       match_context_);
    // Still too deep for the JIT: the interpreter keeps its backtracking on the heap.
    if (rc == PCRE2_ERROR_JIT_STACKLIMIT)
      rc = pcre2_match(code_, code_units(subject), subject.size(), from, options | PCRE2_NO_JIT,
                       match_data_, match_context_);
    return rc;
  }

  void release() {
    pcre2_match_data_free(match_data_);
    match_data_ = nullptr;
    pcre2_code_free(code_);
    code_ = nullptr;
  }

  pcre2_compile_context* compile_context_ = nullptr;
  pcre2_code* code_ = nullptr;
  pcre2_match_data* match_data_ = nullptr;
  // Deeply backtracking patterns outgrow the JIT's small default stack; a larger one is
  // made on first need and kept for the matcher's later creates.
  pcre2_match_context* match_context_ = nullptr;
  pcre2_jit_stack* jit_stack_ = nullptr;
  // What was compiled last, kept while the pattern and options stay the same (a parser
  // runs one pattern over many bodies in a row).
  std::u16string compiled_pattern_;
  uint32_t compiled_options_ = 0;
};

}  // namespace

std::unique_ptr<RegexEngine> make_regex_engine() { return std::make_unique<Pcre2Engine>(); }

}  // namespace corvane
