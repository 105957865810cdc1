#include "platform/files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "tests/support/temp_dir.h"

namespace corvane::platform {
namespace {

namespace fs = std::filesystem;

using test::read_file;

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
  EXPECT_EQ(read_file(file), "1234567");  // appended to, never truncated
  EXPECT_FALSE(fs::exists(dir.path() / "absent"));
}

// A new file takes the name it was given, Chinese characters included (the part file of
// a download is renamed into place by that name afterwards), and nothing that sits at
// the name already is opened, truncated or replaced.
TEST(CreateNewFile, MakesTheNamedFileAndNeverOpensAnExistingOne) {
  test::TempDir dir;
  const fs::path named = dir.path() / native_path("\xC9\xCF\xB4\xAB-\xB2\xE2\xCA\xD4.part");  // 上传-测试.part
  std::FILE* f = create_new_file(named);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(std::fwrite("ab\n\r\0z", 1, 6, f), 6u);  // written as bytes, no line-end translation
  ASSERT_EQ(std::fclose(f), 0);
  std::vector<fs::path> entries;
  for (const auto& e : fs::directory_iterator(dir.path())) entries.push_back(e.path().filename());
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0], named.filename());
  EXPECT_EQ(read_file(named), std::string("ab\n\r\0z", 6));

  struct Case {
    const char* name;
    fs::path path;
  };
  const fs::path folder = dir.path() / "folder";
  fs::create_directory(folder);
  const Case cases[] = {{"a file", named}, {"a folder", folder}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::FILE* again = create_new_file(c.path);
    EXPECT_EQ(again, nullptr);
    if (again) std::fclose(again);
  }
  EXPECT_EQ(read_file(named), std::string("ab\n\r\0z", 6));
  EXPECT_TRUE(fs::is_directory(folder));
}

}  // namespace
}  // namespace corvane::platform
