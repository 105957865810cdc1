// A client that sends its request slowly, a byte now and then, holds a server thread for
// as long as it likes unless the request has a deadline: the read timeout starts again
// with every byte. The deadline is measured on the service's clock, which this test
// moves by hand, so nothing here waits for real time to pass.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "localservice/local_service.h"
#include "tests/localservice/raw_client.h"
#include "tests/support/temp_dir.h"

namespace corvane::test {
namespace {

// A clock that the test moves, and that tells the test when the service has read it.
class WatchedClock {
 public:
  std::function<int64_t()> function() {
    return [this] {
      std::lock_guard lock(mutex_);
      ++reads_;
      changed_.notify_all();
      return now_;
    };
  }
  int64_t reads() {
    std::lock_guard lock(mutex_);
    return reads_;
  }
  // Whether the service read the clock after the given count of reads; the wait is only
  // a guard against a service that never does.
  bool wait_for_read_after(int64_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return reads_ > count; });
  }
  void advance(int64_t seconds) {
    std::lock_guard lock(mutex_);
    now_ += seconds;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int64_t now_ = 1'780'000'000;
  int64_t reads_ = 0;
};

TEST(SlowClientTest, RequestsThatMissTheirDeadlineAreDropped) {
  TempDir data;
  WatchedClock clock;
  LocalService::Options options;
  options.data_dir = data.str();
  options.seed_demo = true;
  options.clock = clock.function();
  std::string error;
  std::unique_ptr<LocalService> service = LocalService::start(options, &error);
  ASSERT_TRUE(service) << error;
  const std::string space = "Host: demo." + service->domain() + "\r\n";
  const std::string upload = "Host: cv-up1." + service->domain() + "\r\n";

  struct Case {
    const char* name;
    std::string first;  // sent before the clock moves
    int64_t advance;    // seconds
    std::string rest;
    bool dropped;
  };
  // The body cases ask for "100 Continue": its arrival shows that the head was read
  // whole before the clock moves, so only the request's own deadline can pass.
  const std::string post = "POST /?p=030 HTTP/1.1\r\n" + upload +
                           "Content-Length: 10\r\nExpect: 100-continue\r\n\r\n";
  const Case cases[] = {
      {"head within its 30 seconds", "GET / HTTP/1.1\r\n" + space, 29, "X-A: 1\r\n\r\n", false},
      {"head after its 30 seconds", "GET / HTTP/1.1\r\n" + space, 31, "X-A: 1\r\n\r\n", true},
      {"body within the request's 10 minutes", post, 599, "0123456789", false},
      {"body after the request's 10 minutes", post, 601, "0123456789", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawClient client(service->port());
    ASSERT_TRUE(client.connected());
    const int64_t reads = clock.reads();
    ASSERT_TRUE(client.send(c.first));
    // The request's time starts when its first bytes are read; only then may it pass.
    ASSERT_TRUE(clock.wait_for_read_after(reads));
    if (c.first.find("100-continue") != std::string::npos) {
      ASSERT_EQ(answer_status(client.read_answer()), 100);
    }
    clock.advance(c.advance);
    client.send(c.rest);
    const int status = answer_status(client.read_answer());
    if (c.dropped) {
      EXPECT_TRUE(status == 408 || status == 0) << status;
    } else {
      EXPECT_EQ(status, 200);
    }
  }
  // Others are served as before.
  RawClient client(service->port());
  client.send("GET / HTTP/1.1\r\n" + space + "\r\n");
  EXPECT_EQ(answer_status(client.read_answer()), 200);
}

}  // namespace
}  // namespace corvane::test
