// What a transfer engine needs of the transfer client beyond the request object's own
// operations, against real loopback servers: an abort flag set from another thread, a
// body of any framing streamed to a sink, the final answer's status and length, and the
// transport record each request leaves on its thread.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

#include "http/transfer_client.h"
#include "http/transport_status.h"
#include "tests/http/transfer_test_support.h"
#include "tests/support/raw_server.h"
#include "tests/support/temp_dir.h"

namespace corvane {
namespace {

using test::closed_port;
using test::DeafListener;
using test::Gate;
using test::names_in;
using test::pattern_bytes;
using test::ProgressLog;
using test::RawConnection;
using test::RawRequest;
using test::RawServer;
using test::Signal;
using test::TempDir;

// Set before each request so a test can tell whether that request overwrote the thread's record;
// 999 and "stale" mark the values that were there before.
const TransportStatus STALE = {TransportError::other, 999, "stale"};

// Checks that the client's own status and the record kept for the calling thread agree field by
// field.
void expect_recorded(const TransferClient& client) {
  const TransportStatus& mine = client.transport_status();
  const TransportStatus& thread = last_transport_status();
  EXPECT_EQ(thread.error, mine.error);
  EXPECT_EQ(thread.http_status, mine.http_status);
  EXPECT_EQ(thread.detail, mine.detail);
}

// Frames body as chunked transfer coding in chunks of at most chunk bytes, each with a lowercase
// hex size line, then the zero-size last chunk. For example, "hello" with chunk 5 gives
// "5\r\nhello\r\n0\r\n\r\n". chunk must be non-zero, or at never advances.
std::string chunked(std::string_view body, std::size_t chunk) {
  std::string out;
  for (std::size_t at = 0; at < body.size(); at += chunk) {
    std::string_view part = body.substr(at, chunk);
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", part.size());
    out += size;
    out += part;
    out += "\r\n";
  }
  // The final "0\r\n\r\n" is the end marker that cut-short cases leave out.
  return out + "0\r\n\r\n";
}

// Neither of these heads has a Content-Length: the first frames the body by chunks, the second by
// the connection closing.
const std::string CHUNKED_HEAD = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
const std::string CLOSE_HEAD = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n";

// --- the record of a request ------------------------------------------------------------

struct SendCase {
  const char* name;
  enum { SERVER, CLOSED_PORT, BAD_ADDRESS } where;
  // Handles the raw connection. A case without one gets a handler that does nothing with it, so
  // the connection is closed without an answer.
  std::function<void(RawConnection&)> serve;
  int timeout_ms;  // 0: the client's own limits
  bool sent;
  TransportError error;
  long http_status;
  const char* detail;  // null: any text
};

void PrintTo(const SendCase& c, std::ostream* os) { *os << c.name; }

class TransportRecord : public testing::TestWithParam<SendCase> {};

TEST_P(TransportRecord, SendTellsAnAnswerFromNoAnswerAndWhy) {
  const SendCase& c = GetParam();
  // The connection-level handler lets a case write, pause or reset the connection instead of
  // answering a parsed request.
  RawServer server(c.serve ? c.serve : [](RawConnection&) {}, 0);
  std::string url = server.base_url() + "/up";
  if (c.where == SendCase::CLOSED_PORT)
    url = "http://127.0.0.1:" + std::to_string(closed_port()) + "/up";
  // A space in the host makes open refuse the address, so send has no request to make.
  if (c.where == SendCase::BAD_ADDRESS) url = "http://no host/up";

  set_last_transport_status(STALE);
  TransferClient client;
  // Before any request a client reports status 0 and an unknown length of -1.
  EXPECT_EQ(client.status_code(), 0);
  EXPECT_EQ(client.content_length(), -1);
  EXPECT_EQ(client.open("POST", url), c.where != SendCase::BAD_ADDRESS);
  if (c.timeout_ms) {
    ASSERT_TRUE(client.set_timeouts(c.timeout_ms));
  }
  // Reset after open, so only send can have written the record that expect_recorded compares.
  set_last_transport_status(STALE);
  EXPECT_EQ(client.send(pattern_bytes(5000)), c.sent);

  const TransportStatus& status = client.transport_status();
  EXPECT_EQ(status.error, c.error) << describe(status) << " / " << status.detail;
  EXPECT_EQ(status.http_status, c.http_status);
  EXPECT_EQ(client.status_code(), c.http_status);
  if (c.detail) {
    EXPECT_EQ(status.detail, c.detail);
  }
  // Any transport error or HTTP status of 400 or more must come with a non-empty detail text.
  EXPECT_FALSE(status.detail.empty() && (c.error != TransportError::none || c.http_status >= 400));
  expect_recorded(client);

  // Reading the body records again; a request without an answer keeps its reason.
  set_last_transport_status(STALE);
  // The body itself is ignored; what matters is that reading it writes the record again without
  // clearing an earlier error.
  client.response_body();
  EXPECT_EQ(client.transport_status().error, c.error);
  expect_recorded(client);
}

void answer_ok(RawConnection& c) { c.write(RawServer::response("ok")); }

INSTANTIATE_TEST_SUITE_P(
    Table, TransportRecord,
    testing::Values(
        SendCase{"Answered", SendCase::SERVER, answer_ok, 0, true, TransportError::none, 200, ""},
        SendCase{"Http500", SendCase::SERVER,
                 [](RawConnection& c) {
                   // A 500 still counts as sent, with no transport error; the status and the "HTTP
                   // 500" detail carry it.
                   c.write(RawServer::response("oops", "", "500 Internal Server Error"));
                 },
                 0, true, TransportError::none, 500, "HTTP 500"},
        SendCase{"ConnectionRefused", SendCase::CLOSED_PORT, nullptr, 0, false,
                 TransportError::connection_refused, 0, nullptr},
        // Accepts and never answers: only the client's stall limit ends it.
        SendCase{"TimeOut", SendCase::SERVER, [](RawConnection& c) { c.pause(600000); }, 300,
                 false, TransportError::timeout, 0, nullptr},
        SendCase{"ClosedWithoutAnswer", SendCase::SERVER, [](RawConnection&) {}, 0, false,
                 TransportError::reset, 0, nullptr},
        SendCase{"ResetWithoutAnswer", SendCase::SERVER, [](RawConnection& c) { c.reset(); }, 0,
                 false, TransportError::reset, 0, nullptr},
        SendCase{"HeaderBlockTooLong", SendCase::SERVER,
                 [](RawConnection& c) {
                   // A single header line of over 70000 bytes fails as too_large, while the 20 KB
                   // block further down is accepted.
                   c.write("HTTP/1.1 200 OK\r\nX-Pad: " + std::string(70000, 'p') +
                           "\r\nContent-Length: 2\r\n\r\nok");
                 },
                 0, false, TransportError::too_large, 0, nullptr},
        SendCase{"BadAddress", SendCase::BAD_ADDRESS, nullptr, 0, false,
                 TransportError::bad_address, 0, nullptr}),
    [](const auto& p) { return std::string(p.param.name); });

// The record is per thread: the 503 written on the other thread leaves this thread's 999
// untouched.
TEST(TransportRecordThread, EachThreadKeepsItsOwnRecord) {
  RawServer server([](const RawRequest&) {
    return RawServer::response("", "", "503 Service Unavailable");
  });
  set_last_transport_status(STALE);
  std::thread other([&] {
    TransferClient client;
    ASSERT_TRUE(client.open("GET", server.base_url() + "/"));
    ASSERT_TRUE(client.send());
    EXPECT_EQ(last_transport_status().http_status, 503);
  });
  other.join();
  EXPECT_EQ(last_transport_status().http_status, 999);
}

// --- streaming a body to a sink -----------------------------------------------------------

struct SinkCase {
  const char* name;
  std::string answer;  // written whole, then the connection closes
  bool ok;
  std::string body;    // the whole body the answer carries (a failure delivers a prefix)
  // What content_length() reports after send: -1 when the answer is chunked, has no length, or has
  // no body.
  std::int64_t content_length;
  TransportError error;
  long http_status;
};

void PrintTo(const SinkCase& c, std::ostream* os) { *os << c.name; }

class ReceiveToSink : public testing::TestWithParam<SinkCase> {};

TEST_P(ReceiveToSink, TrueOnlyForAWholeBody) {
  const SinkCase& c = GetParam();
  std::string answer = c.answer;
  // The answer is written in one go; the connection then closes, which ends close-delimited
  // bodies.
  RawServer server([answer](RawConnection& conn) { conn.write(answer); }, 0);
  ProgressLog log;
  std::string got;
  // Tracks the largest piece handed to the sink, which must never exceed DOWNLOAD_PIECE_BYTES.
  std::size_t largest_piece = 0;
  bool ok = false;
  {
    TransferClient client;
    ASSERT_TRUE(client.open("GET", server.base_url() + "/f"));
    ASSERT_TRUE(client.send());
    EXPECT_EQ(client.content_length(), c.content_length);
    EXPECT_EQ(client.status_code(), c.http_status);
    set_last_transport_status(STALE);
    // The sink returns true to keep the transfer going; the last argument, 5, is the user value
    // for progress.
    ok = client.receive_to_sink(
        [&](std::string_view piece) {
          got.append(piece);
          largest_piece = std::max(largest_piece, piece.size());
          return true;
        },
        log.callback(), 5);
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(client.transport_status().error, c.error) << client.transport_status().detail;
    EXPECT_EQ(client.transport_status().http_status, c.http_status);
    expect_recorded(client);
  }
  if (c.ok)
    EXPECT_EQ(got, c.body);
  else
    EXPECT_EQ(got, c.body.substr(0, got.size()));  // what came is a prefix of the body
  EXPECT_LE(largest_piece, static_cast<std::size_t>(DOWNLOAD_PIECE_BYTES));

  ASSERT_TRUE(log.monitors_ended());
  auto calls = log.calls();
  const std::int64_t size = static_cast<std::int64_t>(c.body.size());
  for (std::size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i].user, 5);
    if (i > 0) {
      EXPECT_GE(calls[i].done, calls[i - 1].done);
    }
    // While the body is still flowing, and for every call of a failed transfer, total is the known
    // length, or 0 if the length is unknown.
    if (i + 1 < calls.size() || !c.ok) {
      // While the body flows: the length when known, 0 when not.
      EXPECT_EQ(calls[i].total, c.content_length >= 0 ? c.content_length : 0);
      EXPECT_LE(calls[i].done, size);
    }
  }
  if (c.ok) {
    ASSERT_FALSE(calls.empty());
    // A successful transfer ends with a call whose total and done both equal the bytes received,
    // even when the length was not known beforehand.
    EXPECT_EQ(calls.back().total, size);
    EXPECT_EQ(calls.back().done, size);
  } else {
    // A failed transfer never claims completion.
    for (const auto& call : calls) EXPECT_NE(call.done, call.total) << "no final report";
  }
}

