// corvane-cli against the local service: files in and out (Chinese names, sub-directories,
// the 15 MB limit), short links, renaming, moving, re-passwording and deleting, the
// recovery of deleted files, and the download records.
#include <gtest/gtest.h>
#include <httplib.h>

#include <fstream>
#include <random>

#include "http/page_fetcher.h"
#include "localservice/store.h"
#include "tests/cli/cli_service_fixture.h"
#include "tests/support/gbk.h"
#include "tests/support/random_bytes.h"

namespace corvane::test {
namespace {

class CliFilesTest : public CliServiceTest {
 protected:
  void SetUp() override {
    CliServiceTest::SetUp();
    documents = directory("文档");
    ASSERT_FALSE(documents.empty());
  }
  // A local file with these bytes; its path (UTF-8).
  std::string local_file(const std::string& name, const std::string& bytes) {
    const auto path = files.path() / name;
    write_file(path, bytes);
    return path.string();
  }
  // Downloads name from place into a fresh directory; the bytes that arrived.
  std::string fetch(const std::string& place, const std::string& name) {
    TempDir out;
    auto r = owner({"get", place, name, "-o", out.str()});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return read_file(out.path() / name);
  }

  std::string documents;
};

TEST_F(CliFilesTest, UploadThenDownloadGivesTheSameBytes) {
  struct Case {
    const char* name;
    std::size_t size;
  };
  // Binary content may hold anything, also what looks like the form's delimiter.
  const Case cases[] = {{"a b.bin", 1 << 20}, {"报告 第2版.doc", 70001}, {"空文件.txt", 0}};
  std::vector<std::string> args = {"put", documents};
  std::map<std::string, std::string> contents;
  for (const Case& c : cases) {
    std::string bytes = random_bytes(c.size, c.size);
    if (bytes.size() > 100) bytes.replace(50, 46, "\r\n-----------------------------7de15037c013e--");
    contents[c.name] = bytes;
    args.push_back(local_file(c.name, bytes));
  }
  auto put = owner(args);
  ASSERT_EQ(put.exit_code, 0) << put.err;
  EXPECT_NE(put.out.find("报告 第2版.doc: 文件上传完成"), std::string::npos) << put.out;

  const auto listing = rows(documents);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto row = row_named(listing, c.name);
    ASSERT_TRUE(row.is_object());
    EXPECT_EQ(row["kind"], "file");
    EXPECT_EQ(row["size_text"], std::to_string((c.size + 1023) / 1024) + "KB");
    EXPECT_EQ(row["size"], (c.size + 1023) / 1024 * 1024);
    EXPECT_TRUE(fetch(documents, c.name) == contents[c.name]);
  }

  // Into a new sub-directory, made with its first file, and out again.
  const std::string bytes = random_bytes(5000, 7);
  auto sub = owner({"--json", "put", documents, local_file("图.png", bytes), "--subdir", "新目录"});
  ASSERT_EQ(sub.exit_code, 0) << sub.err;
  EXPECT_EQ(json_of(sub)["result"]["files"][0]["status"], "done");
  EXPECT_EQ(row_named(rows(documents), "新目录")["kind"], "subdirectory");
  EXPECT_EQ(row_named(rows(documents), "图.png"), nullptr);  // inside, not beside it
  EXPECT_TRUE(fetch(documents + "/新目录", "图.png") == bytes);
}

TEST_F(CliFilesTest, ListingRowsCarryEveryColumn) {
  const auto listing = rows(documents);
  ASSERT_TRUE(listing.is_array());
  ASSERT_FALSE(listing.empty());
  // Sub-directories first, with null where they have no value.
  EXPECT_EQ(listing[0]["kind"], "subdirectory");
  EXPECT_EQ(listing[0]["name"], "2023年");
  EXPECT_EQ(listing[0]["size"], nullptr);
  std::vector<std::string> keys;
  for (const auto& [key, value] : listing[1].items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"kind", "id", "name", "size", "size_text", "time", "time_text",
                                            "address", "files"}));
  EXPECT_EQ(listing[1]["address"].get<std::string>().rfind("http://demo." + service->domain() + "/", 0), 0u);

  const auto inside = rows(documents + "/2023年");
  ASSERT_EQ(inside.size(), 2u);
  EXPECT_EQ(inside[0]["name"], "会议记录.txt");
  EXPECT_EQ(inside[1]["name"], "报表.xls");
  EXPECT_EQ(inside[1]["size_text"], "18KB");
  EXPECT_EQ(inside[1]["size"], 18 * 1024);
  EXPECT_EQ(owner({"ls", documents + "/无此目录"}).exit_code, 4);
}

