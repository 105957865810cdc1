// Partial downloads against the service: one range per request (start only, start and
// end, an end beyond the file cut to it, a start beyond it refused), If-Range with the
// file's own validators and with others, an empty file, entity tags that stay with the
// bytes across a restart and change with a new upload, and the switch that makes the
// service ignore ranges.
#include <gtest/gtest.h>

#include "platform/paths.h"
#include "tests/localservice/service_fixture.h"
#include "tests/support/random_bytes.h"

namespace corvane::test {
namespace {

class DownloadRangeTest : public LocalServiceTest {
 protected:
  void SetUp() override {
    LocalServiceTest::SetUp();
    login();
  }
  void login() {
    client = owner(state, prompter);
    documents = directory_number(*client, gbk("文档"));
    relist();
  }
  void relist() {
    TextList ids, times, sizes, subs;
    client->list_files(documents, ids, addresses, times, names, sizes, subs, upload_code);
  }
  // Uploads the bytes and gives the path of the newest file of that name.
  std::string upload(const std::string& name, const std::string& bytes) {
    const std::string path = platform::gbk_from_native(files.path()) + "/" + name;
    write_file(platform::native_path(path), bytes);
    EXPECT_TRUE(client->upload_file(path, upload_code, nullptr, 0, ""));
    return newest(name);
  }
  std::string newest(const std::string& name) {
    relist();
    for (std::size_t i = names.size(); i-- > 0;)
      if (names[i] == name) return addresses[i].substr(addresses[i].find("/xz/"));
    ADD_FAILURE() << name << " is not listed";
    return "/xz/0/x/x";
  }
  httplib::Result fetch(const std::string& path, const httplib::Headers& extra = {}) {
    httplib::Client c("127.0.0.1", service->port());
    httplib::Headers h{{"Host", space_host()}};
    h.insert(extra.begin(), extra.end());
    return c.Get(path.c_str(), h);
  }