const std::string BIG = pattern_bytes(300000);

// ChunkedWinsOverContentLength reports -1 despite Content-Length: 99, because chunked framing
// takes over. A 404 with a body still succeeds, delivers the body and keeps status 404.
INSTANTIATE_TEST_SUITE_P(
    Table, ReceiveToSink,
    testing::Values(
        SinkCase{"ContentLengthZero", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", true, "", 0,
                 TransportError::none, 200},
        SinkCase{"ContentLength", RawServer::response(BIG), true, BIG, 300000,
                 TransportError::none, 200},
        SinkCase{"ChunkedComplete", CHUNKED_HEAD + chunked(BIG, 7000), true, BIG, -1,
                 TransportError::none, 200},
        SinkCase{"ChunkedCutShort", CHUNKED_HEAD + chunked(BIG, 7000).substr(0, 150000), false,
                 BIG, -1, TransportError::reset, 200},
        // Every chunk whole, but the last-chunk marker never came.
        SinkCase{"ChunkedWithoutItsEnd",
                 CHUNKED_HEAD + chunked("hello", 5).substr(0, 10), false, "hello", -1,
                 TransportError::reset, 200},
        SinkCase{"ChunkedWinsOverContentLength",
                 "HTTP/1.1 200 OK\r\nContent-Length: 99\r\nTransfer-Encoding: chunked\r\n\r\n" +
                     chunked("hello world", 4),
                 true, "hello world", -1, TransportError::none, 200},
        SinkCase{"CloseDelimited", CLOSE_HEAD + BIG, true, BIG, -1, TransportError::none, 200},
        SinkCase{"CloseDelimitedEmpty", CLOSE_HEAD, true, "", -1, TransportError::none, 200},
        SinkCase{"ShorterThanContentLength",
                 "HTTP/1.1 200 OK\r\nContent-Length: 300000\r\n\r\n" + BIG.substr(0, 3000), false,
                 BIG, 300000, TransportError::reset, 200},
        // Not a length this client reads; libcurl frames the body by its leading digits
        // and finds it short.
        SinkCase{"NonNumericLength",
                 "HTTP/1.1 200 OK\r\nContent-Length: 12abc\r\nConnection: close\r\n\r\nbody",
                 false, "body", -1, TransportError::reset, 200},
        SinkCase{"ErrorStatusWithABody",
                 RawServer::response("no such file", "", "404 Not Found"), true, "no such file",
                 12, TransportError::none, 404},
        SinkCase{"NoContent", "HTTP/1.1 204 No Content\r\n\r\n", true, "", -1,
                 TransportError::none, 204}),
    [](const auto& p) { return std::string(p.param.name); });

