// The transfer client against servers that break: resets, stalls, lying lengths and
// oversized header blocks. Whatever happens, an existing file survives a failed download,
// the calling thread gets its answer, and every monitor thread ends.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "http/transfer_client.h"
#include "tests/http/transfer_test_support.h"
#include "tests/support/raw_server.h"
#include "tests/support/temp_dir.h"

namespace corvane {
namespace {

using test::names_in;
using test::pattern_bytes;
using test::ProgressLog;
using test::RawConnection;
using test::RawServer;
using test::TempDir;

const std::string HEAD_10000 = "HTTP/1.1 200 OK\r\nContent-Length: 10000\r\n\r\n";

// One row of the table: name gives the gtest case name and the printed value, serve is the script
// the raw server runs on the connection, and error is the TransportError the failed receive must
// leave.
struct BodyFault {
  const char* name;
  std::function<void(RawConnection&)> serve;
  TransportError error;
};

// Lets gtest print a failing row by its name instead of dumping the bytes of the struct with its
// std::function.
void PrintTo(const BodyFault& f, std::ostream* os) { *os << f.name; }

class BrokenBody : public testing::TestWithParam<BodyFault> {};

TEST_P(BrokenBody, DownloadFailsAndTheOldFileSurvives) {
  RawServer server(GetParam().serve, 0);
  TempDir dir;
  test::write_file(dir.path() / "keep.bin", "precious");
  ProgressLog log;
  bool sent = false;
  bool received = true;
  TransportStatus status;
  // On a thread of its own, as a transfer task runs: it must come back.
  std::thread task([&] {
    TransferClient client;
    if (!client.open("GET", server.base_url() + "/keep.bin")) return;
    // StallsMidBody pauses far longer than any test limit, so only this client time-out ends that
    // case.
    client.set_timeouts(300);
    sent = client.send();
    received = client.receive_to_file(dir.str(), "keep.bin", log.callback(), 1);
    // Read inside the task thread, right after the call that failed.
    status = last_transport_status();
  });
  task.join();
  EXPECT_TRUE(sent);
  EXPECT_FALSE(received);
  EXPECT_EQ(status.error, GetParam().error) << status.detail;
  // The header block did arrive, so the 200 stays recorded even though the body failed.
  EXPECT_EQ(status.http_status, 200);
  // Only the old file may remain: any partial download must have been removed, not left beside it
  // or moved over it.
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"keep.bin"});  // no temporary left
  EXPECT_EQ(test::read_file(dir.path() / "keep.bin"), "precious");
  // ASSERT, because the calls are inspected only once no monitor can still append to the log.
  ASSERT_TRUE(log.monitors_ended());
  // At most 3000 of the 10000 bytes ever arrive, so any report reaching 10000 would announce a
  // completed download.
  for (const auto& call : log.calls()) EXPECT_LT(call.done, 10000) << "no final report";
}

INSTANTIATE_TEST_SUITE_P(
    Table, BrokenBody,
    testing::Values(
        BodyFault{"ResetMidBody",
                  [](RawConnection& c) {
                    c.write(HEAD_10000 + pattern_bytes(3000));
                    // The pause gives the 3000 bytes time to reach the client before the reset, so
                    // the failure lands mid-body rather than at the headers.
                    c.pause(50);
                    c.reset();
                  },
                  TransportError::reset},
        BodyFault{"ClosedBeforeContentLength",
                  [](RawConnection& c) { c.write(HEAD_10000 + pattern_bytes(3000)); },
                  TransportError::reset},
        BodyFault{"StallsMidBody",
                  [](RawConnection& c) {
                    c.write(HEAD_10000 + pattern_bytes(3000));
                    c.pause(600000);  // longer than the test time-out; ends when the server stops
                  },
                  TransportError::timeout}),
    [](const auto& p) { return std::string(p.param.name); });

// No error column: every row expects send to fail with no header block at all.
struct AnswerFault {
  const char* name;
  std::function<void(RawConnection&)> serve;
};

void PrintTo(const AnswerFault& f, std::ostream* os) { *os << f.name; }

class NoAnswer : public testing::TestWithParam<AnswerFault> {};

TEST_P(NoAnswer, SendFailsWithoutHeadersAndTheMonitorEnds) {
  RawServer server(GetParam().serve, 0);
  ProgressLog log;
  TransferClient client;
  ASSERT_TRUE(client.open("POST", server.base_url() + "/up"));
  ASSERT_TRUE(client.set_timeouts(300));
  EXPECT_FALSE(client.send(pattern_bytes(5000), log.callback(), 9));
  EXPECT_EQ(client.header(""), "");
  EXPECT_EQ(client.response_text(0), "");
  // The server still got the full 5000-byte upload, so these failures hit while waiting for the
  // answer, not while sending.
  EXPECT_EQ(server.requests().at(0).body, pattern_bytes(5000));
  EXPECT_TRUE(log.monitors_ended());
}

