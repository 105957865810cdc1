// Downloads from the local service through a relay that cuts the first answer part-way:
// the next run continues with the service's own Range, If-Range and validators, and a
// service that ignores ranges gets the whole file again. Either way the file is the
// service's, byte for byte.
#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "core/browsing.h"
#include "core/transfers.h"
#include "platform/paths.h"
#include "tests/core/transfer_servers.h"
#include "tests/localservice/service_fixture.h"
#include "tests/support/raw_server.h"

namespace corvane::test {
namespace {

using core::TransferControl;
using core::TransferOutcome;
using core::TransferResult;

// The fixture finds the largest file in the directory named gbk("文档") and keeps its bytes in
// content, which every download in these tests must end up equal to.
class ServiceDownloadTest : public LocalServiceTest {
 protected:
  void SetUp() override {
    LocalServiceTest::SetUp();
    client = owner(state, prompter);
    std::string documents;
    for (const core::Entry& e : core::list_directories(*client).entries)
      if (e.name == gbk("文档")) documents = e.id;
    const core::Listing listing = core::list_directory(*client, documents);
    ASSERT_TRUE(listing.ok());
    // The largest file of the directory.
    for (const core::Entry& e : listing.entries)
      if (e.kind == core::EntryKind::file && e.size > file.size) file = e;
    // Both tests cut the first answer after 10000 bytes, so the file must be well past that for
    // the first run to stop part-way.
    ASSERT_GT(file.size, 20000);
    const std::string rest = file.address.substr(7);
    host = rest.substr(0, rest.find('/'));
    path = rest.substr(rest.find('/'));
    auto whole = get(host, path);
    ASSERT_TRUE(whole);
    content = whole->body;
  }

  // Passes each request on to the service and its answer back; the first answer stops
  // after `cut` bytes of body until released, then the connection is reset.
  struct Relay {
    // The handler captures this, which is only safe because server is declared last: mutex,
    // statuses and released are built before any connection can arrive.
    Relay(ServiceDownloadTest& t, std::size_t cut)
        : server(
              [&t, this, cut](RawConnection& conn) {
                const RawRequest& req = conn.request();
                // The port is read on each request, so after the service restarts the relay
                // reaches it at its current port. Host carries the service's own host name.
                httplib::Client service("127.0.0.1", t.service->port());
                httplib::Headers headers{{"Host", t.host}};
                // Only Range and If-Range are passed on, so the service alone decides whether to
                // answer with 206 or 200.
                for (const char* name : {"Range", "If-Range"})
                  if (!req.header(name).empty()) headers.emplace(name, req.header(name));
                auto r = service.Get(req.target().c_str(), headers);
                if (!r) return;
                std::string head = "HTTP/1.1 " + std::to_string(r->status) + " X\r\n";
                // Content-Range comes back for a 206, and ETag and Last-Modified give the client
                // the validators it sends later as If-Range.
                for (const char* name : {"Content-Range", "ETag", "Last-Modified"})
                  if (r->has_header(name)) head += std::string(name) + ": " + r->get_header_value(name) + "\r\n";
                // Content-Length is always the full body length, even when the body is cut, so the
                // client sees a short body and not a smaller file.
                head += "Content-Length: " + std::to_string(r->body.size()) + "\r\nConnection: close\r\n\r\n";
                // Connections may be handled at the same time, so the status is recorded and
                // "first" is decided under one lock.
                bool first = false;
                {
                  std::lock_guard lock(mutex);
                  statuses.push_back(r->status);
                  first = statuses.size() == 1;
                }
                if (!first) {
                  conn.write(head + r->body);
                  return;
                }
                // The handler holds after the cut bytes so the client can report progress up to
                // the cut. It then resets the connection, which makes the first run fail.
                conn.write(head + r->body.substr(0, cut));
                released.wait();
                conn.reset();
              },
              0) {}
    // Opening the latch here lets a handler that is still held finish, so the server can stop.
    ~Relay() { released.open(); }
    std::vector<int> answered() {
      std::lock_guard lock(mutex);
      return statuses;
    }
    std::mutex mutex;
    std::vector<int> statuses;
    Latch released;
    RawServer server;  // last, so it stops first
  };

  // The job fetches the service's path through the relay and saves it into the temporary directory
  // under the file's listed name.
  core::DownloadJob job(const Relay& relay) const {
    return {relay.server.base_url() + path, platform::gbk_from_native(local.path()), file.name};
  }
  // A first run that the relay cuts after `cut` bytes.
  TransferResult cut_run(Relay& relay, std::int64_t cut) {
    TransferControl control;
    Latch reached;
    // The download runs on another thread because this thread has to release the relay. It
    // releases only after progress reaches cut, so the first run has written at least cut bytes
    // before the reset.
    auto run = std::async(std::launch::async, [&] {
      return core::download_file(job(relay), control, [&](std::int64_t done, std::int64_t) {
        if (done >= cut && !reached.is_open()) reached.open();
      });
    });
    reached.wait();
    relay.released.open();
    return run.get();
  }

  SessionState state;
  ReadingPrompter prompter;
  std::unique_ptr<ServiceClient> client;
  core::Entry file;
  std::string host, path, content;
  TempDir local;
};

// On the second run the client asks for the rest, bytes=10000-, guarded by If-Range. The service
// answers 206, and the joined file matches the service's copy.
TEST_F(ServiceDownloadTest, ContinuesWhereTheCutRunStopped) {
  Relay relay(*this, 10000);
  const TransferResult first = cut_run(relay, 10000);
  ASSERT_EQ(first.outcome, TransferOutcome::failed);
  EXPECT_TRUE(first.retryable);
  TransferControl control;
  const TransferResult second = core::download_file(job(relay), control);
  EXPECT_EQ(second.outcome, TransferOutcome::done) << second.reason;
  EXPECT_TRUE(second.resumed);
  EXPECT_TRUE(read_file(platform::native_path(second.path)) == content);
  EXPECT_EQ(relay.answered(), (std::vector<int>{200, 206}));
  const auto requests = relay.server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].header("Range"), "bytes=10000-");
  // The If-Range value is one of the validators the relay passed back with the first answer.
  EXPECT_FALSE(requests[1].header("If-Range").empty());
}

// The client still asks for bytes=10000-, but the restarted service answers 200. The download then
// starts over instead of appending, so resumed is false and the file is still whole.
TEST_F(ServiceDownloadTest, AServiceWithoutRangesGivesTheWholeFileAgain) {
  Relay relay(*this, 10000);
  ASSERT_EQ(cut_run(relay, 10000).outcome, TransferOutcome::failed);
  ignore_ranges = true;
  restart();
  TransferControl control;
  const TransferResult second = core::download_file(job(relay), control);
  EXPECT_EQ(second.outcome, TransferOutcome::done) << second.reason;
  EXPECT_FALSE(second.resumed);
  EXPECT_TRUE(read_file(platform::native_path(second.path)) == content);
  EXPECT_EQ(relay.answered(), (std::vector<int>{200, 200}));
  EXPECT_EQ(relay.server.requests()[1].header("Range"), "bytes=10000-");
}

}  // namespace
}  // namespace corvane::test
