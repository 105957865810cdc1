// What the rows of the lists mean: type icons by extension, the address of a row, the
// progress percentage.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/gbk.h"
#include "ui/main/rows.h"

namespace corvane::test {
namespace {

TEST(RowsTest, TypeIconByCaseSensitiveExtension) {
  struct Case {
    const char* name;  // UTF-8
    int file_list, subdirectory_view;
  } cases[] = {
      {"readme", 10, 10},  // no extension: the directory icon
      {"说明", 10, 10},
      {"setup.exe", 2, 2},
      {"setup.EXE", 2, 2},
      {"setup.Exe", 0, 0},
      {"a.rar", 1, 1},
      {"a.zip", 1, 1},
      {"a.tar.gz", 0, 0},  // only the last extension counts
      {"photo.jpg", 3, 3},
      {"photo.JPG", 0, 0},
      {"p.png", 3, 3},
      {"p.bmp", 3, 3},
      {"p.gif", 3, 3},
      {"p.jpeg", 3, 3},
      {"p.ico", 3, 3},
      {"会议记录.txt", 5, 5},
      {"song.mp3", 8, 8},
      {"Song.MP3", 0, 0},
      {"s.wav", 8, 8},
      {"s.mid", 8, 8},
      {"voice.wma", 0, 8},  // only the sub-directory view knows .wma
      {"voice.WMA", 0, 0},
      {"合同.doc", 6, 6},
      {"a.docx", 0, 0},
      {"a.xls", 7, 7},
      {"a.xlsx", 7, 7},
      {"v.mp4", 9, 9},
      {"v.avi", 9, 9},
      {"v.rmvb", 9, 9},
      {"v.3gp", 9, 9},
      {"v.wmv", 9, 9},
      {"v.flv", 9, 9},
      {"dir.d/readme", 10, 10},  // a dot before the last separator is no extension
      {"my file.t xt", 10, 10},  // nor one followed by a blank
      {"trailing.", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(type_icon(gbk(c.name)), c.file_list);
    EXPECT_EQ(type_icon(gbk(c.name), true), c.subdirectory_view);
  }
}

TEST(RowsTest, AddressOfRowIsItsLine) {
  const std::string three = "A1\r\n-\r\nA3\r\n";
  struct Case {
    std::string addresses;
    int n;
    std::string expected;
  } cases[] = {
      {three, 0, ""},     // the go-up row has no address
      {three, -1, ""},
      {three, 1, "A1"},
      {three, 2, "-"},    // a sub-directory row
      {three, 3, "A3"},
      {three, 4, ""},     // one past the last
      {three, 100, ""},
      {"", 1, ""},
      {"\r\n\r\nA3\r\n", 1, ""},  // empty lines keep their places
      {"\r\n\r\nA3\r\n", 3, "A3"},
      {"A1\r\nA2", 2, "A2"},  // a last line without CR LF
      {"A1\nA2\r\n", 1, "A1\nA2"},  // only CR LF ends a line
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.addresses << "\" line " << c.n);
    EXPECT_EQ(address_of_row(c.addresses, c.n), c.expected);
  }
}

TEST(RowsTest, PercentTextRoundsHalfUpInShortestForm) {
  struct Case {
    std::int64_t done, total;
    const char* expected;
  } cases[] = {
      {1, 3, "33.33"},
      {2, 3, "66.67"},
      {3, 3, "100"},
      {3, 8, "37.5"},
      {5, 8, "62.5"},
      {1, 32, "3.13"},      // 3.125 rounds up
      {1, 200, "0.5"},
      {1, 20000, "0.01"},   // 0.005 rounds up
      {1, 20001, "0"},      // just below half of a hundredth
      {0, 10, "0"},
      {0, 0, "0"},          // nothing to transfer
      {5, 0, "0"},
      {15 * 1024 * 1024 - 1, 15 * 1024 * 1024, "100"},
      {(std::int64_t{1} << 40) / 3, std::int64_t{1} << 40, "33.33"},  // large sizes stay exact
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.done << "/" << c.total);
    EXPECT_EQ(percent_text(c.done, c.total), c.expected);
  }
}

}  // namespace
}  // namespace corvane::test