INSTANTIATE_TEST_SUITE_P(
    Table, NoAnswer,
    testing::Values(AnswerFault{"Reset", [](RawConnection& c) { c.reset(); }},
                    AnswerFault{"Closed", [](RawConnection&) {}},
                    // Longer than the test time-out: only the client's stall limit ends it.
                    AnswerFault{"Stalls", [](RawConnection& c) { c.pause(600000); }},
                    AnswerFault{"StallsInsideHeaders",
                                [](RawConnection& c) {
                                  // The header block is cut inside a line; a partial block must
                                  // not count as an answer.
                                  c.write("HTTP/1.1 200 OK\r\nContent-Le");
                                  c.pause(600000);
                                }}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(TransferRobustness, RefusedConnectionReportsNothing) {
  int port;
  {
    // The server lives only in this block, so once it is destroyed the port it had has nothing
    // listening.
    RawServer gone([](const test::RawRequest&) { return std::string(); });
    port = gone.port();
  }
  ProgressLog log;
  TransferClient client;
  ASSERT_TRUE(client.open("POST", "http://127.0.0.1:" + std::to_string(port) + "/up"));
  EXPECT_FALSE(client.send(pattern_bytes(5000), log.callback(), 0));
  // A body read after the failed send must fail without touching the file system.
  EXPECT_FALSE(client.receive_to_file("/", "x"));
  // The body operation after a failed send keeps the reason of the failure.
  EXPECT_EQ(last_transport_status().error, TransportError::connection_refused);
  EXPECT_EQ(last_transport_status().http_status, 0);
  EXPECT_TRUE(log.monitors_ended());
  // Nothing was ever sent, so the monitor must end without one progress report.
  EXPECT_TRUE(log.calls().empty());
}

TEST(TransferRobustness, LongerBodyThanContentLengthKeepsTheDeclaredBytes) {
  // HTTP framing ends the body after Content-Length bytes; what follows is not part of it.
  RawServer server([](const test::RawRequest&) {
    // 20 body bytes follow a declared length of 10; only the first 10 may reach the file.
    return "HTTP/1.1 200 OK\r\nContent-Length: 10\r\nConnection: close\r\n\r\n" +
           pattern_bytes(20);
  });
  TempDir dir;
  TransferClient client;
  ASSERT_TRUE(client.open("GET", server.base_url() + "/"));
  ASSERT_TRUE(client.send());
  ASSERT_TRUE(client.receive_to_file(dir.str(), "f.bin"));
  EXPECT_EQ(test::read_file(dir.path() / "f.bin"), pattern_bytes(10));
}

TEST(TransferRobustness, TargetNameTakenByADirectoryFailsCleanly) {
  RawServer server([](const test::RawRequest&) { return RawServer::response("data"); });
  TempDir dir;
  // A directory takes the target name, so the client can neither write nor replace a file there.
  std::filesystem::create_directory(dir.path() / "x.rar");
  TransferClient client;
  ASSERT_TRUE(client.open("GET", server.base_url() + "/"));
  ASSERT_TRUE(client.send());
  EXPECT_FALSE(client.receive_to_file(dir.str(), "x.rar"));
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"x.rar"});
  // The directory must be neither replaced nor removed, and no temporary may be left beside it.
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "x.rar"));
}

// The answer's header block padded to exactly size bytes, final blank line included.
std::string answer_padded_to(std::size_t size) {
  // The fixed parts come to 43 + 4 = 47 bytes, so size must be at least 47; for 65536 the pad is
  // 65489 'p' bytes, and the 4-byte body follows outside the count.
  std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\nX-Pad: ";
  std::string tail = "\r\n\r\n";
  return head + std::string(size - head.size() - tail.size(), 'p') + tail + "body";
}

TEST(TransferRobustness, HeaderBlockOverTheLimitFailsTheRequest) {
  struct Case {
    std::size_t size;
    std::uint32_t limit;  // 0: the default
    bool ok;
  };
  // 65536 passes and 65537 fails with no limit set, so the default limit is 65536 bytes inclusive;
  // a limit of 5000 behaves the same way at 5000 and 5001.
  const Case cases[] = {{65536, 0, true},     {65537, 0, false},    {70000, 0, false},
                        {5000, 5000, true},   {5001, 5000, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size << " bytes, limit " << c.limit);
    std::string answer = answer_padded_to(c.size);
    RawServer server([answer](const test::RawRequest&) { return answer; });
    TempDir dir;
    test::write_file(dir.path() / "f.bin", "old");
    TransferClient client;
    ASSERT_TRUE(client.open("GET", server.base_url() + "/"));
    // A limit of 0 skips set_option, so those rows test the default.
    if (c.limit) {
      ASSERT_TRUE(client.set_option(TransferClient::OPTION_MAX_RESPONSE_HEADER_SIZE, c.limit));
    }
    EXPECT_EQ(client.send(), c.ok) << c.size;
    EXPECT_EQ(client.transport_status().error,
              c.ok ? TransportError::none : TransportError::too_large);
    // On success the whole block, final blank line included, comes back, so its size equals
    // c.size.
    EXPECT_EQ(client.header("").size(), c.ok ? c.size : 0u) << c.size;
    EXPECT_EQ(client.receive_to_file(dir.str(), "f.bin"), c.ok) << c.size;
    // After a refused header block the receive fails too and the old file keeps "old".
    EXPECT_EQ(test::read_file(dir.path() / "f.bin"), c.ok ? "body" : "old") << c.size;
  }
}

TEST(TransferRobustness, SendOnTheSameRequestStartsOver) {
  // Atomic because the handler runs on a server thread while the test reads nothing of it but the
  // answers.
  std::atomic<int> count{0};
  RawServer server([&count](const test::RawRequest&) {
    int n = ++count;
    return RawServer::response("answer " + std::to_string(n), "X-N: " + std::to_string(n));
  });
  TransferClient client;
  ASSERT_TRUE(client.open("GET", server.base_url() + "/"));
  ASSERT_TRUE(client.send());
  EXPECT_EQ(client.response_body(), "answer 1");
  ASSERT_TRUE(client.send());
  EXPECT_EQ(client.header("X-N"), "2");
  EXPECT_EQ(client.response_body(), "answer 2");
  // A request whose body was never read is dropped by the next send.
  ASSERT_TRUE(client.send());
  // The third answer was never read; the fourth send must still make a new request, so the counter
  // reaches 4.
  ASSERT_TRUE(client.send());
  EXPECT_EQ(client.response_body(), "answer 4");
}

}  // namespace
}  // namespace corvane
