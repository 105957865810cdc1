// Clients that break the rules on purpose: bodies beyond the payload limit in every
// framing (chunked, with a length, without one), request heads that never end or hold
// too much. Each is refused (or its connection closed) before the service has taken
// all of it, and the service goes on serving others.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "localservice/site.h"
#include "tests/localservice/raw_client.h"
#include "tests/localservice/service_fixture.h"

namespace corvane::test {
namespace {

constexpr std::size_t LIMIT = 64 * 1024;

class HostileClientTest : public LocalServiceTest {
 protected:
  void SetUp() override {
    payload_limit = LIMIT;
    LocalServiceTest::SetUp();
  }
  std::string upload_host() const { return "cv-up1." + service->domain(); }
  void expect_still_serving() {
    auto r = get(space_host(), "/");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
  }
};

std::string chunk(std::string_view data) {
  char size[32];
  std::snprintf(size, sizeof size, "%zx\r\n", data.size());
  return size + std::string(data) + "\r\n";
}

TEST_F(HostileClientTest, BodiesBeyondTheLimitAreRefusedInEveryFraming) {
  const std::string piece(16 * 1024, 'z');
  const std::string type = "Content-Type: multipart/form-data; boundary=xyz\r\n";
  struct Case {
    const char* name;
    std::string head_fields;  // after Host
    std::string body_piece;   // sent again and again
    std::size_t pieces;
    std::string tail;         // after the pieces
    bool half_close;          // end of body = end of sending
    bool refused;
  };
  const Case cases[] = {
      {"chunked, within the limit", "Transfer-Encoding: chunked\r\n", chunk("abc"), 3,
       "0\r\n\r\n", false, false},
      {"chunked, beyond the limit", "Transfer-Encoding: chunked\r\n", chunk(piece), 256,
       "0\r\n\r\n", false, true},
      // Within the bytes allowed for chunk framing, but over the limit once decoded.
      {"chunked, just over the limit", "Transfer-Encoding: chunked\r\n", chunk(piece), 4,
       chunk(std::string(2048, 'z')) + "0\r\n\r\n", false, true},
      {"one chunk announced far larger than the limit", "Transfer-Encoding: chunked\r\n",
       "40000000\r\n", 1, std::string(4 << 20, 'z'), false, true},
      {"length beyond the limit", "Content-Length: 4194304\r\n", piece, 256, "", false, true},
      {"no length, the body ends with the connection", "", piece, 256, "", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawClient client(service->port());
    ASSERT_TRUE(client.connected());
    bool all_sent = client.send("POST /?p=030 HTTP/1.1\r\nHost: " + upload_host() + "\r\n" + type +
                                c.head_fields + "\r\n");
    for (std::size_t i = 0; all_sent && i < c.pieces; ++i) all_sent = client.send(c.body_piece);
    if (all_sent) all_sent = client.send(c.tail);
    if (c.half_close) client.finish_sending();
    const std::string answer = client.read_answer();
    const int status = answer_status(answer);
    if (c.refused) {
      // The refusal is told, or the connection is closed unanswered when the client is
      // still sending; never is the body taken and handed on.
      EXPECT_TRUE(status == 413 || status == 0) << answer.substr(0, 200);
    } else {
      EXPECT_EQ(status, 200) << answer.substr(0, 200);
    }
    expect_still_serving();
  }
}

TEST_F(HostileClientTest, OversizeRequestHeadsAreRefused) {
  std::string many_lines;
  for (int i = 0; i < 1000; ++i) many_lines += "X-Filler-" + std::to_string(i) + ": some value\r\n";
  struct Case {
    const char* name;
    std::string request;
    std::vector<int> statuses;  // 0: closed unanswered
  };
  const std::string host = "Host: " + space_host() + "\r\n";
  const Case cases[] = {
      {"a header line of 1 MB", "GET / HTTP/1.1\r\n" + host + "X-Long: " +
                                    std::string(1 << 20, 'a') + "\r\n\r\n", {431, 0}},
      {"a header line of 4 MB that never ends", "GET / HTTP/1.1\r\n" + host + "X-Long: " +
                                                    std::string(4 << 20, 'a'), {431, 0}},
      {"a thousand header lines", "GET / HTTP/1.1\r\n" + host + many_lines + "\r\n", {431, 0}},
      {"a request line of 1 MB", "GET /" + std::string(1 << 20, 'a') + " HTTP/1.1\r\n" + host + "\r\n",
       {414, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawClient client(service->port());
    ASSERT_TRUE(client.connected());
    client.send(c.request);
    const std::string answer = client.read_all();
    const int status = answer_status(answer);
    EXPECT_NE(std::find(c.statuses.begin(), c.statuses.end(), status), c.statuses.end())
        << answer.substr(0, 200);
    expect_still_serving();
  }
  // A head of ordinary size is served as before.
  RawClient client(service->port());
  client.send("GET / HTTP/1.1\r\n" + host + "X-Some: " + std::string(4000, 'a') + "\r\n\r\n");
  EXPECT_EQ(answer_status(client.read_answer()), 200);
}

TEST_F(HostileClientTest, IdleConnectionsOfOneAddressLeaveRoomForOthers) {
#if defined(__SANITIZE_THREAD__)
  // Sixteen connections served at once inside Debian's uninstrumented HTTP library: its
  // own hand-off of request buffers between workers is invisible to ThreadSanitizer,
  // which then reports a race inside the library against a buffer's allocation.
  GTEST_SKIP() << "many connections at once inside the uninstrumented HTTP library";
#endif
  // Far more idle connections from one address than the service has workers: without
  // a bound per address they would hold every worker until they time out, and a client
  // elsewhere would wait behind them.
  //
  // First the address's share: connections that begin a head and never finish it, which
  // the service holds for the whole head window (30 s). They are all being served before
  // any other connection opens, whatever order the workers took them in; a silent
  // connection taken first would otherwise hold a share only for the idle time (5 s).
  constexpr int IDLE = 100;
  std::vector<std::unique_ptr<RawClient>> idle;
  for (int i = 0; i < local::CONNECTIONS_PER_ADDRESS; ++i) {
    idle.push_back(std::make_unique<RawClient>(service->port(), "127.0.0.1"));
    ASSERT_TRUE(idle.back()->connected()) << i;
    idle.back()->send("GET / HTTP/1.1\r\n");
  }
  for (int waited = 0; service->connections_served("127.0.0.1") < local::CONNECTIONS_PER_ADDRESS;
       ++waited) {
    ASSERT_LT(waited, 60000) << "the share was never taken up";
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // The rest send nothing, so that the refusal they get is not cut off by a reset.
  for (int i = local::CONNECTIONS_PER_ADDRESS; i < IDLE; ++i) {
    idle.push_back(std::make_unique<RawClient>(service->port(), "127.0.0.1"));
    ASSERT_TRUE(idle.back()->connected()) << i;
  }
  RawClient honest(service->port(), "127.0.0.2");
  ASSERT_TRUE(honest.connected());
  honest.send("GET / HTTP/1.1\r\nHost: " + space_host() + "\r\nConnection: close\r\n\r\n");
  const std::string answer = honest.read_all();
  EXPECT_EQ(answer_status(answer), 200) << answer.substr(0, 200);
  EXPECT_NE(answer.find("frxcx"), std::string::npos);

  // The connections beyond the address's share were turned away at once with an answer
  // that says so: the last one certainly was, the first ones still holding their share.
  const std::string got = idle.back()->read_all(4096);
  EXPECT_EQ(answer_status(got), 503) << got.substr(0, 200);
  // The held ones end when their client goes, and give their share back: the address
  // is served again once the service has seen them go.
  idle.clear();
  for (int waited = 0; service->connections_served("127.0.0.1") > 0; ++waited) {
    ASSERT_LT(waited, 60000) << "the share was never given back";
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  expect_still_serving();
}

}  // namespace
}  // namespace corvane::test
