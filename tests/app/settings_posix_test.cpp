/*
 * Tests where login settings and preferences are stored on POSIX systems, through the settings
 * functions of app/settings.h. Each test points TMPDIR and XDG_CONFIG_HOME at fresh temporary
 * directories, so the new file is XDG_CONFIG_HOME/corvane/cv.ini and the old one is cv.ini
 * directly in the temporary directory. The tests check file contents byte for byte (CRLF lines
 * under a [corv512] section, preferences under [corvane]), and check permission bits through
 * mode_of. The parameterised cases cover moving a file from the old place to the new one on first
 * use, including a symbolic link or a folder left in the old place.
 */
#include "app/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "platform/paths.h"
#include "tests/support/file_mode.h"
#include "tests/support/temp_dir.h"

namespace corvane {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;
using test::mode_of;

// Every test gets its own temporary directory as the user's temporary directory, and
// its own configuration folder.
class SettingsTest : public ::testing::Test {
 protected:
  fs::path folder() const { return config_.path() / "corvane"; }
  fs::path file() const { return folder() / "cv.ini"; }
  // The old place is the bare temporary directory, with no corvane subfolder.
  fs::path old_file() const { return dir_.path() / "cv.ini"; }
  unsigned mode() const { return mode_of(file()); }
  // A settings file as an earlier run left it.
  void write_new(const std::string& bytes) {
    fs::create_directories(folder());
    write_file(file(), bytes);
  }

