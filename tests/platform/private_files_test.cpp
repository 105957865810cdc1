// Files kept for one user and the console's lines: what holds on every system.
#include "platform/private_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/console.h"
#include "platform/paths.h"
#include "tests/support/temp_dir.h"

namespace corvane::platform {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

// Only the files of the folder, by name.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  return names;
}

TEST(PrivateFilesTest, ReplacesWholeAndReadsBack) {
  test::TempDir dir;
  const fs::path folder = dir.path() / "state" / "corvane";
  std::string error;
  ASSERT_TRUE(make_private_folder(folder, error)) << error;
  ASSERT_TRUE(make_private_folder(folder, error)) << error;  // already there
  const fs::path file = folder / "a.session";

  std::string bytes = "left alone";
  EXPECT_FALSE(read_own_regular_file(file, 100, bytes));
  EXPECT_EQ(bytes, "");

  ASSERT_TRUE(replace_private_file(file, "first\n", error)) << error;
  ASSERT_TRUE(replace_private_file(file, std::string("second\0x\n", 9), error)) << error;
  EXPECT_TRUE(read_own_regular_file(file, 100, bytes));
  EXPECT_EQ(bytes, std::string("second\0x\n", 9));
  EXPECT_EQ(names_in(folder), std::vector<std::string>{"a.session"});  // nothing left beside it

  // A file larger than the caller takes is not one of its files.
  EXPECT_TRUE(read_own_regular_file(file, 9, bytes));
  EXPECT_FALSE(read_own_regular_file(file, 8, bytes));
  EXPECT_EQ(bytes, "");

  // A folder is no file: not read, not removed.
  EXPECT_FALSE(read_own_regular_file(folder, 100, bytes));
  EXPECT_FALSE(remove_file(folder));
  EXPECT_TRUE(fs::is_directory(folder));

  EXPECT_TRUE(remove_file(file));
  EXPECT_FALSE(remove_file(file));
  EXPECT_FALSE(remove_file(fs::path()));
}

TEST(PrivateFilesTest, FailuresLeaveTheOldFileAndSayWhere) {
  test::TempDir dir;
  std::string error;
  // No folder to write in.
  const fs::path missing = dir.path() / "none" / "a.session";
  EXPECT_FALSE(replace_private_file(missing, "x", error));
  EXPECT_NE(error.find("cannot write in"), std::string::npos) << error;
  EXPECT_FALSE(fs::exists(missing.parent_path()));

  // A folder standing at the file's name is not replaced.
  const fs::path taken = dir.path() / "taken";
  fs::create_directory(taken);
  write_file(taken / "inside", "kept");
  error.clear();
  EXPECT_FALSE(replace_private_file(taken, "x", error));
  EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
  EXPECT_EQ(read_file(taken / "inside"), "kept");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"taken"});

  // A file standing where the folder should be.
  write_file(dir.path() / "file", "x");
  error.clear();
  EXPECT_FALSE(make_private_folder(dir.path() / "file", error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(make_private_folder(dir.path() / "file" / "sub", error));
}

TEST(PrivateFilesTest, MakesAMissingFileAndKeepsAnExistingOne) {
  test::TempDir dir;
  const fs::path file = dir.path() / "shell_history";
  ASSERT_TRUE(make_private_file(file));
  EXPECT_EQ(read_file(file), "");
  write_file(file, "ls\n");
  ASSERT_TRUE(make_private_file(file));
  EXPECT_EQ(read_file(file), "ls\n");
  EXPECT_FALSE(make_private_file(dir.path() / "none" / "shell_history"));
}

TEST(PrivateFilesTest, TemporaryFilesAreNewEachTime) {
  const std::string picture("\x89PNG\r\n\x1a\n\0data", 13);
  const fs::path a = write_temporary_file("corvane-test-", ".png", picture);
  const fs::path b = write_temporary_file("corvane-test-", ".png", picture);
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());
  EXPECT_NE(a, b);
  for (const fs::path& p : {a, b}) {
    EXPECT_EQ(read_file(p), picture);
    EXPECT_TRUE(p.filename().string().starts_with("corvane-test-")) << p;
    EXPECT_EQ(p.extension(), ".png");
    EXPECT_FALSE(others_may_read(p));
    fs::remove(p);
  }
}

// Lines of a standard input that is no console: line ends of both kinds, a last line
// without one, then the end.
TEST(ConsoleLinesTest, RedirectedInputGivesItsLines) {
  if (is_terminal(StandardStream::input)) GTEST_SKIP() << "standard input is a terminal";
  std::istringstream typed("ls\r\nget \xE6\x96\x87.txt\n\nquit");
  std::streambuf* before = std::cin.rdbuf(typed.rdbuf());
  std::vector<std::string> lines;
  std::string line = "stale";
  ConsoleLine got;
  while ((got = read_console_line(line)) == ConsoleLine::line) lines.push_back(line);
  std::cin.rdbuf(before);
  std::cin.clear();
  EXPECT_EQ(got, ConsoleLine::end);
  EXPECT_EQ(line, "");
  EXPECT_EQ(lines, (std::vector<std::string>{"ls", "get \xE6\x96\x87.txt", "", "quit"}));
}

TEST(ConsoleTextTest, EnvironmentValuesComeAsTheyAre) {
  EXPECT_FALSE(environment_text("CORVANE_TEST_UNSET_VARIABLE").has_value());
  test::ScopedEnv env("CORVANE_TEST_VARIABLE", "a b=c");
  EXPECT_EQ(environment_text("CORVANE_TEST_VARIABLE"), std::optional<std::string>("a b=c"));
}

// A path typed as UTF-8 names the same file as its GBK text does.
TEST(ConsoleTextTest, Utf8PathsNameTheFilesOfTheirGbkTexts) {
  test::TempDir dir;
  const std::string name_utf8 = "\xE7\x9B\xAE\xE5\xBD\x95 \xE8\xAA\xA0.txt";  // 目录 誠.txt
  const fs::path typed = path_from_utf8(dir.path().string() + "/" + name_utf8);
  EXPECT_EQ(typed, native_path(gbk_from_native(dir.path()) + "/" + utf8_to_gbk(name_utf8)));
  write_file(typed, "x");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path())) names.push_back(gbk_from_native(entry.path().filename()));
  EXPECT_EQ(names, std::vector<std::string>{utf8_to_gbk(name_utf8)});
  EXPECT_EQ(path_from_utf8(""), fs::path());
}

}  // namespace
}  // namespace corvane::platform
