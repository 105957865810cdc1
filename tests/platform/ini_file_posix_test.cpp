// The settings file on POSIX: owner-only modes, links, and files of other users.
#include "platform/ini_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/platform/ini_file_fixture.h"
#include "tests/support/file_mode.h"
#include "tests/support/temp_dir.h"

namespace corvane::platform {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;
using test::mode_of;

// A file created by a write is owner-only from the start.
TEST_F(IniFileTest, NewFileIsOwnerOnly) {
  ASSERT_TRUE(write("corv512", "pass", "secret"));
  EXPECT_EQ(mode_of(file()), 0600u);
}

// A 0644 file is replaced by a 0600 one, and the new value can be read back.
TEST_F(IniFileTest, ReplacedFileIsOwnerOnlyEvenWhenTheOldOneWasNot) {
  write_file(file(), "[corv512]\r\npass=old\r\n");
  ASSERT_EQ(::chmod(file().c_str(), 0644), 0);
  ASSERT_TRUE(write("corv512", "pass", "secret"));
  EXPECT_EQ(mode_of(file()), 0600u);
  EXPECT_EQ(read("corv512", "pass"), "secret");
}

// A symbolic link at cv.ini reads as empty and makes the write fail. The file it names keeps its
// bytes, and the link stays a link.
TEST_F(IniFileTest, SymbolicLinkIsNeitherReadNorFollowed) {
  fs::path target = dir_.path() / "target.ini";
  write_file(target, "[corv512]\r\nuser=planted\r\n");
  fs::create_symlink(target, file());
  EXPECT_EQ(read("corv512", "user"), "");
  EXPECT_FALSE(write("corv512", "user", "alice"));
  EXPECT_EQ(read_file(target), "[corv512]\r\nuser=planted\r\n");
  EXPECT_TRUE(fs::is_symlink(file()));
}

TEST_F(IniFileTest, FileOfAnotherUserIsNeitherReadNorReplaced) {
  // Only root can hand the file to another uid with chown; other users skip this test.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand a file to another user";
  const std::string planted = "[corv512]\r\nuser=planted\r\n";
  write_file(file(), planted);
  ASSERT_EQ(::chown(file().c_str(), 65534, 65534), 0);
  EXPECT_EQ(read("corv512", "user"), "");
  EXPECT_FALSE(write("corv512", "user", "alice"));
  EXPECT_EQ(read_file(file()), planted);
  // The refused write leaves no temporary file behind.
  EXPECT_EQ(other_entries(), 0u);
}

}  // namespace
}  // namespace corvane::platform