TEST_F(CliFilesTest, FifteenMegabytesIsTheLimit) {
  const std::size_t limit = 15 * 1024 * 1024;
  auto r = owner({"--json", "put", documents, local_file("limit.bin", std::string(limit, 'x')),
                  local_file("over.bin", std::string(limit + 1, 'y'))});
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_NE(r.err.find("over.bin: 上传文件过大，限制15MB内"), std::string::npos) << r.err;
  const auto doc = json_of(r);
  EXPECT_EQ(doc["error"]["code"], "refused");
  EXPECT_EQ(doc["result"]["files"][0]["status"], "done");
  EXPECT_EQ(doc["result"]["files"][1]["status"], "failed");
  EXPECT_EQ(doc["result"]["files"][1]["reason"], "larger than 15 MB");
  const auto listing = rows(documents);
  EXPECT_TRUE(row_named(listing, "limit.bin").is_object());
  EXPECT_EQ(row_named(listing, "over.bin"), nullptr);
}

TEST_F(CliFilesTest, WhatCannotBeReadIsNotSentAsAnEmptyFile) {
  // A file this machine cannot read is a local failure, not the service's refusal.
  auto missing = owner({"put", documents, (files.path() / "missing.txt").string()});
  EXPECT_EQ(missing.exit_code, 5) << missing.err;
  // A folder needs -r; with it, a folder without files is refused.
  auto folder = owner({"put", documents, files.str()});
  EXPECT_EQ(folder.exit_code, 2);
  EXPECT_NE(folder.err.find("use -r"), std::string::npos) << folder.err;
  auto empty = owner({"put", "-r", documents, files.str()});
  EXPECT_EQ(empty.exit_code, 1);
  EXPECT_NE(empty.err.find("the folder holds no files"), std::string::npos) << empty.err;
  const auto listing = rows(documents);
  EXPECT_EQ(row_named(listing, "missing.txt"), nullptr);
  EXPECT_EQ(listing.size(), 5u);  // the demo's 2023年 and four files
}

// A download that cannot be stored here says so, with its own status: the service did
// nothing wrong.
TEST_F(CliFilesTest, ADownloadThatCannotBeStoredHereIsALocalFailure) {
  const std::filesystem::path blocker = files.path() / "a-file";
  std::ofstream(blocker) << "x";
  auto r = owner({"--json", "get", documents, "说明.txt", "-o", (blocker / "sub").string()});
  EXPECT_EQ(r.exit_code, 5) << r.err;
  EXPECT_NE(r.err.find("cannot make the directory"), std::string::npos) << r.err;
  EXPECT_EQ(json_of(r)["error"]["exit"], 5);
  EXPECT_EQ(json_of(r)["error"]["code"], "local");
}

