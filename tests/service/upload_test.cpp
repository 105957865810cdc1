/*
 * Tests the upload path. upload_body and upload_body_of_file build the multipart form,
 * upload_form_file_name escapes the file name inside it, upload_address builds the query and
 * upload_succeeded reads the server's answer. The pure functions are compared with hand-built
 * strings. The UploadTest fixture then points the endpoints at a local RawServer and has
 * ServiceClient::upload_file post real files; the server records each request, so the request
 * line, headers and body are compared byte for byte. Progress reports are collected under a mutex
 * because the client's monitor thread may still report after upload_file returns.
 */
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>

#include <gtest/gtest.h>

#include "platform/codepage.h"
#include "platform/paths.h"
#include "http/transfer_client.h"
#include "service/endpoints.h"
#include "service/service_client.h"
#include "service/upload.h"
#include "tests/support/gbk.h"
#include "tests/support/random_bytes.h"
#include "tests/support/raw_server.h"
#include "tests/support/scripted_prompter.h"
#include "tests/support/temp_dir.h"

namespace corvane {
namespace {

using test::gbk;

// Each delimiter line of the form; expected_body repeats it between parts and closes with it plus
// two hyphens.
const std::string DELIMITER = "-----------------------------7de15037c013e";  // 29 hyphens

// Hand-built form: the file part named f with the given filename parameter and content, then a
// part named Upload holding Submit Query, ending with the delimiter and two hyphens and no CR LF
// after them.
std::string expected_body(const std::string& filename_parameter, const std::string& content) {
  return DELIMITER + "\r\n" +
         "Content-Disposition: form-data; name=\"f\"; filename=\"" + filename_parameter + "\"\r\n" +
         "Content-Type: application/octet-stream\r\n" + "\r\n" + content + "\r\n" + DELIMITER +
         "--\r\n" + "Content-Disposition: form-data; name=\"Upload\"\r\n" + "\r\n" +
         "Submit Query\r\n" + DELIMITER + "--";
}

TEST(UploadBody, ByteForByte) {
  struct Case {
    const char* name;
    std::string file_name, content, filename_parameter;
  };
  // Only CR, LF and the double quote are percent-encoded in the filename parameter; spaces and GBK
  // bytes stay raw, and the content is copied verbatim, NUL and 0xFF included.
  const Case cases[] = {
      {"a space stays raw", "a b.txt", "hello\r\nworld", "a b.txt"},
      {"a Chinese name stays GBK", gbk("报告.doc"), std::string("\x00\xFF\x01", 3), gbk("报告.doc")},
      {"an empty file: line 4's CR LF meets line 6's", "e.txt", "", "e.txt"},
      {"CR, LF and the double quote would break the form", "a\"b\r\nc.txt", "x", "a%22b%0D%0Ac.txt"},
      {"a name that holds the placeholder", gbk("[文件名].txt"), "x", gbk("[文件名].txt")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(upload_body(c.file_name, c.content), expected_body(c.filename_parameter, c.content));
  }
  // The boundary of the header has two hyphens fewer than the delimiter lines.
  EXPECT_EQ(UPLOAD_BOUNDARY.size() + 2, DELIMITER.size());
  // The header's boundary is the delimiter without its first two hyphens, since multipart framing
  // puts two hyphens before the boundary on each delimiter line.
  EXPECT_EQ(UPLOAD_CONTENT_TYPE, "multipart/form-data; boundary=" + std::string(UPLOAD_BOUNDARY));
}

// The form built from a file, its bytes read straight into place, is the same form byte
// for byte as the one built from the content; a file that cannot be read gives the form
// with an empty content.
TEST(UploadBody, FromAFileIsTheSameForm) {
  struct Case {
    const char* name;
    std::string file_name;
    std::string content;
  };
  // Lengths of 2047, 2048 and 2049 sit on either side of the 2048-byte piece the row names refer
  // to, and the last row is over one megabyte.
  const Case cases[] = {
      {"an empty file", "e.txt", ""},
      {"a short file", "a b.txt", "hello\r\nworld"},
      {"one byte short of a piece", "p.bin", test::random_bytes(2047, 1)},
      {"exactly a piece", "p.bin", test::random_bytes(2048, 2)},
      {"a piece and a byte", "p.bin", test::random_bytes(2049, 3)},
      {"larger than one read block", gbk("报告.doc"), test::random_bytes((1 << 20) + 3, 4)},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One path is rewritten for every row, so each case reads only its own content.
    const auto path = dir.path() / "f";
    test::write_file(path, c.content);
    EXPECT_EQ(upload_body_of_file(c.file_name, platform::gbk_from_native(path)),
              upload_body(c.file_name, c.content));
  }
  SCOPED_TRACE("unreadable");
  // A missing file and a directory both read as empty content rather than failing.
  EXPECT_EQ(upload_body_of_file("m.txt", platform::gbk_from_native(dir.path() / "missing")),
            upload_body("m.txt", ""));
  EXPECT_EQ(upload_body_of_file("d", platform::gbk_from_native(dir.path())), upload_body("d", ""));
}

// The percent sign, the tab and the GBK bytes pass through untouched; only the double quote
// becomes %22.
TEST(UploadBody, OnlyTheThreeFramingBytesAreEncoded) {
  // Percent signs, other control bytes and double-byte characters go as they are.
  EXPECT_EQ(upload_form_file_name(gbk("100%\t文件\".txt")), gbk("100%\t文件%22.txt"));
}

// The host becomes cv-<server>.<domain>, so an empty server leaves cv-. in the address. The f and
// l parameters carry the file name and sub-directory, escaped with %u for double-byte characters
// and %20 for spaces, and CR, LF and the double quote are escaped there too.
TEST(UploadAddress, Parts) {
  struct Case {
    const char* name;
    std::string server, file_name, subdirectory, address;
  };
  const Case cases[] = {
      {"in the directory itself", "up3", "a b.txt", "",
       "http://cv-up3.corvane.example/?p=03K7x0&ly=demo.corvane.example&m=15&f=a%20b.txt&l=&t="},
      {"a Chinese name and a sub-directory", "up3", gbk("报告.doc"), gbk("新建"),
       "http://cv-up3.corvane.example/?p=03K7x0&ly=demo.corvane.example&m=15&f=%u62A5%u544A.doc"
       "&l=%u65B0%u5EFA&t="},
      {"no upload server known", "", "a.txt", "",
       "http://cv-.corvane.example/?p=03K7x0&ly=demo.corvane.example&m=15&f=a.txt&l=&t="},
      {"framing bytes are escaped in the address as well", "up3", "a\"b\r\n.txt", "",
       "http://cv-up3.corvane.example/?p=03K7x0&ly=demo.corvane.example&m=15&f=a%22b%0D%0A.txt"
       "&l=&t="},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(upload_address(c.server, "corvane.example", "K7x", "demo", c.file_name,
                             c.subdirectory),
              c.address);
  }
}

// upload_succeeded looks for the success text anywhere in the answer, inside a script or not;
// other text and an empty answer give false.
TEST(UploadSucceeded, TheSuccessTextAnywhere) {
  EXPECT_TRUE(upload_succeeded(gbk("<script>alert('失败');x('3为上传成功');</script>")));
  EXPECT_FALSE(upload_succeeded(gbk("2为上传失败")));
  EXPECT_FALSE(upload_succeeded(""));
}

// Runs upload_file against a local RawServer that answers every request with the member answer,
// which a test may change between uploads.
class UploadTest : public ::testing::Test {
 protected:
  // The endpoints are global, so SetUp points them at this server's port and TearDown restores the
  // defaults for later tests; upload_server gives the host label cv-up3.
  void SetUp() override {
    domain = "corvane.localhost:" + std::to_string(server.port());
    set_endpoints(default_endpoints(domain));
    state.set_account_name("demo");
    client.upload_server = std::string("up3");
  }
  void TearDown() override { set_endpoints(default_endpoints()); }

  std::string file(const std::string& name, const std::string& content) {
    // The test names are GBK, so they become UTF-8 for the file system, and the path comes back in
    // the GBK form that upload_file takes.
    auto path = dir.path() / platform::gbk_to_utf8(name);
    test::write_file(path, content);
    return platform::gbk_from_native(path);
  }

  // Declared before server, so it is set up before the server can call the lambda that reads it.
  std::string answer = gbk("<script>parent.cg('3为上传成功');</script>");
  test::RawServer server{[this](const test::RawRequest&) {
    return test::RawServer::response(answer, "Content-Type: text/html\r\n");
  }};
  std::string domain;
  test::TempDir dir;
  SessionState state;
  test::ScriptedPrompter prompter;
  // Declared after state and prompter, which its constructor receives, so both exist first.
  ServiceClient client{state, prompter};
};

TEST_F(UploadTest, PostsTheFormToTheUploadServerWithProgress) {
  const std::string content(5000, 'z');
  const std::string path = file(gbk("报告 1.txt"), content);

  // The monitor thread reports on its own schedule, its last call possibly after the
  // upload returned, so the record it writes into is shared with it.
  struct Reports {
    std::mutex mutex;
    std::condition_variable finished;
    std::vector<std::pair<int64_t, int64_t>> seen;  // (total, done)
    std::vector<int32_t> users;
  };
  // Shared with the callback, so the record outlives this test body for any report the monitor
  // thread makes late.
  auto reports = std::make_shared<Reports>();
  TransferProgressCallback progress = [reports](int32_t user, int64_t& total, int64_t& done,
                                                int64_t&) {
    std::lock_guard lock(reports->mutex);
    reports->users.push_back(user);
    reports->seen.emplace_back(total, done);
    // The final report, with done equal to total, wakes the waiting test.
    if (done == total) reports->finished.notify_all();
  };
  // The 7 is the user value that every report must carry back, and the GBK folder name becomes the
  // l parameter.
  EXPECT_TRUE(client.upload_file(path, "K7x", progress, 7, gbk("新建")));

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  const test::RawRequest& r = requests[0];
  EXPECT_EQ(r.request_line, "POST /?p=03K7x0&ly=demo." + domain +
                                "&m=15&f=%u62A5%u544A%201.txt&l=%u65B0%u5EFA&t= HTTP/1.1");
  EXPECT_EQ(r.header("Host"), "cv-up3." + domain);
  EXPECT_EQ(r.header("Content-Type"), std::string(UPLOAD_CONTENT_TYPE));
  EXPECT_EQ(r.body, expected_body(gbk("报告 1.txt"), content));
  // The upload carries no cookie.
  EXPECT_EQ(r.header("Cookie"), "");

  // Progress counts the bytes of the whole form, framing included, not just the 5000 bytes of the
  // file.
  const int64_t length = static_cast<int64_t>(r.body.size());
  std::unique_lock lock(reports->mutex);
  // A bound only against hanging for ever, not a speed requirement.
  reports->finished.wait_for(lock, std::chrono::seconds(30), [&] {
    return !reports->seen.empty() && reports->seen.back().second == length;
  });
  ASSERT_FALSE(reports->seen.empty());
  EXPECT_EQ(reports->seen.back(), std::make_pair(length, length));
  // Every report, early ones included, has the full form length as its total and never more done
  // than that.
  for (const auto& [total, done] : reports->seen) {
    EXPECT_EQ(total, length);
    EXPECT_LE(done, length);
  }
  for (int32_t user : reports->users) EXPECT_EQ(user, 7);
}

// A file of many pieces: the server gets the form byte for byte, and the reports, in
// order, give the start of a piece each (the bytes handed over before it), growing, and
// end with done = total.
TEST_F(UploadTest, ALargeFileGoesWholeWithProgressAtPieceStarts) {
  // 3 MiB plus 1001 bytes, 3146729 in all, so the form spans many pieces.
  const std::string content = test::random_bytes((3 << 20) + 1001, 7);
  const std::string path = file("big.bin", content);
  struct Reports {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<int64_t, int64_t>> seen;  // (total, done)
  };
  auto reports = std::make_shared<Reports>();
  TransferProgressCallback progress = [reports](int32_t, int64_t& total, int64_t& done, int64_t&) {
    std::lock_guard lock(reports->mutex);
    reports->seen.emplace_back(total, done);
    reports->changed.notify_all();
  };
  EXPECT_TRUE(client.upload_file(path, "K7x", progress, 0, ""));
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  // Using EXPECT_TRUE on == keeps a failure from printing megabytes of body.
  EXPECT_TRUE(requests[0].body == expected_body("big.bin", content));

  const int64_t length = static_cast<int64_t>(requests[0].body.size());
  std::unique_lock lock(reports->mutex);
  // A bound only against hanging for ever, not a speed requirement.
  reports->changed.wait_for(lock, std::chrono::seconds(30), [&] {
    return !reports->seen.empty() && reports->seen.back().second == length;
  });
  ASSERT_FALSE(reports->seen.empty());
  EXPECT_EQ(reports->seen.back(), std::make_pair(length, length));
  std::set<int64_t> piece_starts;
  // Walks the form the way upload_piece_length cuts it, from offset 0 until it gives 0, and
  // collects each piece's start offset.
  for (int64_t at = 0, n; (n = upload_piece_length(length, at)) > 0; at += n) piece_starts.insert(at);
  // The last report is left out because it is the closing done = total checked above. Each earlier
  // one must sit on a piece start and be larger than the one before.
  for (std::size_t i = 0; i + 1 < reports->seen.size(); ++i) {
    const int64_t done = reports->seen[i].second;
    EXPECT_TRUE(piece_starts.count(done)) << done;
    if (i > 0) {
      EXPECT_GT(done, reports->seen[i - 1].second);
    }
  }
}

// Each row changes the answer and uploads once. The result follows only the answer, and an
// unreadable file still posts a form with empty content.
TEST_F(UploadTest, AnswersAndFiles) {
  struct Case {
    const char* name;
    std::string answer;
    bool readable;
    bool result;
  };
  const Case cases[] = {
      {"success text", gbk("3为上传成功"), true, true},
      {"an answer without it", gbk("上传失败"), true, false},
      {"an empty answer", "", true, false},
      {"an unreadable file goes out empty", gbk("3为上传成功"), false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    answer = c.answer;
    // The server keeps every request across rows, so the count is taken before this upload.
    const std::size_t before = server.request_count();
    // An unreadable path is made by adding a suffix to a real file's path; the form then names the
    // last component, missing-not-there.
    const std::string path = c.readable ? file("a.txt", "abc") : file("missing", "x") + "-not-there";
    EXPECT_EQ(client.upload_file(path, "K7x", nullptr, 0, ""), c.result);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), before + 1);
    const std::string name = c.readable ? "a.txt" : "missing-not-there";
    EXPECT_EQ(requests.back().body, expected_body(name, c.readable ? "abc" : ""));
  }
}

TEST_F(UploadTest, AnUnreachableServerIsAFailure) {
  const int port = server.port();
  // Once the server is stopped nothing listens on the port, so the connection fails and
  // upload_file must return false.
  server.stop();
  set_endpoints(default_endpoints("corvane.localhost:" + std::to_string(port)));
  EXPECT_FALSE(client.upload_file(file("a.txt", "abc"), "K7x", nullptr, 0, ""));
}

}  // namespace
}  // namespace corvane
