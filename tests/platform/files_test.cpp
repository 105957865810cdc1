#include "platform/files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/temp_dir.h"

namespace corvane::platform {
namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A regular file is opened for reading or for update, and opening for update never
// truncates; a directory or nothing at the name is refused. (Links and fifos: the POSIX
// tests.)
TEST(OpenRegularFile, OpensARegularFileAndNothingElse) {
  test::TempDir dir;
  const fs::path file = dir.path() / "part";
  std::ofstream(file, std::ios::binary) << "12345";
  struct Case {
    const char* name;
    fs::path path;
    bool opens;
  };
  const Case cases[] = {
      {"a regular file", file, true},
      {"a directory", dir.path(), false},
      {"nothing", dir.path() / "absent", false},
  };
  for (const Case& c : cases) {
    for (const bool update : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (update ? ", for update" : ", for reading"));
      std::int64_t size = -1;
      std::FILE* f = open_regular_file(c.path, update, &size);
      EXPECT_EQ(f != nullptr, c.opens);
      if (!f) continue;
      EXPECT_EQ(size, 5);
      if (update) {
        ASSERT_EQ(std::fseek(f, 0, SEEK_END), 0);
        ASSERT_EQ(std::fwrite("67", 1, 2, f), 2u);
      }
      std::fclose(f);
    }
  }
  EXPECT_EQ(contents(file), "1234567");  // appended to, never truncated
  EXPECT_FALSE(fs::exists(dir.path() / "absent"));
}

}  // namespace
}  // namespace corvane::platform