TEST_F(CliFilesTest, ShortLinkLeadsToTheFile) {
  auto r = owner({"link", documents, "说明.txt"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string short_address = r.out.substr(0, r.out.find('\n'));
  EXPECT_EQ(short_address.rfind("http://" + service->shortener_host() + "/", 0), 0u) << short_address;
  EXPECT_EQ(fetch_page(short_address), fetch(documents, "说明.txt"));
  EXPECT_EQ(owner({"link", documents, "2023年"}).exit_code, 4);  // a sub-directory has none
}

TEST_F(CliFilesTest, RenameMoveRepasswordAndDelete) {
  ASSERT_EQ(owner({"mkdir", "新目录", "--password", "pw1"}).out, "目录创建成功\n");
  const std::string created = directory("新目录");
  ASSERT_FALSE(created.empty());
  EXPECT_EQ(row_named(rows(""), "新目录")["protected"], true);
  auto opens_with = [&](const std::string& password) {
    return visitor({"ls", created}, password + "\n").exit_code == 0;
  };
  EXPECT_TRUE(opens_with("pw1"));

  // A new name alone keeps the password; --password sets it; an empty one removes it.
  ASSERT_EQ(owner({"edit-dir", created, "改名目录"}).out, "目录编辑成功\n");
  EXPECT_EQ(row_named(rows(""), "改名目录")["protected"], true);
  EXPECT_TRUE(opens_with("pw1"));
  ASSERT_EQ(owner({"edit-dir", created, "改名目录", "--password", "pw2"}).exit_code, 0);
  EXPECT_FALSE(opens_with("pw1"));
  EXPECT_TRUE(opens_with("pw2"));
  ASSERT_EQ(owner({"edit-dir", created, "改名目录", "--password", ""}).exit_code, 0);
  EXPECT_EQ(row_named(rows(""), "改名目录")["protected"], false);

  // Files: renamed in place, renamed and moved, renamed inside a sub-directory.
  ASSERT_EQ(owner({"rename", documents, "notes.txt", "笔记.txt"}).out, "文件编辑成功\n");
  ASSERT_EQ(owner({"rename", documents, "说明.txt", "说明书.txt", "--to", created}).exit_code, 0);
  ASSERT_EQ(owner({"rename", documents + "/2023年", "会议记录.txt", "纪要.txt"}).exit_code, 0);
  auto docs = rows(documents);
  EXPECT_TRUE(row_named(docs, "笔记.txt").is_object());
  EXPECT_EQ(row_named(docs, "说明.txt"), nullptr);
  EXPECT_TRUE(row_named(rows(created), "说明书.txt").is_object());
  EXPECT_TRUE(row_named(rows(documents + "/2023年"), "纪要.txt").is_object());

  // A sub-directory, renamed and moved with its files.
  ASSERT_EQ(owner({"edit-subdir", documents, "2023年", "2024年", "--to", created}).out, "子目录编辑成功\n");
  EXPECT_EQ(row_named(rows(documents), "2023年"), nullptr);
  EXPECT_EQ(rows(created + "/2024年").size(), 2u);

  // What the listing does not have is refused before anything is sent.
  EXPECT_EQ(owner({"rename", documents, "2023年", "x"}).exit_code, 4);
  EXPECT_EQ(owner({"rename", documents, "笔记.txt", "x", "--to", "999"}).exit_code, 4);
  EXPECT_EQ(owner({"edit-subdir", documents, "笔记.txt", "x"}).exit_code, 4);

  // Deleting: a file of a sub-directory, the sub-directory, a file, the directory.
  ASSERT_EQ(owner({"rm", created + "/2024年", "纪要.txt"}).out, "文件删除成功\n");
  EXPECT_EQ(rows(created + "/2024年").size(), 1u);
  ASSERT_EQ(owner({"rm", created, "2024年"}).out, "文件删除成功\n");
  EXPECT_EQ(row_named(rows(created), "2024年"), nullptr);
  ASSERT_EQ(owner({"rm", documents, "笔记.txt"}).exit_code, 0);
  EXPECT_EQ(row_named(rows(documents), "笔记.txt"), nullptr);
  ASSERT_EQ(owner({"rmdir", created}).out, "文件删除成功\n");
  EXPECT_EQ(directory("改名目录"), "");
  EXPECT_EQ(owner({"rm", documents, "笔记.txt"}).exit_code, 4);
  EXPECT_EQ(owner({"rmdir", created}).exit_code, 4);
}

TEST_F(CliFilesTest, DeletedFileIsRestored) {
  const std::string original = fetch(documents, "合同.doc");
  ASSERT_EQ(original.size(), 24u * 1024);
  ASSERT_EQ(owner({"rm", documents, "合同.doc"}).exit_code, 0);

  Keyboard keyboard;
  keyboard.wrong_captchas = 1;
  auto deleted = cli(as_owner({"--json", "deleted"}), keyboard);
  ASSERT_EQ(deleted.exit_code, 0) << deleted.err;
  EXPECT_EQ(keyboard.captchas(), 2);
  const auto listing = result_of(deleted);
  ASSERT_TRUE(listing.is_array());
  const auto row = row_named(listing, "合同.doc");
  ASSERT_TRUE(row.is_object()) << deleted.out;
  EXPECT_EQ(row["size"], 24 * 1024);
  EXPECT_FALSE(row["deleted_text"].get<std::string>().empty());
  EXPECT_TRUE(row["deleted"].is_string());

  Keyboard again;
  auto restored = cli(as_owner({"--json", "restore"}), again);
  ASSERT_EQ(restored.exit_code, 0) << restored.err;
  const auto doc = json_of(restored);
  EXPECT_EQ(doc["ok"], true);
  EXPECT_EQ(doc["result"]["files"], Json::array({"合同.doc"}));
  EXPECT_TRUE(row_named(rows(documents), "合同.doc").is_object());
  EXPECT_TRUE(fetch(documents, "合同.doc") == original);

  // Nothing left to restore; a cancelled captcha restores nothing.
  Keyboard third;
  auto nothing = cli(as_owner({"restore"}), third);
  EXPECT_EQ(nothing.exit_code, 0) << nothing.err;
  EXPECT_EQ(nothing.out, "您空间内没有查询到5天内删除的文件。\n");
  Keyboard cancel;
  cancel.cancel_captcha = true;
  EXPECT_EQ(cli(as_owner({"deleted"}), cancel).exit_code, 1);
}

TEST_F(CliFilesTest, DownloadRecordsAcrossPages) {
  const std::string address = row_named(rows(documents), "说明.txt")["address"];
  const std::string rest = address.substr(7);
  httplib::Client c("127.0.0.1", service->port());
  for (int i = 0; i < 44; ++i)
    ASSERT_TRUE(c.Get(rest.substr(rest.find('/')).c_str(), {{"Host", rest.substr(0, rest.find('/'))}}));
  fetch(documents, "预算.xlsx");  // and one through the client

  auto r = owner({"--json", "downloads"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const auto records = result_of(r);
  ASSERT_TRUE(records.is_array());
  ASSERT_EQ(records.size(), 45u);  // three pages of twenty
  EXPECT_EQ(records[0]["file"], "预算.xlsx");  // newest first
  EXPECT_EQ(records[44]["file"], "说明.txt");
  EXPECT_EQ(records[0]["ip"], "127.0.0.1");
  EXPECT_EQ(records[0]["amount_text"], "9.00KB");
  EXPECT_EQ(records[0]["amount"], 9 * 1024);
  std::vector<std::string> keys;
  for (const auto& [key, value] : records[0].items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"time", "time_text", "ip", "file", "amount", "amount_text", "speed",
                                            "speed_text", "taken_seconds", "taken_text"}));
}

}  // namespace
}  // namespace corvane::test

