// Paths on POSIX: native paths in UTF-8, the XDG folders and the temporary directory
// from the environment, owner-only modes, and links.
#include "platform/paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/support/file_mode.h"
#include "tests/support/temp_dir.h"

namespace corvane::platform {
namespace {

namespace fs = std::filesystem;
using test::mode_of;

// 誠 is D5 5C: its trail byte is a backslash.
#define CHENG "\xD5\x5C"

TEST(PathsTest, NativePathRoundTrip) {
  const std::string gbk = "/tmp/\xC4\xBF\xC2\xBC/" CHENG ".txt";  // /tmp/目录/誠.txt
  fs::path native = native_path(gbk);
  EXPECT_EQ(native.native(), "/tmp/\xE7\x9B\xAE\xE5\xBD\x95/\xE8\xAA\xA0.txt");  // UTF-8
  EXPECT_EQ(gbk_from_native(native), gbk);
}

struct TempDirCase {
  const char* name;
  const char* tmpdir;  // nullptr: unset
  std::string expected;
};
// Names the case in test listings (ctest shows it) instead of the bytes of the struct.
void PrintTo(const TempDirCase& c, std::ostream* os) { *os << c.name; }

class TempDirectoryTest : public ::testing::TestWithParam<TempDirCase> {};

TEST_P(TempDirectoryTest, EndsInSeparator) {
  const TempDirCase& c = GetParam();
  test::ScopedEnv env("TMPDIR", c.tmpdir ? c.tmpdir : "");
  if (!c.tmpdir) ::unsetenv("TMPDIR");
  EXPECT_EQ(temp_directory(), c.expected);
}

const TempDirCase TEMP_DIR_CASES[] = {
    {"unset", nullptr, "/tmp/"},
    {"empty", "", "/tmp/"},
    {"set", "/var/tmp/u", "/var/tmp/u/"},
    {"set_with_separator", "/var/tmp/u/", "/var/tmp/u/"},
    {"gbk_name", "/tmp/\xE7\x9B\xAE\xE5\xBD\x95" /* /tmp/目录 in UTF-8 */,
     "/tmp/\xC4\xBF\xC2\xBC/"},
    // No GBK form: a path with "?" in it would lead nowhere.
    {"name_without_gbk_form", "/tmp/\xF0\x9F\x98\x80", "/tmp/"},
};

INSTANTIATE_TEST_SUITE_P(Cases, TempDirectoryTest, ::testing::ValuesIn(TEMP_DIR_CASES),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

struct ConfigDirCase {
  const char* name;
  const char* xdg;   // nullptr: unset
  const char* home;  // nullptr: unset
  std::string expected;
};
// Names the case in test listings (ctest shows it) instead of the bytes of the struct.
void PrintTo(const ConfigDirCase& c, std::ostream* os) { *os << c.name; }

class ConfigDirectoryTest : public ::testing::TestWithParam<ConfigDirCase> {};

TEST_P(ConfigDirectoryTest, NamesTheFolderInTheConfigurationHome) {
  const ConfigDirCase& c = GetParam();
  test::ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg ? c.xdg : "");
  test::ScopedEnv home("HOME", c.home ? c.home : "");
  if (!c.xdg) ::unsetenv("XDG_CONFIG_HOME");
  if (!c.home) ::unsetenv("HOME");
  EXPECT_EQ(config_directory("corvane"), c.expected);
}

const ConfigDirCase CONFIG_DIR_CASES[] = {
    {"xdg_set", "/cfg", "/home/u", "/cfg/corvane/"},
    {"xdg_with_separator", "/cfg/", "/home/u", "/cfg/corvane/"},
    {"xdg_unset_uses_home", nullptr, "/home/u", "/home/u/.config/corvane/"},
    {"xdg_empty_uses_home", "", "/home/u/", "/home/u/.config/corvane/"},
    // A relative value would mean another folder for every working directory.
    {"xdg_relative_uses_home", "cfg", "/home/u", "/home/u/.config/corvane/"},
    {"gbk_name", "/\xE7\x9B\xAE\xE5\xBD\x95" /* /目录 in UTF-8 */, nullptr, "/\xC4\xBF\xC2\xBC/corvane/"},
    {"xdg_without_gbk_form_uses_home", "/\xF0\x9F\x98\x80", "/home/u", "/home/u/.config/corvane/"},
    {"nothing", nullptr, nullptr, ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, ConfigDirectoryTest, ::testing::ValuesIn(CONFIG_DIR_CASES),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Where downloads go by default: a folder of that name already in the home directory,
// else the desktop's download folder when user-dirs.dirs names an existing one, else the
// home directory.
TEST(DownloadRootTest, FollowsTheDesktopsDownloadFolderButKeepsAnExistingOne) {
  struct Case {
    const char* name;
    const char* user_dirs;     // the line in user-dirs.dirs, nullptr: no file
    const char* make;          // a folder made under home before the call, "" none
    const char* expected;      // under home
  } cases[] = {
      {"no user-dirs file", nullptr, "", "dl"},
      {"download folder under home", "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"", "Downloads", "Downloads/dl"},
      {"a folder with a Chinese name", "XDG_DOWNLOAD_DIR=\"$HOME/\xE4\xB8\x8B\xE8\xBD\xBD\"" /* 下载 */,
       "\xE4\xB8\x8B\xE8\xBD\xBD", "\xCF\xC2\xD4\xD8/dl"},
      {"named folder missing", "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"", "", "dl"},
      {"download folder is home itself", "XDG_DOWNLOAD_DIR=\"$HOME/\"", "", "dl"},
      {"relative value ignored", "XDG_DOWNLOAD_DIR=\"Downloads\"", "Downloads", "dl"},
      {"unterminated value ignored", "XDG_DOWNLOAD_DIR=\"$HOME/Downloads", "Downloads", "dl"},
      {"existing folder in home wins", "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"", "dl", "dl"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir home;
    test::ScopedEnv home_env("HOME", home.str());
    test::ScopedEnv config_env("XDG_CONFIG_HOME", (home.path() / ".config").string());
    fs::create_directories(home.path() / ".config");
    if (c.user_dirs) {
      std::FILE* f = std::fopen((home.path() / ".config" / "user-dirs.dirs").c_str(), "w");
      ASSERT_NE(f, nullptr);
      std::fprintf(f, "# written by the test\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n%s\n", c.user_dirs);
      std::fclose(f);
    }
    if (*c.make) fs::create_directories(home.path() / c.make);
    // home.str() is plain ASCII here, the same in GBK.
    EXPECT_EQ(download_root("dl"), home.str() + "/" + c.expected);
  }
}

TEST(PrivateDirectoryTest, MakesParentsAndAnOwnerOnlyFolder) {
  test::TempDir dir;
  const fs::path made = dir.path() / "a" / "b";
  EXPECT_TRUE(make_private_directory(made.string() + "/"));
  EXPECT_TRUE(fs::is_directory(made));
  EXPECT_EQ(mode_of(made), 0700u);
  EXPECT_TRUE(make_private_directory(made.string()));  // already there

  fs::create_symlink(made, dir.path() / "link");
  EXPECT_FALSE(make_private_directory((dir.path() / "link").string()));
  test::write_file(dir.path() / "file", "x");
  EXPECT_FALSE(make_private_directory((dir.path() / "file" / "sub").string()));
  EXPECT_FALSE(make_private_directory(""));
}

TEST(TakeOverFileTest, MovesAcrossFoldersWithoutReplacing) {
  test::TempDir dir;
  const fs::path from = dir.path() / "old.ini", to = dir.path() / "new" / "cv.ini";
  fs::create_directory(dir.path() / "new");
  EXPECT_EQ(take_over_file(from.string(), to.string()), TakeOver::nothing);

  test::write_file(from, "a=1\r\n");
  ASSERT_EQ(::chmod(from.c_str(), 0644), 0);
  EXPECT_EQ(take_over_file(from.string(), to.string()), TakeOver::moved);
  EXPECT_FALSE(fs::exists(from));
  EXPECT_EQ(test::read_file(to), "a=1\r\n");
  EXPECT_EQ(mode_of(to), 0600u);

  test::write_file(from, "a=2\r\n");
  EXPECT_EQ(take_over_file(from.string(), to.string()), TakeOver::target_exists);
  EXPECT_EQ(test::read_file(from), "a=2\r\n");
  EXPECT_EQ(test::read_file(to), "a=1\r\n");
  EXPECT_EQ(take_over_file(to.string(), to.string()), TakeOver::nothing);

  // No temporary file is left beside the new one.
  int entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path() / "new")) ++entries;
  EXPECT_EQ(entries, 1);
}

TEST(TakeOverFileTest, LinksAndFoldersAreLeftAlone) {
  test::TempDir dir;
  test::write_file(dir.path() / "target", "secret");
  fs::create_symlink(dir.path() / "target", dir.path() / "link");
  fs::create_directory(dir.path() / "folder");
  EXPECT_EQ(take_over_file((dir.path() / "link").string(), (dir.path() / "a").string()), TakeOver::refused);
  EXPECT_EQ(take_over_file((dir.path() / "folder").string(), (dir.path() / "b").string()), TakeOver::refused);
  EXPECT_TRUE(fs::is_symlink(dir.path() / "link"));
  EXPECT_TRUE(fs::is_directory(dir.path() / "folder"));
  EXPECT_FALSE(fs::exists(dir.path() / "a"));
  EXPECT_FALSE(fs::exists(dir.path() / "b"));
  // A destination folder that is not there: nothing moves.
  EXPECT_EQ(take_over_file((dir.path() / "target").string(), (dir.path() / "none" / "c").string()),
            TakeOver::failed);
  EXPECT_EQ(test::read_file(dir.path() / "target"), "secret");
}

}  // namespace
}  // namespace corvane::platform
