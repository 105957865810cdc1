// corvane-cli names places and files by path against the local service: directories by
// number or by name, sub-directories and files by name, repeated names refused with
// their candidates until --id or a number picks one, and what is not there as status 4.
#include <gtest/gtest.h>

#include "localservice/store.h"
#include "tests/cli/cli_service_fixture.h"
#include "tests/support/gbk.h"

namespace corvane::test {
namespace {

class CliPathsTest : public CliServiceTest {
 protected:
  void SetUp() override {
    CliServiceTest::SetUp();
    // Names that repeat, as a space gathers them over the years: written into the
    // service's own data (its forms refuse a second directory of one name).
    local::Store store;
    std::string error;
    ASSERT_TRUE(store.open((data.path() / "corvane.db").string(), &error)) << error;
    const auto account = store.account("demo");
    ASSERT_TRUE(account);
    auto add_directory = [&](const std::string& name) {
      local::Directory d = store.directories(account->id).front();
      d.id = 0;
      d.name = gbk(name);
      d.password.clear();
      d.upload_code = "code" + name;
      return std::to_string(store.add_directory(d));
    };
    auto add_file = [&](const std::string& directory, const std::string& sub, const std::string& name) {
      local::File f;
      f.account_id = account->id;
      f.directory_id = std::stoll(directory);
      f.subdirectory = gbk(sub);
      f.name = gbk(name);
      f.size = 1;
      f.uploaded = 1700000000;
      f.blob = "missing";
      f.access_key = "key" + std::to_string(++files_added);
      return std::to_string(store.add_file(f));
    };
    documents = "1";
    second_documents = add_directory("文档");
    named_two = add_directory("2");  // digits that number another directory (照片)
    named_123 = add_directory("123");  // digits that number nothing
    add_file(second_documents, "", "第二份.txt");
    add_file(named_two, "", "named-two.txt");
    add_file(named_123, "", "one-two-three.txt");
    duplicate_a = add_file(documents, "", "dup.txt");
    duplicate_b = add_file(documents, "", "dup.txt");
    add_file(documents, "", "2023年");  // a file named like the sub-directory beside it
  }