  SessionState state;
  ReadingPrompter prompter;
  std::unique_ptr<ServiceClient> client;
  TempDir files;
  std::string documents, upload_code;
  TextList names, addresses;
};

TEST_F(DownloadRangeTest, OneRangePerRequest) {
  const std::string bytes = random_bytes(1000, 7);
  const std::string path = upload("range.bin", bytes);
  auto whole = fetch(path);
  ASSERT_TRUE(whole);
  const std::string etag = whole->get_header_value("ETag");
  const std::string last_modified = whole->get_header_value("Last-Modified");
  ASSERT_EQ(etag.front(), '"') << etag;  // a strong tag
  ASSERT_FALSE(last_modified.empty());

  struct Case {
    const char* name;
    std::string range, if_range;
    int status;
    std::string content_range;  // "" when the answer has none
    std::size_t first, length;  // the bytes of the file in the body
  };
  const Case cases[] = {
      {"no range", "", "", 200, "", 0, 1000},
      {"start only", "bytes=100-", "", 206, "bytes 100-999/1000", 100, 900},
      {"first byte", "bytes=0-0", "", 206, "bytes 0-0/1000", 0, 1},
      {"start and end", "bytes=10-19", "", 206, "bytes 10-19/1000", 10, 10},
      {"last byte", "bytes=999-", "", 206, "bytes 999-999/1000", 999, 1},
      {"end beyond the size is cut", "bytes=990-5000", "", 206, "bytes 990-999/1000", 990, 10},
      {"the last bytes", "bytes=-10", "", 206, "bytes 990-999/1000", 990, 10},
      {"more last bytes than the file has", "bytes=-5000", "", 206, "bytes 0-999/1000", 0, 1000},
      {"start at the size", "bytes=1000-", "", 416, "bytes */1000", 0, 0},
      {"start beyond the size", "bytes=5000-6000", "", 416, "bytes */1000", 0, 0},
      {"several ranges are answered whole", "bytes=0-1,5-6", "", 200, "", 0, 1000},
      {"If-Range with the file's tag", "bytes=500-", etag, 206, "bytes 500-999/1000", 500, 500},
      {"If-Range with another tag", "bytes=500-", "\"1-0000000000000000\"", 200, "", 0, 1000},
      {"If-Range with the weak form of the tag", "bytes=500-", "W/" + etag, 200, "", 0, 1000},
      {"If-Range with the file's date", "bytes=500-", last_modified, 206, "bytes 500-999/1000", 500, 500},
      {"If-Range with another date", "bytes=500-", "Thu, 01 Jan 1970 00:00:00 GMT", 200, "", 0, 1000},
      {"If-Range without Range", "", etag, 200, "", 0, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    httplib::Headers h;
    if (!c.range.empty()) h.emplace("Range", c.range);
    if (!c.if_range.empty()) h.emplace("If-Range", c.if_range);
    auto r = fetch(path, h);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, c.status);
    EXPECT_EQ(r->get_header_value("Content-Range"), c.content_range);
    EXPECT_EQ(r->get_header_value("ETag"), etag);
    EXPECT_EQ(r->get_header_value("Last-Modified"), last_modified);
    EXPECT_EQ(r->get_header_value("Content-Length"), std::to_string(r->body.size()));
    if (c.status == 416) continue;
    EXPECT_EQ(r->get_header_value("Accept-Ranges"), "bytes");
    EXPECT_TRUE(r->body == bytes.substr(c.first, c.length)) << r->body.size() << " bytes";
  }
}

// Every Range gets a correct 206, a 416 that names the size, or the whole file: never
// a length or range the body does not have. The library's own range handling (which
// runs before any handler sees the request) must not answer for the service.
TEST_F(DownloadRangeTest, EdgeRangesOfA64ByteFile) {
  const std::string bytes = random_bytes(64, 9);
  const std::string path = upload("small.bin", bytes);
  struct Case {
    const char* name;
    const char* range;
    int status;
    std::string content_range;  // "" when the answer has none
    std::size_t first, length;  // the bytes of the file in the body
  };
  const Case cases[] = {
      {"start far beyond the size", "bytes=1000-", 416, "bytes */64", 0, 0},
      {"start and end beyond the size", "bytes=1000-2000", 416, "bytes */64", 0, 0},
      {"start at the size", "bytes=64-", 416, "bytes */64", 0, 0},
      {"start past the largest number", "bytes=99999999999999999999-", 416, "bytes */64", 0, 0},
      {"the first byte", "bytes=0-0", 206, "bytes 0-0/64", 0, 1},
      {"the last byte", "bytes=63-63", 206, "bytes 63-63/64", 63, 1},
      {"end beyond the size is cut", "bytes=10-1000", 206, "bytes 10-63/64", 10, 54},
      {"suffix within the size", "bytes=-4", 206, "bytes 60-63/64", 60, 4},
      {"suffix of exactly the size", "bytes=-64", 206, "bytes 0-63/64", 0, 64},
      {"suffix larger than the size", "bytes=-1000", 206, "bytes 0-63/64", 0, 64},
      {"suffix of nothing", "bytes=-0", 416, "bytes */64", 0, 0},
      {"end before start", "bytes=5-2", 200, "", 0, 64},
      {"not a number", "bytes=abc", 200, "", 0, 64},
      {"no positions", "bytes=-", 200, "", 0, 64},
      {"two dashes", "bytes=--5", 200, "", 0, 64},
      {"negative start", "bytes=-5-10", 200, "", 0, 64},
      {"another unit", "items=0-5", 200, "", 0, 64},
      {"several ranges", "bytes=0-1,3-4", 200, "", 0, 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = fetch(path, {{"Range", c.range}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, c.status);
    EXPECT_EQ(r->get_header_value("Content-Range"), c.content_range);
    EXPECT_EQ(r->get_header_value("Content-Length"), std::to_string(r->body.size()));
    if (c.status != 416) {
      EXPECT_TRUE(r->body == bytes.substr(c.first, c.length)) << r->body.size();
    }
  }
}

// Pages are not cut to ranges: whatever Range asks, a page comes whole.
TEST_F(DownloadRangeTest, PagesIgnoreRanges) {
  for (const char* target : {"/", "/cx/kj.aspx?dlmc=demo", "/no/such/page"}) {
    const auto whole = fetch(target);
    ASSERT_TRUE(whole);
    for (const char* range : {"bytes=1000-", "bytes=0-0", "bytes=-5", "bytes=5-2", "bytes=0-1,3-4"}) {
      SCOPED_TRACE(std::string(target) + " " + range);
      auto r = fetch(target, {{"Range", range}});
      ASSERT_TRUE(r);
      EXPECT_EQ(r->status, whole->status);
      EXPECT_EQ(r->get_header_value("Content-Range"), "");
      EXPECT_EQ(r->get_header_value("Content-Length"), std::to_string(r->body.size()));
      EXPECT_TRUE(r->body.ends_with("</html>\r\n")) << r->body.size();
    }
  }
}

TEST_F(DownloadRangeTest, EmptyFile) {
  const std::string path = upload("empty.txt", "");
  auto r = fetch(path);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->get_header_value("Content-Length"), "0");
  EXPECT_FALSE(r->get_header_value("ETag").empty());
  // No byte of an empty file can be asked for.
  for (const char* range : {"bytes=0-", "bytes=-1"}) {
    SCOPED_TRACE(range);
    r = fetch(path, {{"Range", range}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 416);
    EXPECT_EQ(r->get_header_value("Content-Range"), "bytes */0");
  }
}

TEST_F(DownloadRangeTest, TagsStayWithTheBytes) {
  const std::string path = upload("same.txt", "first contents");
  const std::string etag = fetch(path)->get_header_value("ETag");
  const std::string last_modified = fetch(path)->get_header_value("Last-Modified");
  EXPECT_EQ(fetch(path)->get_header_value("ETag"), etag);

  restart();  // the same data directory, another port
  clear_cookie_store();
  login();
  auto again = fetch(path);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 200);
  EXPECT_EQ(again->get_header_value("ETag"), etag);
  EXPECT_EQ(again->get_header_value("Last-Modified"), last_modified);
  // A range asked for with the tag from before the restart is still served.
  auto part = fetch(path, {{"Range", "bytes=6-"}, {"If-Range", etag}});
  ASSERT_TRUE(part);
  EXPECT_EQ(part->status, 206);
  EXPECT_EQ(part->body, "contents");

  // The same name uploaded again is other bytes: a resume with the old tag gets the
  // whole new file.
  const std::string replaced = upload("same.txt", "second contents!");
  auto fresh = fetch(replaced, {{"Range", "bytes=6-"}, {"If-Range", etag}});
  ASSERT_TRUE(fresh);
  EXPECT_NE(fresh->get_header_value("ETag"), etag);
  EXPECT_EQ(fresh->status, 200);
  EXPECT_EQ(fresh->body, "second contents!");
}

TEST_F(DownloadRangeTest, SwitchToIgnoreRanges) {
  const std::string bytes = random_bytes(300, 3);
  const std::string path = upload("whole.bin", bytes);
  ignore_ranges = true;
  restart();
  for (const char* range : {"bytes=100-", "bytes=5000-"}) {
    SCOPED_TRACE(range);
    auto r = fetch(path, {{"Range", range}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->get_header_value("Content-Range"), "");
    EXPECT_EQ(r->get_header_value("Accept-Ranges"), "none");
    EXPECT_TRUE(r->body == bytes);
  }
}

}  // namespace
}  // namespace corvane::test
