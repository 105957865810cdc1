#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/temp_dir.h"

namespace corvane::platform {
namespace {

namespace fs = std::filesystem;

using test::read_file;

// Only a regular file standing at the name itself is opened: a link to one (or to a
// device that never ends, or a fifo nobody writes to) is refused at once.
TEST(OpenRegularFile, RefusesLinksAndFifos) {
  test::TempDir dir;
  const fs::path file = dir.path() / "part";
  std::ofstream(file, std::ios::binary) << "12345";
  const fs::path link = dir.path() / "link";
  fs::create_symlink(file, link);
  const fs::path to_zero = dir.path() / "zero";
  fs::create_symlink("/dev/zero", to_zero);
  const fs::path fifo = dir.path() / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    const char* name;
    fs::path path;
  };
  const Case cases[] = {
      {"a link to a regular file", link},
      {"a link to a device", to_zero},
      {"a fifo", fifo},
  };
  for (const Case& c : cases) {
    for (const bool update : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (update ? ", for update" : ", for reading"));
      std::FILE* f = open_regular_file(c.path, update);
      EXPECT_EQ(f, nullptr);
      if (f) std::fclose(f);
    }
  }
  EXPECT_EQ(read_file(file), "12345");
}

// A link at the name, dangling or not, is refused: nothing is made where it points and
// the file it names is not written through.
TEST(CreateNewFile, RefusesLinks) {
  test::TempDir dir;
  const fs::path file = dir.path() / "theirs";
  std::ofstream(file, std::ios::binary) << "12345";
  const fs::path to_file = dir.path() / "link";
  fs::create_symlink(file, to_file);
  const fs::path dangling = dir.path() / "dangling";
  fs::create_symlink(dir.path() / "absent", dangling);
  for (const fs::path& link : {to_file, dangling}) {
    SCOPED_TRACE(link.filename().string());
    std::FILE* f = create_new_file(link);
    EXPECT_EQ(f, nullptr);
    if (f) std::fclose(f);
  }
  EXPECT_EQ(read_file(file), "12345");
  EXPECT_FALSE(fs::exists(dir.path() / "absent"));
}

}  // namespace
}  // namespace corvane::platform