  std::string documents, second_documents, named_two, named_123, duplicate_a, duplicate_b;
  int files_added = 0;
};

TEST_F(CliPathsTest, EachLevelByNameOrNumber) {
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string in_out;  // a text of standard output ("" for none)
    std::string in_err;  // a text of standard error
  };
  const std::vector<Case> cases = {
      // Root directories: a number, a unique name, a name with a leading or trailing "/".
      {{"ls", "1"}, 0, "\t说明.txt\n", ""},
      {{"ls", "音乐视频"}, 0, "\tvoice.wma\n", ""},
      {{"ls", "/音乐视频/"}, 0, "\tvoice.wma\n", ""},
      // Digits are the number when a directory has it, else a name.
      {{"ls", "2"}, 0, "\t截图\n", ""},
      {{"ls", "123"}, 0, "\tone-two-three.txt\n", ""},
      {{"ls", "2", "--id", named_two}, 0, "\tnamed-two.txt\n", ""},
      // Sub-directories by name, under a directory by number or by name.
      {{"ls", "1/2023年"}, 0, "\t会议记录.txt\n", ""},
      {{"ls", "照片/截图"}, 0, "\ticon.bmp\n", ""},
      {{"ls", "照片/截图/"}, 0, "\ticon.bmp\n", ""},
      // Files by path.
      {{"link", "1/2023年/会议记录.txt"}, 0, "http://", ""},
      {{"link", "照片/截图/icon.bmp"}, 0, "http://", ""},
      {{"link", "1", "说明.txt"}, 0, "http://", ""},  // the two-argument form
      {{"link", "1/2023年", "会议记录.txt"}, 0, "http://", ""},
      {{"link", "1/", "说明.txt"}, 0, "http://", ""},
      // Not there: status 4, with what is missing named.
      {{"ls", "999"}, 4, "", "no directory 999"},
      {{"ls", "无此目录"}, 4, "", "no directory 无此目录"},
      {{"ls", "1/无此目录"}, 4, "", "no sub-directory 无此目录 in 1"},
      {{"ls", "1/说明.txt"}, 4, "", "(说明.txt is a file)"},
      {{"link", "1/2023年/无.txt"}, 4, "", "no file 无.txt in 1/2023年"},
      {{"link", "1/2023年"}, 0, "http://", ""},  // the file: a sub-directory has no address
      {{"link", "照片/截图"}, 4, "", "(截图 is a sub-directory)"},
      {{"rm", "1/无.txt"}, 4, "", "no file 无.txt in 1"},
      {{"rmdir", "无此目录"}, 4, "", "no directory 无此目录"},
      {{"ls", "1", "--id", "999"}, 4, "", "no directory 1 numbered 999"},
      // What cannot name what the command works on: a usage error.
      {{"ls", "1//2023年"}, 2, "", "is not a path"},
      {{"ls", "1/2023年/会议记录.txt"}, 2, "", "sub-directories hold files only"},
      {{"rmdir", "1/2023年"}, 2, "", "is not a root directory"},
      {{"link", "1"}, 2, "", "this needs DIR/NAME"},
      {{"ls", "1/2023年", "--id", "5"}, 2, "", "a sub-directory has no id"},
      {{"ls", "1", "--id", "x"}, 2, "", "--id takes"},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const auto& a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    auto r = owner(c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << r.out << r.err;
    if (!c.in_out.empty()) {
      EXPECT_NE(r.out.find(c.in_out), std::string::npos) << r.out;
    }
    if (c.exit_code != 0) {
      EXPECT_EQ(r.out, "");
    }
    if (!c.in_err.empty()) {
      EXPECT_NE(r.err.find(c.in_err), std::string::npos) << r.err;
    }
  }
}

TEST_F(CliPathsTest, RepeatedNamesAreRefusedWithTheirCandidates) {
  // Two directories named 文档: nothing happens, and both numbers are offered.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"ls", "文档"}, {"rmdir", "文档"}, {"link", "文档/说明.txt"}, {"rm", "文档", "说明.txt"}}) {
    SCOPED_TRACE(args[0]);
    auto r = owner(args);
    EXPECT_EQ(r.exit_code, 2) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("文档 names 2 entries:"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("\n  directory 1\t文档\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("\n  directory " + second_documents + "\t文档\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("by its number"), std::string::npos) << r.err;
  }
  EXPECT_EQ(directory("文档"), "1");  // still there: rmdir did nothing
  ASSERT_EQ(rows(second_documents).size(), 1u);

  // Two files named dup.txt: both ids offered, --id picks one.
  auto both = owner({"rm", "1/dup.txt"});
  EXPECT_EQ(both.exit_code, 2) << both.err;
  EXPECT_NE(both.err.find("\n  file " + duplicate_a + "\t"), std::string::npos) << both.err;
  EXPECT_NE(both.err.find("\n  file " + duplicate_b + "\t"), std::string::npos) << both.err;
  EXPECT_NE(both.err.find("--id"), std::string::npos) << both.err;
  auto json = owner({"--json", "rm", "1/dup.txt"});
  EXPECT_EQ(json.exit_code, 2);
  EXPECT_EQ(json_of(json)["ok"], false);

  // A sub-directory and a file of one name: the trailing "/" or the id says which.
  auto either = owner({"rm", "1/2023年"});
  EXPECT_EQ(either.exit_code, 2) << either.err;
  EXPECT_NE(either.err.find("\n  sub-directory\t2023年/"), std::string::npos) << either.err;
  EXPECT_NE(either.err.find("end the path with /"), std::string::npos) << either.err;

  ASSERT_EQ(owner({"rm", "1/dup.txt", "--id", duplicate_b}).out, "文件删除成功\n");
  auto listing = rows("1");
  std::vector<std::string> dup_ids;
  for (const auto& row : listing)
    if (row["name"] == "dup.txt") dup_ids.push_back(std::to_string(row["id"].get<long long>()));
  EXPECT_EQ(dup_ids, std::vector<std::string>{duplicate_a});
  // An id of another name picks nothing.
  EXPECT_EQ(owner({"rm", "1/说明.txt", "--id", duplicate_a}).exit_code, 4);

  // By number, or by --id, the second 文档 is reached and changed.
  ASSERT_EQ(owner({"rename", second_documents + "/第二份.txt", "第三份.txt"}).exit_code, 0);
  EXPECT_TRUE(row_named(rows(second_documents), "第三份.txt").is_object());
  ASSERT_EQ(owner({"edit-dir", "文档", "旧文档", "--id", second_documents}).out, "目录编辑成功\n");
  EXPECT_EQ(directory("旧文档"), second_documents);
  EXPECT_EQ(directory("文档"), "1");
}

TEST_F(CliPathsTest, EveryCommandTakesPathsAndKeepsItsOlderForm) {
  // rm: a file by path, a sub-directory with the trailing "/", and the older form.
  ASSERT_EQ(owner({"rm", "1/2023年/报表.xls"}).out, "文件删除成功\n");
  EXPECT_EQ(rows("1/2023年").size(), 1u);
  ASSERT_EQ(owner({"rm", "1", "notes.txt"}).out, "文件删除成功\n");
  EXPECT_EQ(row_named(rows("1"), "notes.txt"), nullptr);

  // rename: by path and by the older form; --to a directory by name.
  ASSERT_EQ(owner({"rename", "文档/说明.txt", "说明书.txt", "--to", "音乐视频", "--id", "1"}).exit_code, 2);
  ASSERT_EQ(owner({"rename", "1/说明.txt", "说明书.txt", "--to", "音乐视频"}).out, "文件编辑成功\n");
  EXPECT_TRUE(row_named(rows("3"), "说明书.txt").is_object());
  ASSERT_EQ(owner({"rename", "3", "说明书.txt", "说明.txt", "--to", "1"}).out, "文件编辑成功\n");
  EXPECT_TRUE(row_named(rows("1"), "说明.txt").is_object());
  auto ambiguous_target = owner({"rename", "1/说明.txt", "x.txt", "--to", "文档"});
  EXPECT_EQ(ambiguous_target.exit_code, 2) << ambiguous_target.err;
  EXPECT_NE(ambiguous_target.err.find("directory " + second_documents), std::string::npos);
  EXPECT_EQ(owner({"rename", "1/说明.txt", "x.txt", "--to", "无此目录"}).exit_code, 4);
  EXPECT_TRUE(row_named(rows("1"), "说明.txt").is_object());

  // edit-subdir: by path, moved to a directory named.
  ASSERT_EQ(owner({"edit-subdir", "1/2023年", "2024年", "--to", "123"}).out, "子目录编辑成功\n");
  EXPECT_EQ(rows(named_123 + "/2024年").size(), 1u);
  ASSERT_EQ(owner({"edit-subdir", named_123, "2024年", "2025年"}).exit_code, 0);
  EXPECT_EQ(owner({"edit-subdir", "1/2023年", "x"}).exit_code, 4);  // a file of that name is no sub-directory

  // edit-dir and rmdir by name.
  ASSERT_EQ(owner({"edit-dir", "音乐视频", "媒体"}).out, "目录编辑成功\n");
  EXPECT_EQ(directory("媒体"), "3");
  ASSERT_EQ(owner({"rmdir", "媒体"}).out, "文件删除成功\n");
  EXPECT_EQ(directory("媒体"), "");
}

}  // namespace
}  // namespace corvane::test
