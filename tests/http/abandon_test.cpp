// Giving up on a service that does not answer, and the process-wide view of what the
// requests of all threads learned about the service.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "http/page_fetcher.h"
#include "http/request_abandon.h"
#include "http/transport_status.h"
#include "tests/support/raw_server.h"

namespace corvane {
namespace {

using test::RawConnection;
using test::RawServer;

// A server that reads the request and then says nothing until it stops.
struct SilentServer {
  std::promise<void> got_request;
  std::atomic<bool> told{false};
  RawServer server{[this](RawConnection& c) {
                     // The exchange lets only the first connection fulfil the promise, since a
                     // second set_value on a std::promise throws.
                     if (!told.exchange(true)) got_request.set_value();
                     // The connection is held open and silent; the loop ends only when pause
                     // reports that the server is stopping.
                     while (c.pause(50)) {
                     }
                   },
                   0};
};

TEST(AbandonTest, AWaitingRequestEndsWhenItsFlagIsSetAndSaysCancelled) {
  SilentServer silent;
  std::atomic<bool> flag{false};
  std::string body = "unchanged";
  TransportStatus status;
  std::thread requester([&] {
    ScopedAbandonWatch watch(flag);
    body = fetch_page(silent.server.base_url() + "/slow");
    status = last_transport_status();
  });
  // The flag is set only after the server has the request, so this checks a fetch that is already
  // waiting for an answer, not one stopped before it goes out.
  silent.got_request.get_future().wait();
  flag = true;
  requester.join();
  EXPECT_EQ(body, "");
  EXPECT_EQ(status.error, TransportError::cancelled);
  EXPECT_FALSE(status.answered());
  EXPECT_EQ(describe(status), "cancelled");
}

TEST(AbandonTest, ASetFlagStopsLaterRequestsBeforeTheyGoOutAndOnlyOnItsThread) {
  RawServer server([](const test::RawRequest&) { return RawServer::response("hello"); });
  std::atomic<bool> flag{true};
  {
    ScopedAbandonWatch watch(flag);
    // The flag is already set, so the fetch returns empty without reaching the server.
    EXPECT_EQ(fetch_page(server.base_url() + "/a"), "");
    EXPECT_EQ(last_transport_status().error, TransportError::cancelled);
    // Another thread does not watch this flag.
    std::string other;
    std::thread([&] { other = fetch_page(server.base_url() + "/b"); }).join();
    EXPECT_EQ(other, "hello");
  }
  // The watch ended with its scope.
  EXPECT_EQ(fetch_page(server.base_url() + "/c"), "hello");
  EXPECT_TRUE(last_transport_status().ok());
  // The count is 2 because only /b and /c reached the server; /a never went out.
  EXPECT_EQ(server.request_count(), 2u);
}

TEST(AbandonTest, WatchesNestAndTheInnermostCounts) {
  RawServer server([](const test::RawRequest&) { return RawServer::response("x"); });
  std::atomic<bool> outer_flag{true}, inner_flag{false};
  ScopedAbandonWatch outer(outer_flag);
  {
    ScopedAbandonWatch inner(inner_flag);
    EXPECT_EQ(fetch_page(server.base_url() + "/"), "x");
  }
  // With the inner watch gone, the outer watch counts again, and its flag is set.
  EXPECT_EQ(fetch_page(server.base_url() + "/"), "");
}

TEST(TransportObserverTest, SeesTheRecordsOfEveryThreadUntilRemoved) {
  RawServer server([](const test::RawRequest& r) {
    return r.target() == "/missing" ? RawServer::response("no", "", "404 Not Found") : RawServer::response("ok");
  });
  std::mutex m;
  std::vector<TransportStatus> seen;
  set_transport_observer([&](const TransportStatus& s) {
    std::lock_guard lock(m);
    seen.push_back(s);
  });
  fetch_page(server.base_url() + "/");
  std::thread([&] { fetch_page(server.base_url() + "/missing"); }).join();
  // Nothing listens on port 1 of the loopback address, so this record is a refused connection.
  std::thread([&] { fetch_page("http://127.0.0.1:1/"); }).join();
  // An empty function removes the observer, so the fetch after it is not seen, which leaves three
  // records.
  set_transport_observer({});
  fetch_page(server.base_url() + "/");

  ASSERT_EQ(seen.size(), 3u);
  EXPECT_TRUE(seen[0].ok());
  EXPECT_EQ(seen[1].http_status, 404);
  EXPECT_TRUE(seen[1].answered());
  EXPECT_EQ(seen[2].error, TransportError::connection_refused);
}

}  // namespace
}  // namespace corvane
