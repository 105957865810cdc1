// Answers that never end: a body that keeps coming past what the client will hold in
// memory, and a page trickled so slowly that it never stalls. Each must end the request
// cleanly with a reason on the thread's record; answers under the limits are unchanged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "http/page_fetcher.h"
#include "http/transfer_client.h"
#include "http/transport_status.h"
#include "tests/support/raw_server.h"

namespace corvane {
namespace {

using test::RawConnection;
using test::RawServer;

constexpr std::size_t PIECE = std::size_t{1} << 20;

// The stream repeats a pattern of a prime number of bytes, so a lost or repeated piece
// (a power of two long) shows as a shift. The pattern is laid out once with a piece's
// worth of its own start after it, so that any piece of the stream is one copy: the tests
// move and compare their 64 MiB answers at memcpy speed, also under the sanitizers.
constexpr std::size_t PERIOD = 65521;

const std::string& pattern() {
  static const std::string p = [] {
    std::string s(PERIOD + PIECE, '\0');
    for (std::size_t i = 0; i < s.size(); ++i) {
      const std::size_t k = i % PERIOD;
      s[i] = static_cast<char>((k * 131 + k / 409) % 251);
    }
    return s;
  }();
  return p;
}

std::string piece_at(std::uint64_t offset, std::size_t n) {
  return pattern().substr(static_cast<std::size_t>(offset % PERIOD), n);
}

bool is_stream_prefix(const std::string& body) {
  for (std::size_t at = 0; at < body.size(); at += PIECE) {
    const std::size_t n = std::min(PIECE, body.size() - at);
    if (body.compare(at, n, pattern(), at % PERIOD, n) != 0) return false;
  }
  return true;
}

// Writes length bytes of the stream (endless when length is negative) until they are out,
// the client goes away or the server stops. A chunked stream frames each piece.
void stream_body(RawConnection& c, std::int64_t length, bool chunked) {
  for (std::uint64_t at = 0; length < 0 || at < static_cast<std::uint64_t>(length);) {
    std::size_t n = PIECE;
    if (length >= 0) n = static_cast<std::size_t>(std::min<std::uint64_t>(n, length - at));
    std::string piece = piece_at(at, n);
    if (chunked) {
      char size_line[32];
      std::snprintf(size_line, sizeof size_line, "%zx\r\n", n);
      piece = size_line + piece + "\r\n";
    }
    if (!c.write(piece)) return;
    at += n;
  }
  if (chunked) c.write("0\r\n\r\n");
}

struct BigAnswer {
  const char* name;
  std::string head;     // status line and header lines, up to the blank line
  std::int64_t length;  // bytes of the stream sent; negative: endless
  bool chunked;
  bool kept;  // the body is under the limit and comes back whole
};

void PrintTo(const BigAnswer& a, std::ostream* os) { *os << a.name; }

std::string length_head(std::uint64_t length) {
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(length) +
         "\r\nSet-Cookie: big=1\r\n\r\n";
}

// Page and memory answer caps are the same size, so one table serves both.
static_assert(MAX_PAGE_BODY_BYTES == TransferClient::MAX_MEMORY_ANSWER_BYTES);
constexpr std::int64_t CAP = TransferClient::MAX_MEMORY_ANSWER_BYTES;

const BigAnswer BIG_ANSWERS[] = {
    {"EndlessUntilClose", "HTTP/1.1 200 OK\r\nSet-Cookie: big=1\r\nConnection: close\r\n\r\n", -1,
     false, false},
    {"EndlessChunked", "HTTP/1.1 200 OK\r\nSet-Cookie: big=1\r\nTransfer-Encoding: chunked\r\n\r\n",
     -1, true, false},
    {"OneByteOverTheLimit", length_head(CAP + 1), CAP + 1, false, false},
    {"AnnouncedEndless", length_head(std::uint64_t{1} << 50), -1, false, false},
    {"ExactlyTheLimit", length_head(CAP), CAP, false, true},
};

class PageAnswerLimit : public testing::TestWithParam<BigAnswer> {
 protected:
  void TearDown() override { set_fetch_timeouts({}); }
};

TEST_P(PageAnswerLimit, AnswerPastTheLimitFailsAsTooLarge) {
  const BigAnswer& a = GetParam();
  RawServer server(
      [&a](RawConnection& c) {
        if (c.write(a.head)) stream_body(c, a.length, a.chunked);
      },
      0);
  std::string cookies = "mine=1";
  std::string raw_headers = "raw";
  FetchOptions options;
  options.cookies = &cookies;
  options.raw_headers = &raw_headers;
  set_last_transport_status({TransportError::other, 999, "stale"});
  const std::string body = fetch_page(server.base_url() + "/page", options);
  const TransportStatus status = last_transport_status();
  if (a.kept) {
    EXPECT_EQ(body.size(), MAX_PAGE_BODY_BYTES);
    EXPECT_TRUE(is_stream_prefix(body));
    EXPECT_EQ(status.error, TransportError::none) << status.detail;
    EXPECT_EQ(status.http_status, 200);
    EXPECT_EQ(cookies, "big=1; mine=1");
    return;
  }
  EXPECT_TRUE(body.empty()) << body.size() << " bytes came back";
  EXPECT_EQ(status.error, TransportError::too_large) << status.detail;
  EXPECT_EQ(status.http_status, 0);
  EXPECT_EQ(status.detail, "answer body over 67108864 bytes");
  EXPECT_EQ(describe(status), "answer too large");
  // Nothing of a refused answer reaches the caller.
  EXPECT_EQ(cookies, "mine=1");
  EXPECT_EQ(raw_headers, "raw");
}

INSTANTIATE_TEST_SUITE_P(Table, PageAnswerLimit, testing::ValuesIn(BIG_ANSWERS),
                         [](const auto& p) { return std::string(p.param.name); });

// The transfer client holds an answer in memory for response_body (the upload result);
// a file body never goes that way. Both a download and an upload answer are capped.
enum class Verb { get, post };

struct MemoryCase {
  BigAnswer answer;
  Verb verb;
};

void PrintTo(const MemoryCase& c, std::ostream* os) {
  *os << c.answer.name << (c.verb == Verb::get ? "Get" : "Post");
}

class MemoryAnswerLimit : public testing::TestWithParam<MemoryCase> {};

TEST_P(MemoryAnswerLimit, AnswerPastTheLimitFailsAsTooLarge) {
  const BigAnswer& a = GetParam().answer;
  const bool post = GetParam().verb == Verb::post;
  RawServer server(
      [&a](RawConnection& c) {
        if (c.write(a.head)) stream_body(c, a.length, a.chunked);
      },
      0);
  TransferClient client;
  ASSERT_TRUE(client.open(post ? "POST" : "GET", server.base_url() + "/answer"));
  ASSERT_TRUE(client.send(post ? std::string("form body") : std::string()));
  set_last_transport_status({TransportError::other, 999, "stale"});
  const std::string body = client.response_body();
  const TransportStatus status = last_transport_status();
  if (a.kept) {
    EXPECT_EQ(body.size(), static_cast<std::size_t>(CAP));
    EXPECT_TRUE(is_stream_prefix(body));
    EXPECT_EQ(status.error, TransportError::none) << status.detail;
    return;
  }
  EXPECT_TRUE(body.empty()) << body.size() << " bytes came back";
  EXPECT_EQ(status.error, TransportError::too_large) << status.detail;
  EXPECT_EQ(status.detail, "answer body over 67108864 bytes");
  EXPECT_EQ(status.http_status, 200);
  EXPECT_EQ(client.transport_status().error, TransportError::too_large);
  // The refusal is kept: a second call neither reads on nor hands out a part.
  EXPECT_TRUE(client.response_body().empty());
  EXPECT_EQ(last_transport_status().error, TransportError::too_large);
}

std::vector<MemoryCase> memory_cases() {
  std::vector<MemoryCase> cases;
  for (const BigAnswer& a : BIG_ANSWERS) {
    cases.push_back({a, Verb::get});
    // One upload answer past the limit and one at it are enough beside the downloads.
    const std::string_view name = a.name;
    if (name == "EndlessUntilClose" || name == "ExactlyTheLimit") cases.push_back({a, Verb::post});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, MemoryAnswerLimit, testing::ValuesIn(memory_cases()),
                         [](const auto& p) {
                           return std::string(p.param.answer.name) +
                                  (p.param.verb == Verb::get ? "Get" : "Post");
                         });

// A transfer has no overall time limit (a large file over a slow link takes long), so
// what ends a dead server is the stall limit, also while an answer is read into memory.
TEST(MemoryAnswerStall, AnswerThatStopsMovingEndsAtTheStallLimit) {
  RawServer server(
      [](RawConnection& c) {
        c.write("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npart");
        c.pause(600000);  // longer than the test time-out; ends when the server stops
      },
      0);
  TransferClient client;
  ASSERT_TRUE(client.open("POST", server.base_url() + "/answer"));
  ASSERT_TRUE(client.set_timeouts(300));
  ASSERT_TRUE(client.send("form body"));
  const std::string body = client.response_body();
  EXPECT_EQ(last_transport_status().error, TransportError::timeout)
      << last_transport_status().detail;
  EXPECT_EQ(last_transport_status().http_status, 200);
  EXPECT_EQ(body, "part");
}

// --- the overall time limit of a page ---------------------------------------------------

// A server that sends its head, then one byte of filler at a time with a short gap, and
// never finishes: never slow enough for the stall limit, so only the overall time limit
// can end the request.
struct Trickle {
  const char* name;
  std::string head;    // sent at once
  char filler;         // then this byte, one at a time
  long http_status;    // what the record says came
};

void PrintTo(const Trickle& t, std::ostream* os) { *os << t.name; }

class PageDeadline : public testing::TestWithParam<Trickle> {
 protected:
  void TearDown() override { set_fetch_timeouts({}); }
};

TEST_P(PageDeadline, TrickledAnswerEndsAtTheOverallLimit) {
  const Trickle& t = GetParam();
  RawServer server(
      [&t](RawConnection& c) {
        if (!c.write(t.head)) return;
        while (c.write(std::string_view(&t.filler, 1)) && c.pause(100)) {
        }
      },
      0);
  // Only the deadline is short: the stall limit keeps its long default.
  FetchTimeouts timeouts;
  timeouts.deadline_ms = 1000;
  set_fetch_timeouts(timeouts);
  set_last_transport_status({TransportError::other, 999, "stale"});
  const std::string body = fetch_page(server.base_url() + "/slow");
  const TransportStatus status = last_transport_status();
  EXPECT_EQ(status.error, TransportError::timeout) << status.detail;
  EXPECT_EQ(status.detail, DEADLINE_DETAIL);
  EXPECT_EQ(describe(status), "time-out");
  EXPECT_EQ(status.http_status, t.http_status);
  // As with a stall, what came of the body is kept; before the body there is none.
  if (t.filler == 'b')
    EXPECT_EQ(body, std::string(body.size(), 'b'));
  else
    EXPECT_EQ(body, "");
}

INSTANTIATE_TEST_SUITE_P(
    Table, PageDeadline,
    testing::Values(
        // The status line never ends: the server never answered.
        Trickle{"InTheStatusLine", "HTTP/1.1 200 OK", 'a', 0},
        Trickle{"InTheHeaderBlock", "HTTP/1.1 200 OK\r\nX-Pad: ", 'a', 200},
        Trickle{"InTheBody", "HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n", 'b', 200},
        Trickle{"InAnEndlessBody", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", 'b', 200}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace corvane