namespace corvane::test {
namespace {

TEST_F(CliFilesTest, FoldersGoUpAsSubdirectoriesAndComeBackAsFolders) {
  namespace fs = std::filesystem;
  const fs::path folder = files.path() / "相册";
  fs::create_directories(folder / "更深");
  write_file(folder / "一.txt", "one");
  write_file(folder / "二.bin", random_bytes(40000, 2));
  write_file(folder / "更深" / "三.txt", "three");

  // The service keeps files one sub-directory deep: a folder with folders needs --flatten.
  auto refused = owner({"put", "-r", documents, folder.string()});
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_NE(refused.err.find("更深"), std::string::npos) << refused.err;
  EXPECT_EQ(row_named(rows(documents), "相册"), nullptr);

  auto put = owner({"put", "-r", documents, folder.string(), "--flatten"});
  ASSERT_EQ(put.exit_code, 0) << put.err;
  const Json inside = rows(documents + "/相册");
  EXPECT_EQ(inside.size(), 3u);
  for (const char* name : {"一.txt", "二.bin", "三.txt"}) EXPECT_TRUE(row_named(inside, name).is_object()) << name;

  TempDir out;
  auto sub = owner({"get", "-r", documents + "/相册", "-o", out.str()});
  ASSERT_EQ(sub.exit_code, 0) << sub.err;
  EXPECT_EQ(read_file(out.path() / "相册" / "一.txt"), "one");
  EXPECT_EQ(read_file(out.path() / "相册" / "二.bin"), random_bytes(40000, 2));
  EXPECT_EQ(read_file(out.path() / "相册" / "三.txt"), "three");

  TempDir whole;
  auto dir = owner({"--json", "get", "-r", documents, "-o", whole.str()});
  ASSERT_EQ(dir.exit_code, 0) << dir.err;
  EXPECT_EQ(read_file(whole.path() / "文档" / "相册" / "三.txt"), "three");
  EXPECT_TRUE(fs::is_regular_file(whole.path() / "文档" / "说明.txt"));
  EXPECT_TRUE(fs::is_regular_file(whole.path() / "文档" / "2023年" / "会议记录.txt"));
  EXPECT_EQ(json_of(dir)["ok"], true);
}

TEST_F(CliFilesTest, GetContinuesWhatAnInterruptedGetLeft) {
  namespace fs = std::filesystem;
  // The record an interrupted download keeps beside its part file.
  constexpr const char* META_FIRST_LINE = "corvane-part 1";
  const std::string bytes = random_bytes(300000, 7);
  ASSERT_EQ(owner({"put", documents, local_file("大.bin", bytes)}).exit_code, 0);
  TempDir out;
  // What an interrupted get leaves: the first bytes in the part file, with the record
  // of where they came from, taken from a first complete get.
  ASSERT_EQ(owner({"get", documents, "大.bin", "-o", out.str()}).exit_code, 0);
  ASSERT_EQ(read_file(out.path() / "大.bin"), bytes);
  fs::rename(out.path() / "大.bin", out.path() / "大.bin.corvane-part");
  fs::resize_file(out.path() / "大.bin.corvane-part", 100000);
  const Json listed = row_named(rows(documents), "大.bin");
  ASSERT_TRUE(listed.is_object());
  // The validator as the service gives it.
  httplib::Client c("127.0.0.1", service->port());
  const std::string address = listed["address"];
  const std::string host = address.substr(7, address.find('/', 7) - 7);
  auto head = c.Get(address.substr(address.find('/', 7)).c_str(), {{"Host", host}});
  ASSERT_TRUE(head);
  write_file(out.path() / "大.bin.corvane-part.meta",
             std::string(META_FIRST_LINE) + "\naddress: " + address + "\netag: " + head->get_header_value("ETag") +
                 "\nlast-modified: " + head->get_header_value("Last-Modified") +
                 "\ntotal: " + std::to_string(bytes.size()) + "\n");

  auto again = owner({"--json", "get", documents, "大.bin", "-o", out.str()});
  ASSERT_EQ(again.exit_code, 0) << again.err;
  EXPECT_EQ(json_of(again)["result"]["files"][0]["resumed"], true);
  EXPECT_EQ(read_file(out.path() / "大.bin"), bytes);
  EXPECT_FALSE(fs::exists(out.path() / "大.bin.corvane-part"));
}

}  // namespace
}  // namespace corvane::test