// With a base, progress counts from bytes already on hand. Without a total, total = base +
// Content-Length = 1000 + 12000 = 13000.
TEST(ReceiveToSinkProgress, CountsFromTheBaseOfAResumedDownload) {
  struct Case {
    const char* name;
    std::int64_t base, total, expected_total;
  };
  const Case cases[] = {
      {"total from the base and Content-Length", 1000, -1, 13000},
      {"total given", 1000, 13000, 13000},
  };
  const std::string part = pattern_bytes(12000);
  RawServer server([&](const RawRequest&) { return RawServer::response(part); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgressLog log;
    TransferClient client;
    ASSERT_TRUE(client.open("GET", server.base_url() + "/f"));
    ASSERT_TRUE(client.send());
    // The arguments after the sink and the progress callback are: user value 0, the base, and the
    // total (-1 when not given).
    ASSERT_TRUE(client.receive_to_sink([](std::string_view) { return true; }, log.callback(), 0,
                                       c.base, c.total));
    ASSERT_TRUE(log.monitors_ended());
    auto calls = log.calls();
    ASSERT_FALSE(calls.empty());
    for (const auto& call : calls) {
      EXPECT_EQ(call.total, c.expected_total);
      // Every call is past the base, since the base itself counts as already done.
      EXPECT_GT(call.done, c.base);
    }
    EXPECT_EQ(calls.back().done, c.expected_total);
  }
}

// A sink that returns false ends the transfer as local_io; the 200 already received is kept.
TEST(ReceiveToSinkRefusal, AFailingSinkStopsTheTransferAsALocalFault) {
  RawServer server([](const RawRequest&) { return RawServer::response(BIG); });
  ProgressLog log;
  TransferClient client;
  ASSERT_TRUE(client.open("GET", server.base_url() + "/f"));
  ASSERT_TRUE(client.send());
  int calls = 0;
  std::string got;
  EXPECT_FALSE(client.receive_to_sink(
      [&](std::string_view piece) {
        if (++calls == 2) return false;  // the disk filled up
        got.append(piece);
        return true;
      },
      log.callback(), 0));
  EXPECT_EQ(calls, 2);  // nothing more after the refusal
  EXPECT_EQ(got, BIG.substr(0, got.size()));
  EXPECT_EQ(client.transport_status().error, TransportError::local_io);
  EXPECT_EQ(client.transport_status().http_status, 200);
  expect_recorded(client);
  ASSERT_TRUE(log.monitors_ended());
  // No call reaches total, so no final report is made after a refusal.
  for (const auto& call : log.calls()) EXPECT_LT(call.done, call.total) << "no final report";
}

// The body can be taken only once per send: after response_body has read it, receive_to_sink gets
// nothing and returns false.
TEST(ReceiveToSinkOnce, TheBodyIsTakenOnce) {
  RawServer server([](const RawRequest&) { return RawServer::response("body"); });
  TransferClient client;
  ASSERT_TRUE(client.open("GET", server.base_url() + "/f"));
  ASSERT_TRUE(client.send());
  EXPECT_EQ(client.response_body(), "body");
  std::string got;
  EXPECT_FALSE(client.receive_to_sink([&](std::string_view p) {
    got.append(p);
    return true;
  }));
  EXPECT_EQ(got, "");
  // A new send starts over.
  ASSERT_TRUE(client.send());
  EXPECT_TRUE(client.receive_to_sink([&](std::string_view p) {
    got.append(p);
    return true;
  }));
  EXPECT_EQ(got, "body");
}

// Transfer platforms answer with long cookie and disposition lines.
TEST(ReceiveLargeHeaderBlock, ADownloadWithA20KBHeaderBlockSucceeds) {
  std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n";
  // Set-Cookie lines of about 225 bytes each are added until the head reaches 20 KB.
  for (int i = 0; head.size() < 20 * 1024; ++i)
    head += "Set-Cookie: c" + std::to_string(i) + "=" + std::string(200, 'v') + "; path=/\r\n";
  head += "\r\n";
  RawServer server([head](const RawRequest&) { return head + "body"; });
  TempDir dir;
  TransferClient client;
  ASSERT_TRUE(client.open("GET", server.base_url() + "/f"));
  ASSERT_TRUE(client.send());
  // header("") returns the whole 20 KB block byte for byte.
  EXPECT_EQ(client.header(""), head);
  EXPECT_EQ(client.content_length(), 4);
  ASSERT_TRUE(client.receive_to_file(dir.str(), "f.bin"));
  EXPECT_EQ(test::read_file(dir.path() / "f.bin"), "body");
  EXPECT_EQ(client.transport_status().error, TransportError::none);
}

// --- abort ----------------------------------------------------------------------------------

TEST(Abort, SetBeforeSendMakesNoRequest) {
  RawServer server([](const RawRequest&) { return RawServer::response("ok"); });
  std::atomic<bool> abort{true};
  TransferClient client;
  // The client keeps the pointer, so the flag must outlive every send that uses it.
  client.set_abort_flag(&abort);
  ASSERT_TRUE(client.open("POST", server.base_url() + "/up"));
  EXPECT_FALSE(client.send("body"));
  EXPECT_EQ(client.transport_status().error, TransportError::cancelled);
  EXPECT_EQ(client.status_code(), 0);
  expect_recorded(client);
  // Removing the flag lets the next request through.
  client.set_abort_flag(nullptr);
  ASSERT_TRUE(client.send("body"));
  EXPECT_EQ(client.response_text(), "ok");
  EXPECT_EQ(server.request_count(), 1u);
}

// The listener never reads, so a 16 MiB body cannot drain and send stays in the upload until the
// flag is raised.
TEST(Abort, DuringSendStopsTheUpload) {
  // Nobody reads: the body stays stuck in the connection's buffers.
  DeafListener listener;
  std::atomic<bool> abort{false};
  // Shared with the monitor thread, which may outlive the send by a pass.
  auto handing_over = std::make_shared<Signal>();
  ProgressLog log;
  bool sent = true;
  TransportStatus status, recorded;
  std::thread task([&] {
    TransferClient client;
    client.set_abort_flag(&abort);
    if (!client.open("POST", listener.base_url() + "/up")) return;
    sent = client.send(pattern_bytes(16 << 20),
                       [handing_over, progress = log.callback()](
                           std::int32_t u, std::int64_t& t, std::int64_t& d, std::int64_t& e) {
                         progress(u, t, d, e);
                         // Raised on the first progress call, which shows the upload has begun
                         // handing over data.
                         handing_over->raise();
                       });
    status = client.transport_status();
    recorded = last_transport_status();
  });
  // The flag is stored whether or not the wait succeeded, so the task always ends. handed is
  // asserted only after join, because destroying a thread that can still be joined terminates the
  // program.
  const bool handed = handing_over->wait();
  abort.store(true);
  task.join();
  ASSERT_TRUE(handed);
  EXPECT_FALSE(sent);
  EXPECT_EQ(status.error, TransportError::cancelled);
  EXPECT_EQ(recorded.error, TransportError::cancelled);
  EXPECT_EQ(status.http_status, 0);
  ASSERT_TRUE(log.monitors_ended());
  for (const auto& call : log.calls()) EXPECT_LT(call.done, call.total) << "no final report";
}

enum class BodyOp { sink, file };
void PrintTo(BodyOp op, std::ostream* os) { *os << (op == BodyOp::sink ? "sink" : "file"); }

class AbortDuringBody : public testing::TestWithParam<BodyOp> {};

// Content-Length promises 100000 bytes but only 3000 are sent, so the transfer can only end
// through the abort flag.
TEST_P(AbortDuringBody, StopsWithWhatCameAndNoFile) {
  // The server sends part of the body and then holds the connection open.
  Gate gate;
  const std::string part = pattern_bytes(3000);
  RawServer server(
      [&](RawConnection& c) {
        c.write("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + part);
        // Holds the connection open until gate.open below, so the client waits for more body.
        gate.hold(c);
      },
      0);
  TempDir dir;
  test::write_file(dir.path() / "f.bin", "old");
  std::atomic<bool> abort{false};
  auto part_arrived = std::make_shared<Signal>();
  std::string got;
  bool sent = false, received = true;
  TransportStatus status;
  std::thread task([&] {
    TransferClient client;
    client.set_abort_flag(&abort);
    if (!client.open("GET", server.base_url() + "/f")) return;
    sent = client.send();
    if (GetParam() == BodyOp::sink) {
      received = client.receive_to_sink([&](std::string_view p) {
        got.append(p);
        // The first piece that reaches the sink tells the main thread to raise the abort flag.
        part_arrived->raise();
        return true;
      });
    } else {
      received = client.receive_to_file(
          dir.str(), "f.bin",
          [part_arrived](std::int32_t, std::int64_t&, std::int64_t&, std::int64_t&) {
            part_arrived->raise();
          });
    }
    status = client.transport_status();
  });
  const bool arrived = part_arrived->wait();
  abort.store(true);
  task.join();
  // Opened only after join, so the server's handler can finish once the client has gone.
  gate.open();
  ASSERT_TRUE(arrived);
  EXPECT_TRUE(sent);
  EXPECT_FALSE(received);
  EXPECT_EQ(status.error, TransportError::cancelled);
  // The headers arrived before the cancel, so their 200 is kept.
  EXPECT_EQ(status.http_status, 200);
  if (GetParam() == BodyOp::sink) {
    EXPECT_FALSE(got.empty());
    EXPECT_EQ(got, part.substr(0, got.size()));
  }
  // A cancelled download leaves no temporary file and the old file as it was.
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"f.bin"});
  EXPECT_EQ(test::read_file(dir.path() / "f.bin"), "old");
}

INSTANTIATE_TEST_SUITE_P(Ops, AbortDuringBody, testing::Values(BodyOp::sink, BodyOp::file),
                         [](const auto& p) {
                           return std::string(p.param == BodyOp::sink ? "Sink" : "File");
                         });

// A flag raised after send but before the body is read stops the body read: nothing reaches the
// sink, and the error is cancelled with the 200 kept.
TEST(Abort, SetBetweenSendAndBodyReadsNothing) {
  RawServer server([](const RawRequest&) { return RawServer::response("body"); });
  std::atomic<bool> abort{false};
  TransferClient client;
  client.set_abort_flag(&abort);
  ASSERT_TRUE(client.open("GET", server.base_url() + "/f"));
  ASSERT_TRUE(client.send());
  abort.store(true);
  std::string got;
  EXPECT_FALSE(client.receive_to_sink([&](std::string_view p) {
    got.append(p);
    return true;
  }));
  EXPECT_EQ(got, "");
  EXPECT_EQ(client.transport_status().error, TransportError::cancelled);
  EXPECT_EQ(client.transport_status().http_status, 200);
}

}  // namespace
}  // namespace corvane