  // Members are built in declaration order, so the two directories exist before the ScopedEnv
  // initializers below read dir_.str() and config_.str().
  test::TempDir dir_;
  test::TempDir config_;
  test::ScopedEnv tmpdir_{"TMPDIR", dir_.str()};
  test::ScopedEnv config_home_{"XDG_CONFIG_HOME", config_.str()};
};

TEST_F(SettingsTest, FileLivesInTheConfigurationFolder) {
  EXPECT_EQ(platform::native_path(settings_file()), file());
  EXPECT_EQ(platform::native_path(legacy_settings_file()), old_file());
}

TEST_F(SettingsTest, FirstWriteMakesAPrivateFolderAndFile) {
  ASSERT_TRUE(write_setting("user", "alice"));
  // Folder 0700 and file 0600 keep the saved login readable only by its owner, whatever the umask.
  EXPECT_EQ(mode_of(folder()), 0700u);
  EXPECT_EQ(mode(), 0600u);
  EXPECT_EQ(read_file(file()), "[corv512]\r\nuser=alice\r\n");
  EXPECT_FALSE(fs::exists(old_file()));
}

TEST_F(SettingsTest, WithoutAConfigurationHomeTheFolderIsInHome) {
  test::TempDir home;
  test::ScopedEnv home_env("HOME", home.str());
  ::unsetenv("XDG_CONFIG_HOME");
  ASSERT_TRUE(write_setting("user", "alice"));
  EXPECT_EQ(read_file(home.path() / ".config" / "corvane" / "cv.ini"), "[corv512]\r\nuser=alice\r\n");
}

TEST_F(SettingsTest, AFolderThatCannotBeMadeLeavesTheFileInTheTemporaryDirectory) {
  write_file(config_.path() / "plain", "not a folder");
  // XDG_CONFIG_HOME now names a regular file, so corvane cannot be created under it; the write
  // still succeeds and goes to the temporary directory.
  test::ScopedEnv blocked("XDG_CONFIG_HOME", (config_.path() / "plain").string());
  ASSERT_TRUE(write_setting("user", "alice"));
  EXPECT_EQ(read_setting("user"), "alice");
  EXPECT_EQ(read_file(old_file()), "[corv512]\r\nuser=alice\r\n");
}

TEST_F(SettingsTest, PreferencesKeepTheLoginSectionUntouched) {
  write_new("[corv512]\r\nuser=alice\r\npass=pw\r\n");
  ASSERT_TRUE(write_preference(PREFERENCE_TRANSFERS, "4"));
  EXPECT_EQ(read_file(file()), "[corv512]\r\nuser=alice\r\npass=pw\r\n[corvane]\r\ntransfers=4\r\n");
  EXPECT_EQ(read_preference(PREFERENCE_TRANSFERS), "4");
  // Preferences are read only from [corvane], so the login key user in [corv512] is not visible
  // here.
  EXPECT_EQ(read_preference("user"), "");
  clear_saved_login();
  EXPECT_EQ(read_preference(PREFERENCE_TRANSFERS), "4");
}

// What a start finds in the old place (the temporary directory) and in the new one.
struct TakeOverCase {
  const char* name;
  // Selects what the test puts at the old path before the first use.
  enum class Old { none, file, symlink, directory } old_kind;
  const char* old_content;  // the old file's bytes (Old::file)
  const char* new_content;  // nullptr: no file in the new place yet
  bool write_first;         // the first use is a write of user=carol, else a read
  const char* expected_user;
  const char* expected_new;  // the new file afterwards; nullptr: none
  // Whether anything, even a dangling link, is still at the old path afterwards.
  bool old_remains;
};
// Names the case in test listings (ctest shows it) instead of the bytes of the struct.
void PrintTo(const TakeOverCase& c, std::ostream* os) { *os << c.name; }

const char OLD_FILE[] = "[corv512]\r\nuser=alice\r\npass=pw\r\n";
const char NEW_FILE[] = "[corv512]\r\nuser=bob\r\npass=pw2\r\n";

const TakeOverCase TAKE_OVER_CASES[] = {
    {"nothing_anywhere", TakeOverCase::Old::none, "", nullptr, false, "", nullptr, false},
    {"old_only_read_moves_it", TakeOverCase::Old::file, OLD_FILE, nullptr, false, "alice", OLD_FILE,
     false},
    {"old_only_write_moves_it_first", TakeOverCase::Old::file, OLD_FILE, nullptr, true, "carol",
     "[corv512]\r\nuser=carol\r\npass=pw\r\n", false},
    // The newer file wins and is never overwritten; the old one is left as it was.
    {"both_new_wins", TakeOverCase::Old::file, OLD_FILE, NEW_FILE, false, "bob", NEW_FILE, true},
    {"both_write_changes_the_new_one", TakeOverCase::Old::file, OLD_FILE, NEW_FILE, true, "carol",
     "[corv512]\r\nuser=carol\r\npass=pw2\r\n", true},
    {"new_only", TakeOverCase::Old::none, "", NEW_FILE, false, "bob", NEW_FILE, false},
    // A link in a shared temporary directory may point at anybody's file.
    {"old_is_a_link_left_alone", TakeOverCase::Old::symlink, OLD_FILE, nullptr, false, "", nullptr,
     true},
    {"old_is_a_folder_left_alone", TakeOverCase::Old::directory, "", nullptr, true, "carol",
     "[corv512]\r\nuser=carol\r\n", true},
    {"empty_old_file_moves", TakeOverCase::Old::file, "", nullptr, false, "", "", false},
};

class SettingsTakeOverTest : public SettingsTest, public ::testing::WithParamInterface<TakeOverCase> {};

TEST_P(SettingsTakeOverTest, OldFileIsMovedOnce) {
  const TakeOverCase& c = GetParam();
  test::TempDir elsewhere;
  switch (c.old_kind) {
    case TakeOverCase::Old::none: break;
    case TakeOverCase::Old::file: write_file(old_file(), c.old_content); break;
    case TakeOverCase::Old::symlink:
      write_file(elsewhere.path() / "target.ini", c.old_content);
      // The link stands in the shared temporary directory and points at a file in another
      // directory; the case expects it to be neither read nor moved, so the user reads as empty.
      fs::create_symlink(elsewhere.path() / "target.ini", old_file());
      break;
    // A folder named cv.ini cannot be moved as a settings file; the write then creates a new file
    // holding only user=carol.
    case TakeOverCase::Old::directory: fs::create_directory(old_file()); break;
  }
  if (c.new_content) write_new(c.new_content);

  if (c.write_first) {
    ASSERT_TRUE(write_setting("user", "carol"));
  }
  EXPECT_EQ(read_setting("user"), c.expected_user);

  if (c.expected_new) {
    EXPECT_EQ(read_file(file()), c.expected_new);
    // What this program moved or wrote is the user's own.
    if (!c.new_content || c.write_first) {
      EXPECT_EQ(mode(), 0600u);
    }
    if (!c.new_content) {
      EXPECT_EQ(mode_of(folder()), 0700u);
    }
  } else {
    EXPECT_FALSE(fs::exists(file()));
  }
  // symlink_status looks at the path itself, so a link counts as present even when its target is
  // ignored.
  EXPECT_EQ(fs::exists(fs::symlink_status(old_file())), c.old_remains);
  if (c.old_kind == TakeOverCase::Old::file && c.old_remains) {
    EXPECT_EQ(read_file(old_file()), c.old_content);
  }
  if (c.old_kind == TakeOverCase::Old::symlink) {
    EXPECT_EQ(read_file(elsewhere.path() / "target.ini"), c.old_content);
  }
  // Once moved, a second start finds the same values and nothing more to move.
  EXPECT_EQ(read_setting("user"), c.expected_user);
}

// The generator names each instance after the case, so the names must stay made only of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, SettingsTakeOverTest, ::testing::ValuesIn(TAKE_OVER_CASES),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(SettingsTest, NoFileReadsEmptyAndCreatesNothing) {
  EXPECT_EQ(read_setting("user"), "");
  EXPECT_EQ(read_setting("pass"), "");
  EXPECT_FALSE(fs::exists(file()));
}

