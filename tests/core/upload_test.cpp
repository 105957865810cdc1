// The upload routine against the local service, and against upload servers of the test
// that stop reading, reset, or take the whole file and never answer: the 15 MB rule and
// unreadable files go nowhere, and a lost answer is settled by the directory's listing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <string>

#include "core/browsing.h"
#include "core/transfers.h"
#include "platform/paths.h"
#include "service/upload.h"
#include "tests/core/transfer_servers.h"
#include "tests/localservice/service_fixture.h"
#include "tests/support/random_bytes.h"
#include "tests/support/raw_server.h"

namespace corvane::test {
namespace {

using core::StopRequest;
using core::TransferControl;
using core::TransferOutcome;
using core::TransferResult;

// The cases sit around the limit of 15 × 1024 × 1024 = 15728640 bytes. The limit itself and one
// kilobyte below it pass, while one byte or one kilobyte above it are refused. So the check is
// strictly greater-than, and zero bytes is allowed.
TEST(UploadLimit, FifteenMegabytesOnKilobytes) {
  struct Case {
    std::int64_t bytes;
    bool refused;
  } cases[] = {
      {0, false}, {1, false}, {15728640 - 1024, false}, {15728640, false}, {15728641, true}, {15728640 + 1024, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(core::upload_too_large(c.bytes), c.refused);
  }
}

// Each test gets a client of the local service, the number of its documents directory and a fresh
// listing of that directory. Every job built by job() takes the directory number and the listing's
// upload code.
class UploadTest : public LocalServiceTest {
 protected:
  void SetUp() override {
    LocalServiceTest::SetUp();
    client = owner(state, prompter);
    // The directory is looked up by its GBK name. An empty number means the service lists no such
    // directory, and the tests below could not run.
    documents = directory_number(*client, gbk("文档"));
    ASSERT_FALSE(documents.empty());
    relist();
    // The listing must be read before any job() call, because job() copies upload_code from the
    // last listing.
    ASSERT_FALSE(listing.upload_code.empty());
  }
  // Each call replaces the stored listing, so job() and listed() after it see the directory as it
  // is now.
  const core::Listing& relist() {
    listing = core::list_directory(*client, documents);
    return listing;
  }
  // The bytes are written through the native form of the path, but the GBK form is returned,
  // because that is the form an upload job takes.
  std::string local_file(const std::string& gbk_name, const std::string& bytes) {
    const std::string path = platform::gbk_from_native(files.path()) + "/" + gbk_name;
    write_file(platform::native_path(path), bytes);
    return path;
  }
  // An empty subdirectory sends the file into the documents directory itself. The upload code
  // comes from whatever relist() last read.
  core::UploadJob job(const std::string& path, const std::string& subdirectory = "") const {
    core::UploadJob j;
    j.path = path;
    j.directory = documents;
    j.upload_code = listing.upload_code;
    j.subdirectory = subdirectory;
    return j;
  }
  // From here on the upload host ("cv-" + label + "." + domain) is a server of the test
  // on port; the space's pages stay with the local service.
  void send_uploads_to(int port) { set_endpoints(default_endpoints("corvane.localhost:" + std::to_string(port))); }
  // Whether the documents directory (or its sub-directory) lists a file of that name.
  bool listed(const std::string& name, const std::string& subdirectory = "") {
    // The directory is listed again first, so a file stored by the upload just before shows up.
    relist();
    if (subdirectory.empty()) return listing.file(name) != nullptr;
    const core::Entry* sub = listing.subdirectory(subdirectory);
    // A sub-directory missing from the listing counts as "not listed" instead of failing the test.
    if (!sub) return false;
    for (const core::Entry& f : sub->files)
      if (f.name == name) return true;
    return false;
  }

  SessionState state;
  ReadingPrompter prompter;
  std::unique_ptr<ServiceClient> client;
  TempDir files;
  std::string documents;
  core::Listing listing;
};

TEST_F(UploadTest, UploadsArriveWhereTheyWereSent) {
  struct Case {
    const char* what;
    const char* name;          // UTF-8
    const char* subdirectory;  // UTF-8
    std::size_t size;
  } cases[] = {
      {"into the directory", "报告.bin", "", 70001},
      {"into a new sub-directory", "one.txt", "新目录", 3},
      {"an empty file", "empty.txt", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TransferControl control;
    // Both values start at -1, so an upload that never reports progress fails the checks below.
    // That includes the empty file, whose expected total is 0.
    std::int64_t last_done = -1, last_total = -1;
    const TransferResult r = core::upload_file(*client, job(local_file(gbk(c.name), random_bytes(c.size, 1)), gbk(c.subdirectory)),
                                               control, [&](std::int64_t done, std::int64_t total) {
                                                 last_done = done;
                                                 last_total = total;
                                               });
    EXPECT_EQ(r.outcome, TransferOutcome::done) << r.reason;
    EXPECT_EQ(r.text, core::TEXT_UPLOAD_DONE);
    EXPECT_EQ(r.bytes, static_cast<std::int64_t>(c.size));
    // The last report (the whole form went out) comes before the routine returns, in
    // bytes of the file.
    EXPECT_EQ(last_total, static_cast<std::int64_t>(c.size));
    EXPECT_EQ(last_done, last_total);
    EXPECT_TRUE(listed(gbk(c.name), gbk(c.subdirectory)));
  }
}

// The service does not accept this upload code. The failure it causes is final, not retryable.
TEST_F(UploadTest, RefusedByTheService) {
  core::UploadJob j = job(local_file("x.txt", "x"));
  j.upload_code = "00000000deadbeef";
  TransferControl control;
  const TransferResult r = core::upload_file(*client, j, control);
  EXPECT_EQ(r.outcome, TransferOutcome::failed);
  EXPECT_EQ(r.reason, "refused by the service");
  EXPECT_FALSE(r.retryable);
  EXPECT_EQ(r.text, core::TEXT_UPLOAD_FAILED);
}

TEST_F(UploadTest, UploadServerOfTheJobWinsOverTheClients) {
  // A root listing empties the client's upload server; the job keeps the one its
  // directory's listing named.
  core::UploadJob j = job(local_file("kept.txt", "k"));
  j.upload_server = client->upload_server.get();
  ASSERT_FALSE(j.upload_server.empty());
  core::list_directories(*client);
  ASSERT_TRUE(client->upload_server.get().empty());
  TransferControl control;
  EXPECT_EQ(core::upload_file(*client, j, control).outcome, TransferOutcome::done);
  EXPECT_TRUE(client->upload_server.get().empty());  // the client itself is left alone
}

// The file of exactly 15728640 bytes goes to the local service and must succeed. Only after that
// are uploads pointed at a server that answers "unexpected". A request count of zero then shows
// the one-byte-larger file was refused before any connection was made.
TEST_F(UploadTest, FifteenMegabytesGoOneByteMoreDoesNot) {
  const std::string limit = local_file("limit.bin", std::string(15728640, 'x'));
  const std::string over = local_file("over.bin", std::string(15728641, 'y'));
  TransferControl control;
  const TransferResult ok = core::upload_file(*client, job(limit), control);
  EXPECT_EQ(ok.outcome, TransferOutcome::done) << ok.reason;

  RawServer server([](const RawRequest&) { return RawServer::response("unexpected"); });
  send_uploads_to(server.port());
  const TransferResult refused = core::upload_file(*client, job(over), control);
  EXPECT_EQ(refused.outcome, TransferOutcome::failed);
  EXPECT_EQ(refused.text, core::TEXT_UPLOAD_TOO_LARGE);
  EXPECT_FALSE(refused.retryable);
  EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(UploadTest, UnreadableFilesAreNotSent) {
  RawServer server([](const RawRequest&) { return RawServer::response("unexpected"); });
  const std::string locked = local_file("locked.txt", "secret");
  ::chmod(platform::native_path(locked).c_str(), 0);
  const bool can_lock = ::geteuid() != 0;  // root reads everything
  struct Case {
    const char* what;
    std::string path;
  } cases[] = {
      {"missing", platform::gbk_from_native(files.path()) + "/missing.txt"},
      {"a directory", platform::gbk_from_native(files.path())},
      {"no permission to read", can_lock ? locked : std::string()},
  };
  send_uploads_to(server.port());
  for (const Case& c : cases) {
    // An empty path marks a case that cannot be set up here.
    if (c.path.empty()) continue;
    SCOPED_TRACE(c.what);
    TransferControl control;
    const TransferResult r = core::upload_file(*client, job(c.path), control);
    EXPECT_EQ(r.outcome, TransferOutcome::failed);
    EXPECT_EQ(r.reason, "cannot read the file");
    EXPECT_FALSE(r.retryable);
    EXPECT_EQ(r.text, core::TEXT_UPLOAD_FAILED);
  }
  // The count covers all three cases, so zero shows that none of the unreadable files started a
  // request.
  EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(UploadTest, StoppedMidBody) {
  struct Case {
    StopRequest request;
    TransferOutcome outcome;
    const char* text;
  } cases[] = {
      {StopRequest::cancel, TransferOutcome::cancelled, core::TEXT_CANCELLED},
      {StopRequest::pause, TransferOutcome::paused, core::TEXT_PAUSED},
  };
  // Larger than what the sockets' buffers take in, so the client is still sending.
  const std::string path = local_file("big.bin", random_bytes(12 * 1024 * 1024, 2));
  // The server is rebuilt for each case. The stop is requested only after wait_holding() returns,
  // so it lands while the body is still being sent. Whole staying false shows the progress never
  // reached the full total.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SlowUploadServer server(64 * 1024, std::string(UPLOAD_SUCCESS));
    send_uploads_to(server.port());
    TransferControl control;
    std::atomic<bool> whole{false};
    // std::launch::async runs the upload on its own thread while this thread requests the stop.
    // run.get() waits for that thread and hands back its result.
    auto run = std::async(std::launch::async, [&] {
      return core::upload_file(*client, job(path), control, [&](std::int64_t done, std::int64_t total) {
        if (done == total) whole = true;
      });
    });
    server.wait_holding();
    control.request_stop(c.request);
    const TransferResult r = run.get();
    EXPECT_EQ(r.outcome, c.outcome);
    EXPECT_EQ(r.text, c.text);
    EXPECT_FALSE(r.retryable);
    EXPECT_FALSE(whole.load());
  }
}

// A connection dropped mid-body, with no answer, fails as retryable, and the reason is the
// transport's own description. A single connection shows the routine does not try again by itself.
TEST_F(UploadTest, ResetMidBodyFailsRetryably) {
  const std::string path = local_file("big.bin", random_bytes(12 * 1024 * 1024, 3));
  SlowUploadServer server(64 * 1024, "", true);
  send_uploads_to(server.port());
  TransferControl control;
  const TransferResult r = core::upload_file(*client, job(path), control);
  EXPECT_EQ(r.outcome, TransferOutcome::failed);
  EXPECT_TRUE(r.retryable);
  EXPECT_FALSE(r.transport.answered());
  EXPECT_EQ(r.reason, describe(r.transport));
  EXPECT_EQ(server.connections(), 1);
}

// In every case the server takes the whole request and closes without answering. The outcome then
// depends only on whether the directory lists the file afterwards.
TEST_F(UploadTest, AnswerLostAfterTheWholeFileWentOut) {
  struct Case {
    const char* what;
    bool stored;               // the upload server passed the file on to the service
    const char* subdirectory;  // UTF-8
    TransferOutcome outcome;
  } cases[] = {
      {"stored: done", true, "", TransferOutcome::done},
      {"stored in a new sub-directory: done", true, "丢失", TransferOutcome::done},
      {"not stored: failed, worth another try", false, "", TransferOutcome::failed},
  };
  // Numbering the names gives each case a fresh file. Otherwise a file stored by an earlier case
  // could make a later one look stored.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "lost" + std::to_string(++n) + ".bin";
    const std::string service_host = "cv-up1." + service->domain();
    const int service_port = service->port();
    // Takes the whole request, passes it on (or not), and closes without a word.
    RawServer swallower(
        [&, stored = c.stored](RawConnection& conn) {
          // Dropping the request means the listing never shows the file, so the upload has to
          // fail.
          if (!stored) return;
          const RawRequest& req = conn.request();
          // The request is passed on to the local service's port with the upload host in Host. It
          // keeps its target, body and content type, as if the client had sent it there.
          httplib::Client local("127.0.0.1", service_port);
          local.Post(req.target(), httplib::Headers{{"Host", service_host}}, req.body, req.header("Content-Type"));
        },
        0);
    set_endpoints(default_endpoints("corvane.localhost:" + std::to_string(swallower.port())));
    TransferControl control;
    const TransferResult r = core::upload_file(*client, job(local_file(name, random_bytes(30000, 4)), gbk(c.subdirectory)), control);
    // The endpoints go back to the local service before the checks, which list the directory
    // through the client.
    set_endpoints(default_endpoints(service->domain()));
    EXPECT_EQ(r.outcome, c.outcome) << r.reason;
    // Even the cases that end done got no answer. There, done rests on the listing, not on
    // anything the upload server said.
    EXPECT_FALSE(r.transport.answered());
    EXPECT_EQ(swallower.request_count(), 1u);
    // The sub-directory case also checks that the file is found under the sub-directory named in
    // the job, not at the top.
    EXPECT_EQ(listed(name, gbk(c.subdirectory)), c.stored);
    if (c.outcome == TransferOutcome::done) {
      EXPECT_EQ(r.text, core::TEXT_UPLOAD_DONE);
    } else {
      EXPECT_TRUE(r.retryable);
      EXPECT_EQ(r.reason, "no answer came after the file went out, and the directory does not list it");
    }
  }
}

}  // namespace
}  // namespace corvane::test
