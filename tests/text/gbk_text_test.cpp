/*
 * Tests the GBK text helpers: searching, cutting between markers, splitting, case folding,
 * trimming and reading numbers. Most cases turn on one rule: a byte after a lead byte is a trail
 * byte and may look like '|', '\\', 'A' or 'a'. A marker counts only where a character begins,
 * never on such a trail byte. Positions count from 1, 0 means not found, and a start below 1
 * counts as 1.
 */
#include "text/gbk_text.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace corvane {
namespace {

// 億 is 83 7C: its trail byte is "|". 丄 is 81 41 and 乤 81 61: trail bytes "A" and "a".
#define YI "\x83\x7C"
#define SHANG "\x81\x41"
#define ZHA "\x81\x61"
// "#引号" stands for a double quote in markers.
#define QT "#\xD2\xFD\xBA\xC5"

// start is a 1-based position where the search for left begins; right is searched only after the
// matched left marker.
struct BetweenCase {
  const char* name;
  std::string text, left, right;
  long start;
  bool ignore_case;
  std::string expected;
};
// Names the case in test listings (ctest shows it) instead of the bytes of the struct.
void PrintTo(const BetweenCase& c, std::ostream* os) { *os << c.name; }

class TextBetweenTest : public ::testing::TestWithParam<BetweenCase> {};

TEST_P(TextBetweenTest, Cuts) {
  const BetweenCase& c = GetParam();
  EXPECT_EQ(text_between(c.text, c.left, c.right, c.start, c.ignore_case), c.expected);
}

// In right_looked_for_after_left the only "b" is inside "ab", so nothing is found. In
// left_not_on_trail_byte the '|' at 2 is the trail of YI, so the cut runs from the real '|' at 4
// to the one at 6, giving "y". In start_inside_character start 2 lies on a trail byte and moves on
// to 3.
const BetweenCase BETWEEN_CASES[] = {
    {"plain", "<b>x</b>", "<b>", "</b>", 1, false, "x"},
    {"first_occurrence", "<b>1</b><b>2</b>", "<b>", "</b>", 1, false, "1"},
    {"empty_between", "ab", "a", "b", 1, false, ""},
    {"left_missing", "<b>x</b>", "<i>", "</b>", 1, false, ""},
    {"right_missing", "<b>x", "<b>", "</b>", 1, false, ""},
    {"right_looked_for_after_left", "abc", "ab", "b", 1, false, ""},
    {"same_marker_both_sides", "|a|b|", "|", "|", 1, false, "a"},
    {"quote_token_left", "id=\"frxcx\" src=\"http://h/p\">", "src=" QT, QT, 1, false, "http://h/p"},
    {"quote_token_twice", "a=\"1\" b=\"2\"", "b=" QT, QT, 1, false, "2"},
    {"quote_token_with_literal_quote", "v=\"x\"", "v=\"", QT, 1, false, "x"},
    {"start_zero_counts_as_one", "[1][2]", "[", "]", 0, false, "1"},
    {"start_negative_counts_as_one", "[1][2]", "[", "]", -5, false, "1"},
    {"start_skips_first", "[1][2]", "[", "]", 2, false, "2"},
    {"start_on_left_marker", "[1][2]", "[", "]", 4, false, "2"},
    {"start_past_end", "[1][2]", "[", "]", 100, false, ""},
    {"case_differs", "<TD>v</td>", "<td>", "</TD>", 1, false, ""},
    {"ignore_case", "<TD>v</td>", "<td>", "</TD>", 1, true, "v"},
    {"left_not_on_trail_byte", YI "x|y|", "|", "|", 1, false, "y"},
    {"right_not_on_trail_byte", "<" YI ">", "<", "|", 1, false, ""},
    {"start_inside_character", YI "|a|", "|", "|", 2, false, "a"},
    {"gbk_markers", "\xCE\xC4\xBC\xFE:a.txt\xB4\xF3\xD0\xA1" /* 文件:a.txt大小 */,
     "\xCE\xC4\xBC\xFE:", "\xB4\xF3\xD0\xA1", 1, false, "a.txt"},
    {"ignore_case_not_on_trail_letter", SHANG "b[x]", "ab[", "]", 1, true, ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, TextBetweenTest, ::testing::ValuesIn(BETWEEN_CASES),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// text_after_last takes no start, so its cases just pass 1.
struct MarkerCase {
  const char* name;
  std::string text, marker;
  long start;
  bool ignore_case;
  std::string expected;
};
// Names the case in test listings (ctest shows it) instead of the bytes of the struct.
void PrintTo(const MarkerCase& c, std::ostream* os) { *os << c.name; }

class TextBeforeTest : public ::testing::TestWithParam<MarkerCase> {};

TEST_P(TextBeforeTest, Cuts) {
  const MarkerCase& c = GetParam();
  EXPECT_EQ(text_before(c.text, c.marker, c.start, c.ignore_case), c.expected);
}

// In start_skips_first the search from 3 finds the '|' at 4 and returns everything before it,
// "a|b"; a marker at position 1 or no marker both give "".
const MarkerCase BEFORE_CASES[] = {
    {"plain", "name|12|", "|", 1, false, "name"},
    {"marker_at_position_one", "|name", "|", 1, false, ""},
    {"missing", "name", "|", 1, false, ""},
    {"start_skips_first", "a|b|c", "|", 3, false, "a|b"},
    {"start_zero", "a|b", "|", 0, false, "a"},
    {"ignore_case", "abcXYZ", "xyz", 1, true, "abc"},
    {"case_differs", "abcXYZ", "xyz", 1, false, ""},
    {"not_on_trail_byte", YI "a|b", "|", 1, false, YI "a"},
    {"only_trail_byte", YI "a", "|", 1, false, ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, TextBeforeTest, ::testing::ValuesIn(BEFORE_CASES),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

class TextAfterLastTest : public ::testing::TestWithParam<MarkerCase> {};

TEST_P(TextAfterLastTest, Cuts) {
  const MarkerCase& c = GetParam();
  EXPECT_EQ(text_after_last(c.text, c.marker, c.ignore_case), c.expected);
}

// overlapping_marker gives "" because the last "aa" starts at 2; in case_differs only the
// uppercase X at 2 matches, leaving "bxc".
const MarkerCase AFTER_LAST_CASES[] = {
    {"plain", "a/b/c.txt", "/", 1, false, "c.txt"},
    {"marker_ends_text", "a/b/", "/", 1, false, ""},
    {"missing", "abc", "/", 1, false, ""},
    {"long_marker", "x--y--z", "--", 1, false, "z"},
    {"overlapping_marker", "aaa", "aa", 1, false, ""},
    {"marker_is_whole_text", "--", "--", 1, false, ""},
    {"ignore_case", "aXbxc", "x", 1, true, "c"},
    {"case_differs", "aXbxc", "X", 1, false, "bxc"},
    {"last_byte_is_trail", "a|" YI, "|", 1, false, YI},
    {"gbk_marker", "\xCE\xC4\xBC\xFE" "1" "\xCE\xC4\xBC\xFE" "2", "\xCE\xC4\xBC\xFE", 1, false, "2"},
};

INSTANTIATE_TEST_SUITE_P(Cases, TextAfterLastTest, ::testing::ValuesIn(AFTER_LAST_CASES),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Traces: in "ab" YI "|", start 4 is the trail byte of YI and moves on to the '|' at 5; an empty
// marker, an empty text or a marker longer than the text give 0.
TEST(FindTextTest, SearchesByCharacter) {
  struct {
    std::string text, marker;
    long start;
    bool ignore_case;
    std::size_t expected;
  } cases[] = {
      {"abc", "c", 1, false, 3},
      {"abc", "", 1, false, 0},
      {"", "a", 1, false, 0},
      {YI, "|", 1, false, 0},                     // only the trail byte of 億
      {YI YI "|", "|", 1, false, 5},              // the trail walk survives repeats
      {"\xD5\x5C\\", "\\", 1, false, 3},          // 誠 (D5 5C) then a real backslash
      {SHANG "a", "a", 1, true, 3},               // folding never reaches the trail "A"
      {SHANG, "a", 1, true, 0},
      {"x" SHANG, ZHA, 1, true, 0},               // double-byte characters compare exactly
      {"x" SHANG, SHANG, 1, true, 2},
      {"ab" YI "|", "|", 3, false, 5},
      {"ab" YI "|", "|", 4, false, 5},            // start on a trail byte moves on
      {"abc", "abcd", 1, false, 0},
      {"aBc", "BC", 1, true, 2},
      {"a\xB1", "\xB1", 1, false, 2},             // a lone lead byte at the end
  };
  for (const auto& c : cases) {
    EXPECT_EQ(find_text(c.text, c.marker, c.start, c.ignore_case), c.expected)
        << "text " << ::testing::PrintToString(c.text) << " marker "
        << ::testing::PrintToString(c.marker) << " start " << c.start;
  }
  // In "|" YI "|" YI the bytes at 3 and 6 are trails, so the last real '|' is at 4.
  EXPECT_EQ(find_last("|" YI "|" YI, "|"), 4u);
  EXPECT_EQ(find_last(YI YI, "|"), 0u);
  EXPECT_TRUE(contains("a" YI "B", "b", true));
  EXPECT_FALSE(contains(YI, "|"));
}

// The last occurrence is found from the back; it must be the one a walk through the
// characters from the front finds last, also among runs of lead-range bytes of either
// parity and markers that begin with a trail-capable byte.
TEST(FindTextTest, LastOccurrenceIsTheLastOnACharacterBoundary) {
  // The reference steps through characters with char_length and keeps the 1-based position of the
  // last match that begins on a boundary.
  auto walked = [](std::string_view text, std::string_view marker) {
    std::size_t last = 0;
    for (std::size_t i = 0; i < text.size(); i += char_length(text, i))
      if (text.substr(i, marker.size()) == marker) last = i + 1;
    return last;
  };
  const char alphabet[] = {'|', ' ', 'a', '\x83', '\xB1', '\xA8', '\x81'};
  const std::string markers[] = {"|", " ", "a|", "| ", "\xB1\xA8", "\x83|", " a"};
  // A fixed seed and linear congruential step make the same 4000 texts on every run, each 0 to 11
  // bytes long.
  unsigned seed = 7;
  for (int round = 0; round < 4000; ++round) {
    std::string text;
    for (int k = 0, n = static_cast<int>(seed % 12); k < n; ++k) {
      seed = seed * 1103515245u + 12345u;
      text += alphabet[(seed >> 16) % sizeof alphabet];
    }
    seed = seed * 1103515245u + 12345u;
    for (const std::string& marker : markers)
      ASSERT_EQ(find_last(text, marker), walked(text, marker))
          << ::testing::PrintToString(text) << " " << ::testing::PrintToString(marker);
  }
}

// A start beyond the end of a text that is not zero-terminated must not read past it.
TEST(FindTextTest, StartBeyondTheEndStaysInsideTheText) {
  // The three bytes sit in a heap buffer with no terminating zero, so any read beyond index 2
  // leaves the buffer.
  const char bytes[] = {'a', 'b', '|'};
  auto heap = std::make_unique<char[]>(sizeof bytes);
  std::copy(std::begin(bytes), std::end(bytes), heap.get());
  std::string_view text(heap.get(), sizeof bytes);
  // Start 3 is the last byte and still finds '|'; any larger start gives 0, and the cutters give
  // "".
  EXPECT_EQ(find_text(text, "|", 3), 3u);
  EXPECT_EQ(find_text(text, "|", 4), 0u);
  EXPECT_EQ(find_text(text, "|", 50), 0u);
  EXPECT_EQ(text_between(text, "a", "|", 9), "");
  EXPECT_EQ(text_before(text, "|", 9), "");
}

TEST(TextFromPointerTest, CopiesOrGivesEmpty) {
  EXPECT_EQ(text_from_pointer(nullptr), "");
  std::string original = "a,b" YI;
  std::string copy = text_from_pointer(original.c_str());
  // Changing the original afterwards shows the result is a copy of its own.
  original[0] = 'z';
  EXPECT_EQ(copy, "a,b" YI);
}

TEST(TextOfBodyTest, StopsAtFirstZero) {
  // The body is cut at its first zero byte, so one that begins with zero gives "".
  EXPECT_EQ(text_of_body(std::string("ab\0cd", 5)), "ab");
  EXPECT_EQ(text_of_body(std::string("\0", 1)), "");
  EXPECT_EQ(text_of_body("abc"), "abc");
}

TEST(ReplaceSplitTest, WorkOnCharacters) {
  EXPECT_EQ(replace_all(YI "|x|", "|", ","), YI ",x,");
  EXPECT_EQ(replace_all("a" QT "b" QT, QUOTE_TOKEN, "\""), "a\"b\"");
  // Matches are taken from the front without overlapping: "aaa" gives "ba". An empty marker leaves
  // the text as it is.
  EXPECT_EQ(replace_all("aaa", "aa", "b"), "ba");
  EXPECT_EQ(replace_all("abc", "", "x"), "abc");
  EXPECT_EQ(replace_all("abc", "b", ""), "ac");

  struct {
    std::string text, separator;
    TextList expected;
  } cases[] = {
      {"a|" YI "|b", "|", {"a", YI, "b"}},
      {YI YI, "|", {YI YI}},
      {"", "|", {""}},
      {"a||b", "|", {"a", "", "b"}},
      {"a|", "|", {"a", ""}},
      {"|a", "|", {"", "a"}},
      {"a\r\nb\r\n", "\r\n", {"a", "b", ""}},
      {"abc", "", {"abc"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(split(c.text, c.separator), c.expected) << ::testing::PrintToString(c.text);
    // join must undo split for each case; the empty separator is left out of the round trip.
    if (!c.separator.empty()) {
      EXPECT_EQ(join(c.expected, c.separator), c.text);
    }
  }
}

TEST(CaseTest, FoldsAsciiLettersOnly) {
  // Only A-Z and a-z change; the trail 'A' of SHANG, the trail 'a' of ZHA and double-byte
  // characters stay as they are.
  EXPECT_EQ(ascii_lower("ABC" SHANG "Z"), "abc" SHANG "z");
  EXPECT_EQ(ascii_upper("abc" ZHA "z"), "ABC" ZHA "Z");
  EXPECT_EQ(ascii_lower("\xC4\xBF"), "\xC4\xBF");
  EXPECT_TRUE(starts_with_ignore_case("HTTP://x", "http://"));
  // SHANG and ZHA differ only in the case of a trail byte, and that still counts as a difference.
  EXPECT_FALSE(starts_with_ignore_case(SHANG, ZHA));
  EXPECT_FALSE(starts_with_ignore_case("ab", "abc"));
}

TEST(TrimTest, RemovesAsciiBlanksAtBothEnds) {
  // Space, tab, CR and LF are removed; the ideographic space is a double-byte character and stays.
  EXPECT_EQ(trim(" \t\r\nab c\r\n "), "ab c");
  EXPECT_EQ(trim("   "), "");
  EXPECT_EQ(trim("\xA1\xA1x\xA1\xA1"), "\xA1\xA1x\xA1\xA1");  // the ideographic space stays
}

TEST(ToIntegerTest, ReadsLeadingDigits) {
  struct {
    std::string text;
    long long expected;
  } cases[] = {
      {"42", 42},      {"  42KB", 42}, {"-7", -7}, {"+5", 5},   {"", 0},
      {"x1", 0},       {"\t3", 3},     {"-", 0},   {"12.9", 12}, {"007", 7},
      {"2147483648", 2147483648LL},
  };
  // Leading blanks are skipped, then one sign and digits up to the first other byte: "12.9" gives
  // 12, no digits give 0, and 2147483648 needs more than 32 bits.
  for (const auto& c : cases) EXPECT_EQ(to_integer(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace corvane