namespace corvane::test {
namespace {

TEST_F(CliFilesTest, NamesCannotDriveTheTerminalOrBreakTheColumns) {
  // A name with a title-setting sequence, a screen-clearing one and a tab, as a hostile
  // service would list it: renamed in the service's own data behind its back.
  const std::string name = "a\x1b]0;owned\x07" "b\x1b[2J\tc" "d.txt";
  ASSERT_EQ(owner({"put", documents, local_file("plain.txt", "x")}).exit_code, 0);
  {
    local::Store store;
    std::string error;
    ASSERT_TRUE(store.open((data.path() / "corvane.db").string(), &error)) << error;
    const auto account = store.account("demo");
    ASSERT_TRUE(account);
    bool renamed = false;
    for (const auto& d : store.directories(account->id))
      for (local::File f : store.files(d.id))
        if (f.name == "plain.txt") {
          f.name = name;
          store.update_file(f);
          renamed = true;
        }
    ASSERT_TRUE(renamed);
  }

  auto ls = owner({"ls", documents});
  ASSERT_EQ(ls.exit_code, 0) << ls.err;
  EXPECT_EQ(ls.out.find('\x1b'), std::string::npos);
  EXPECT_EQ(ls.out.find('\x07'), std::string::npos);
  const std::string shown = "a\\x1B]0;owned\\x07b\\x1B[2J\\x09cd.txt";
  bool found = false;
  std::size_t start = 0;
  while (start < ls.out.size()) {
    const std::size_t end = ls.out.find('\n', start);
    const std::string line = ls.out.substr(start, end - start);
    if (line.ends_with("\t" + shown)) {
      found = true;
      EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 4) << line;  // five columns
    }
    start = end == std::string::npos ? ls.out.size() : end + 1;
  }
  EXPECT_TRUE(found) << ls.out;
  // JSON carries the name itself, escaped by JSON's own rules.
  EXPECT_TRUE(row_named(rows(documents), name).is_object());
}

}  // namespace
}  // namespace corvane::test