TEST_F(SettingsTest, UserSetPassEmpty) {
  write_new("[corv512]\r\nuser=alice\r\npass=\r\n");
  EXPECT_EQ(read_setting("user"), "alice");
  EXPECT_EQ(read_setting("pass"), "");
}

TEST_F(SettingsTest, PassWithoutUser) {
  // Bare LF line endings are read as well as CRLF.
  write_new("[corv512]\npass=pw\n");
  EXPECT_EQ(read_setting("user"), "");
  EXPECT_EQ(read_setting("pass"), "pw");
}

TEST_F(SettingsTest, OtherSectionsAreNotOurs) {
  // The section name must match exactly; a near neighbour such as corv511 is ignored.
  write_new("[corv511]\r\nuser=alice\r\npass=pw\r\n");
  EXPECT_EQ(read_setting("user"), "");
}

TEST_F(SettingsTest, RememberedLoginRoundTrip) {
  // Bytes outside ASCII, leading and trailing spaces and a double quote must all come back
  // unchanged.
  const std::string account = "\xD5\xC5\xC8\xFD";  // 张三
  const std::string password = " p\xC3\xDC\"w ";   // " p密"w "
  ASSERT_TRUE(write_setting("user", account));
  ASSERT_TRUE(write_setting("pass", password));
  EXPECT_EQ(read_setting("user"), account);
  EXPECT_EQ(read_setting("pass"), password);
  EXPECT_EQ(mode(), 0600u);
}

TEST_F(SettingsTest, ClearSavedLoginWritesEmptyKeysAndKeepsTheRest) {
  write_new(
             "; kept\r\n[corv512]\r\nuser=alice\r\nextra=1\r\npass=pw\r\n\r\n[other]\r\nuser=bob\r\n");
  // A looser mode set beforehand shows that clearing the login also tightens the file back to
  // 0600.
  ASSERT_EQ(::chmod(file().c_str(), 0644), 0);
  clear_saved_login();
  // Only the values of user and pass in [corv512] are emptied; the comment, the extra key, blank
  // lines and the other section's user stay.
  EXPECT_EQ(read_file(file()),
            "; kept\r\n[corv512]\r\nuser=\r\nextra=1\r\npass=\r\n\r\n[other]\r\nuser=bob\r\n");
  EXPECT_EQ(read_setting("user"), "");
  EXPECT_EQ(read_setting("pass"), "");
  EXPECT_EQ(mode(), 0600u);
}

TEST_F(SettingsTest, ClearSavedLoginWithoutFileCreatesEmptyKeys) {
  clear_saved_login();
  EXPECT_EQ(read_file(file()), "[corv512]\r\nuser=\r\npass=\r\n");
}

TEST_F(SettingsTest, LongValueIsCutToTheBuffer) {
  std::string value(SETTINGS_BUFFER_SIZE + 100, 'x');
  ASSERT_TRUE(write_setting("pass", value));
  // A value of SETTINGS_BUFFER_SIZE + 100 characters is written in full, but a read returns only
  // its first SETTINGS_BUFFER_SIZE - 1 characters.
  EXPECT_EQ(read_setting("pass"), value.substr(0, SETTINGS_BUFFER_SIZE - 1));
}

TEST_F(SettingsTest, UnusableFolderAndTemporaryDirectoryFailSilently) {
  write_file(config_.path() / "plain", "not a folder");
  test::ScopedEnv blocked("XDG_CONFIG_HOME", (config_.path() / "plain").string());
  // With both the configuration folder and the temporary directory unusable, the write reports
  // false and clearing is called only to show it returns quietly.
  test::ScopedEnv gone("TMPDIR", (dir_.path() / "gone").string());
  EXPECT_FALSE(write_setting("user", "alice"));
  clear_saved_login();
  EXPECT_EQ(read_setting("user"), "");
}

}  // namespace
}  // namespace corvane
