// The settings file on Windows: cv.ini in the user's temporary directory, which the
// system takes from TMP (then TEMP), written by the same reader and writer as on POSIX.
#include "app/settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/paths.h"
#include "tests/support/temp_dir.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

class WindowsSettingsTest : public ::testing::Test {
 protected:
  fs::path file() const { return dir_.path() / "cv.ini"; }

  test::TempDir dir_;
  test::ScopedEnv tmp_{"TMP", dir_.str()};
  test::ScopedEnv temp_{"TEMP", dir_.str()};
};

TEST_F(WindowsSettingsTest, FileIsCvIniInTheTemporaryDirectory) {
  EXPECT_EQ(platform::native_path(settings_file()), file());
  EXPECT_EQ(settings_file(), legacy_settings_file());
}

TEST_F(WindowsSettingsTest, RememberedLoginKeepsEveryOtherLine) {
  write_file(file(), "; kept\n[corv512]\nuser=alice\n\n[corvane]\nwindow = 1,2,3,4\n");
  const std::string account = "\xD5\xC5\xC8\xFD";  // 张三
  const std::string password = " p\xC3\xDC\"w ";   // " p密"w "
  ASSERT_TRUE(write_setting(SETTING_USER, account));
  ASSERT_TRUE(write_setting(SETTING_PASS, password));
  EXPECT_EQ(read_setting(SETTING_USER), account);
  EXPECT_EQ(read_setting(SETTING_PASS), password);
  EXPECT_EQ(read_preference(PREFERENCE_WINDOW), "1,2,3,4");
  // The same bytes as the POSIX build writes: untouched lines as they were, new lines
  // in CR LF.
  EXPECT_EQ(read_file(file()), "; kept\n[corv512]\nuser=\xD5\xC5\xC8\xFD\r\npass=\" p\xC3\xDC\"w \"\r\n"
                               "\n[corvane]\nwindow = 1,2,3,4\n");
  clear_saved_login();
  EXPECT_EQ(read_setting(SETTING_USER), "");
  EXPECT_EQ(read_setting(SETTING_PASS), "");
  EXPECT_EQ(read_file(file()), "; kept\n[corv512]\nuser=\r\npass=\r\n\n[corvane]\nwindow = 1,2,3,4\n");
}

TEST_F(WindowsSettingsTest, NoFileReadsEmptyAndCreatesNothing) {
  EXPECT_EQ(read_setting(SETTING_USER), "");
  EXPECT_EQ(read_preference(PREFERENCE_LANGUAGE), "");
  EXPECT_FALSE(fs::exists(file()));
}

}  // namespace
}  // namespace corvane
