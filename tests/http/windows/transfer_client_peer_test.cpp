// TransferClient against the test peer: uploads in pieces with their progress, downloads
// into files and sinks, resuming with Range and If-Range, the header accessors, and the
// ways a transfer ends early. The same cases run on Linux (libcurl) and on Windows
// (WinHttp).
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "http/transfer_client.h"
#include "http/transport_status.h"
#include "tests/http/windows/peer.h"
#include "tests/support/temp_dir.h"

namespace corvane {
namespace {

using test::peer_url;

// One progress callback's values, copied out of the references it was given.
struct Report {
  std::int64_t total;
  std::int64_t done;
};

// Progress reports in the order they came (from the monitor thread). The monitor may
// report done = total from a piece and then once more for the end of the transfer, after
// the operation returned: the reports live as long as the last callback that holds them.
struct Progress {
  // Shared by this Progress and every callback it hands out; the mutex is needed because the
  // callback runs on the monitor thread while the test thread reads the list.
  struct Reports {
    std::mutex mutex;
    std::vector<Report> list;
  };
  std::shared_ptr<Reports> reports = std::make_shared<Reports>();
  TransferProgressCallback callback() {
    // The lambda holds its own copy of the shared pointer, so a late call still writes into live
    // storage; it ignores the first and last arguments and records only total and done.
    return [r = reports](std::int32_t, std::int64_t& total, std::int64_t& done, std::int64_t&) {
      std::lock_guard lock(r->mutex);
      r->list.push_back({total, done});
    };
  }
  // The reports once the last says done and total = total (the final one does; waits, as the
  // monitor may still be on its way there when the operation returns).
  std::vector<Report> final_reports(std::int64_t total) {
    // Polls up to 500 times at 10 ms, about five seconds, then returns whatever arrived, so a
    // missing final report fails the expectations that follow instead of hanging the test.
    for (int i = 0; i < 500; ++i) {
      {
        std::lock_guard lock(reports->mutex);
        if (!reports->list.empty() && reports->list.back().done == total && reports->list.back().total == total)
          return reports->list;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::lock_guard lock(reports->mutex);
    return reports->list;
  }
};

// A repeating alphabet, so the echoed body can be compared byte for byte: index 27 holds 'b', and
// n = 0 gives an empty string.
std::string body_of_size(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 26);
  return s;
}

// Reads the whole file in binary mode; a file that cannot be opened gives an empty string.
std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class UploadSizes : public testing::TestWithParam<std::size_t> {};

// The method is given as "post" and the echo must show "POST", so the request line is upper-cased
// on the way out; every report carries the body's size as total, and done rises strictly from one
// report to the next.
TEST_P(UploadSizes, BodyArrivesWholeAndProgressEndsAtTheTotal) {
  const std::string body = body_of_size(GetParam());
  TransferClient client;
  ASSERT_TRUE(client.open("post", peer_url("/echo/upload")));
  ASSERT_TRUE(client.add_header("Content-Type", "multipart/form-data; boundary=x"));
  Progress progress;
  ASSERT_TRUE(client.send(body, progress.callback(), 7)) << describe(client.transport_status());
  EXPECT_EQ(client.status_code(), 200);
  const std::string seen = client.response_body();
  EXPECT_TRUE(seen.starts_with("POST /echo/upload HTTP/1.1\r\n")) << seen.substr(0, 200);
  // The line as the caller gave it; WinHttp writes a blank after the colon, libcurl not.
  const bool as_given = seen.find("\r\nContent-Type:multipart/form-data; boundary=x\r\n") != std::string::npos ||
                        seen.find("\r\nContent-Type: multipart/form-data; boundary=x\r\n") != std::string::npos;
  EXPECT_TRUE(as_given) << seen.substr(0, 400);
  EXPECT_NE(seen.find("Content-Length: " + std::to_string(body.size()) + "\r\n"), std::string::npos);
  // The echo ends with the blank line and then exactly the body, so nothing was added to or
  // dropped from the upload.
  EXPECT_TRUE(seen.ends_with("\r\n\r\n" + body));
  const auto reports = progress.final_reports(static_cast<std::int64_t>(body.size()));
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back().done, static_cast<std::int64_t>(body.size()));
  for (std::size_t i = 0; i < reports.size(); ++i) {
    EXPECT_EQ(reports[i].total, static_cast<std::int64_t>(body.size()));
    if (i > 0) {
      EXPECT_GT(reports[i].done, reports[i - 1].done);
    }
  }
}

// Size 0 checks that an empty upload still ends with a report where done and total are both 0;
// 300000 takes many pieces.
INSTANTIATE_TEST_SUITE_P(Table, UploadSizes, testing::Values(0, 100, 2048, 5000, 300000));

// The colon in "a:b.bin" is written as an underscore; the single directory entry shows that no
// partial or temporary file remains.
TEST(PeerTransfer, DownloadGoesIntoANewFileWithItsProgress) {
  test::TempDir dir;
  TransferClient client;
  ASSERT_TRUE(client.open("GET", peer_url("/file/100000")));
  ASSERT_TRUE(client.send());
  // The length is known after send, before any of the body is read.
  EXPECT_EQ(client.content_length(), 100000);
  Progress progress;
  ASSERT_TRUE(client.receive_to_file(dir.str(), "a:b.bin", progress.callback(), 1))
      << describe(client.transport_status());
  EXPECT_EQ(slurp(dir.path() / "a_b.bin"), test::file_bytes(0, 100000));
  const auto reports = progress.final_reports(100000);
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back().done, 100000);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// A body cut short and a reset connection must both fail with reset, and the file already on disk
// must keep "old", with no second file left beside it.
TEST(PeerTransfer, BrokenDownloadLeavesTheExistingFileAlone) {
  test::TempDir dir;
  test::write_file(dir.path() / "kept.bin", "old");
  for (const std::string path : {"/cut/1000/10", "/reset"}) {
    TransferClient client;
    ASSERT_TRUE(client.open("GET", peer_url(path)));
    ASSERT_TRUE(client.send());
    EXPECT_FALSE(client.receive_to_file(dir.str(), "kept.bin")) << path;
    EXPECT_EQ(client.transport_status().error, TransportError::reset) << path;
    EXPECT_EQ(slurp(dir.path() / "kept.bin"), "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << path;
  }
}

// A missing directory fails with local_io; /lower-length and /chunked fail with other. In every
// case nothing is created inside the temporary directory, which also holds the missing path.
TEST(PeerTransfer, DownloadNeedsADirectoryAndAUsableLength) {
  test::TempDir dir;
  struct Case {
    std::string path;
    std::string directory;
    TransportError error;
  };
  for (const Case& c : {Case{"/file/10", (dir.path() / "missing").string(), TransportError::local_io},
                        Case{"/lower-length", dir.str(), TransportError::other},
                        Case{"/chunked", dir.str(), TransportError::other}}) {
    TransferClient client;
    ASSERT_TRUE(client.open("GET", peer_url(c.path)));
    ASSERT_TRUE(client.send());
    EXPECT_FALSE(client.receive_to_file(c.directory, "x.bin")) << c.path;
    EXPECT_EQ(client.transport_status().error, c.error) << c.path;
    EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << c.path;
  }
}

// from is both the offset passed to receive_to_sink and the first byte of the file expected in the
// sink.
struct RangeCase {
  const char* name;
  std::string if_range;
  long status;
  std::size_t from;
};

class PeerTransferRange : public testing::TestWithParam<RangeCase> {};

TEST_P(PeerTransferRange, ResumesOnlyWhileTheTagHolds) {
  const RangeCase& c = GetParam();
  TransferClient client;
  ASSERT_TRUE(client.open("GET", peer_url("/file/50000")));
  ASSERT_TRUE(client.add_header("Range", " bytes=20000-"));
  ASSERT_TRUE(client.add_header("If-Range", c.if_range));
  ASSERT_TRUE(client.send());
  EXPECT_EQ(client.status_code(), c.status);
  std::string got;
  Progress progress;
  // The last argument is the resume offset. For same_tag the sink gets bytes 20000 to 49999 (30000
  // bytes), yet the final total is 50000, so progress counts from the start of the file.
  ASSERT_TRUE(client.receive_to_sink(
      [&](std::string_view piece) {
        EXPECT_LE(piece.size(), static_cast<std::size_t>(DOWNLOAD_PIECE_BYTES));
        got.append(piece);
        return true;
      },
      progress.callback(), 0, static_cast<std::int64_t>(c.from)));
  EXPECT_TRUE(got == test::file_bytes(c.from, 50000)) << got.size();
  const auto reports = progress.final_reports(50000);
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back().total, 50000);
}

// "v1" matches the peer's tag, so the Range holds (206, from 20000); "v0" does not, so the whole
// file comes back with 200 and the offset drops to 0. The lambda names each instance after its
// case.
INSTANTIATE_TEST_SUITE_P(Table, PeerTransferRange,
                         testing::Values(RangeCase{"same_tag", " \"v1\"", 206, 20000},
                                         RangeCase{"changed_tag", " \"v0\"", 200, 0}),
                         [](const auto& c) { return std::string(c.param.name); });

// Without a length, content_length is -1. The offset 5 plus the 11 bytes of "hello world" gives
// the final total of 16.
TEST(PeerTransfer, ChunkedBodyReachesTheSinkWithItsTotalAtTheEnd) {
  TransferClient client;
  ASSERT_TRUE(client.open("GET", peer_url("/chunked")));
  ASSERT_TRUE(client.send());
  EXPECT_EQ(client.content_length(), -1);
  std::string got;
  Progress progress;
  ASSERT_TRUE(client.receive_to_sink([&](std::string_view p) { got.append(p); return true; },
                                     progress.callback(), 0, 5));
  EXPECT_EQ(got, "hello world");
  const auto reports = progress.final_reports(16);
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back().total, 16);
}

// Each broken body fails the read with reset while http_status stays 200, because the header block
// had already arrived. The Wine case is reported and skipped rather than failed.
TEST(PeerTransfer, BrokenBodiesFailTheSink) {
  for (const std::string path : {"/chunked-cut", "/cut/1000/10", "/reset"}) {
    if (path == "/chunked-cut" && test::running_under_wine()) {
      std::cout << "[ SKIPPED  ] " << path << ": Wine's WinHttp ends a cut chunked body as if whole\n";
      continue;
    }
    TransferClient client;
    ASSERT_TRUE(client.open("GET", peer_url(path)));
    ASSERT_TRUE(client.send());
    EXPECT_FALSE(client.receive_to_sink([](std::string_view) { return true; })) << path;
    EXPECT_EQ(client.transport_status().error, TransportError::reset) << path;
    EXPECT_EQ(client.transport_status().http_status, 200) << path;
  }
}

// With redirects off, the 302 itself is read. With true, get_cookie gives only the value; without
// it, the "name=value; " form. header("") gives the whole block, from the status line to the blank
// line.
TEST(PeerTransfer, HeaderAccessorsReadTheFinalBlock) {
  TransferClient client;
  ASSERT_TRUE(client.open("GET", peer_url("/redirect-cookie")));
  ASSERT_TRUE(client.set_option(TransferClient::OPTION_DISABLE_FEATURE, TransferClient::DISABLE_REDIRECTS));
  ASSERT_TRUE(client.send());
  EXPECT_EQ(client.status_code(), 302);
  EXPECT_EQ(client.location(), "/cookies");
  EXPECT_EQ(client.get_cookie("hop", true), "1");
  EXPECT_EQ(client.get_cookie("hop"), "hop=1; ");
  EXPECT_TRUE(client.header("").starts_with("HTTP/1.1 302"));
  EXPECT_TRUE(client.header("").ends_with("\r\n\r\n"));
}

// Following the redirect, /cookies echoes "hop=1", so the cookie set on the 302 travels with the
// next request.
TEST(PeerTransfer, FollowedRedirectCarriesTheCookieItSet) {
  if (test::running_under_wine())
    GTEST_SKIP() << "Wine's WinHttp adds the session's cookies again at each redirect";
  TransferClient client;
  ASSERT_TRUE(client.open("GET", peer_url("/redirect-cookie")));
  ASSERT_TRUE(client.send());
  EXPECT_EQ(client.status_code(), 200);
  EXPECT_EQ(client.response_body(), "hop=1");
}

// Bytes above 0x7F in a header value must come back unchanged, with no conversion of any kind.
TEST(PeerTransfer, GbkBytesInAHeaderComeBackAsSent) {
  TransferClient client;
  ASSERT_TRUE(client.open("GET", peer_url("/gbk-header")));
  ASSERT_TRUE(client.send());
  EXPECT_EQ(client.header("Content-Disposition"), "attachment; filename=\xC4\xBF\xC2\xBC.txt");
  EXPECT_EQ(client.response_text(), "gbk");
}

TEST(PeerTransfer, NamedProxyCarriesTheRequest) {
  // The peer answers in the proxy's place; the named host is never looked up.
  TransferClient client;
  // The proxy is the peer's host:port with an empty user and password; the absolute URL in the
  // echoed request line shows the request went out in proxy form.
  ASSERT_TRUE(client.set_proxy(test::peer_host_port(), "", ""));
  ASSERT_TRUE(client.open("GET", "http://proxied.invalid/echo/file"));
  ASSERT_TRUE(client.send()) << describe(client.transport_status());
  const std::string seen = client.response_body();
  // The port of the scheme may stand in the address or not (Wine's libraries write it).
  EXPECT_TRUE(seen.starts_with("GET http://proxied.invalid/echo/file HTTP/1.1\r\n") ||
              seen.starts_with("GET http://proxied.invalid:80/echo/file HTTP/1.1\r\n"))
      << seen;
}

// An error status is still an answer: the body is read, and the status counts as answered but not
// as ok.
TEST(PeerTransfer, ErrorStatusIsAnAnswer) {
  TransferClient client;
  ASSERT_TRUE(client.open("GET", peer_url("/status/503")));
  ASSERT_TRUE(client.send());
  EXPECT_EQ(client.status_code(), 503);
  EXPECT_EQ(client.response_body(), "status 503");
  EXPECT_TRUE(client.transport_status().answered());
  EXPECT_FALSE(client.transport_status().ok());
}

// A refused connection and a peer that never answers both fail send with no status code; the same
// error is also kept outside the client, in last_transport_status().
TEST(PeerTransfer, AnswersWithoutAHeaderBlockFailTheSend) {
  struct Case {
    std::string url;
    TransportError error;
  };
  for (const Case& c : {Case{test::refused_url(), TransportError::connection_refused},
                        Case{peer_url("/silent"), TransportError::timeout}}) {
    TransferClient client;
    ASSERT_TRUE(client.open("GET", c.url));
    ASSERT_TRUE(client.set_timeouts(1000));
    EXPECT_FALSE(client.send()) << c.url;
    EXPECT_EQ(client.transport_status().error, c.error) << c.url << ": " << describe(client.transport_status());
    EXPECT_EQ(client.status_code(), 0);
    EXPECT_EQ(last_transport_status().error, c.error);
  }
  TransferClient client;
  // An address with a blank in the host fails at open, before any connection is tried.
  EXPECT_FALSE(client.open("GET", "http://bad host/"));
  EXPECT_EQ(client.transport_status().error, TransportError::bad_address);
}

// The peer sends ten bytes and then stops; those bytes reach the sink before the read ends with
// timeout.
TEST(PeerTransfer, StallInTheBodyEndsTheRead) {
  TransferClient client;
  ASSERT_TRUE(client.open("GET", peer_url("/stall")));
  ASSERT_TRUE(client.set_timeouts(1000));
  ASSERT_TRUE(client.send());
  std::string got;
  EXPECT_FALSE(client.receive_to_sink([&](std::string_view p) { got.append(p); return true; }));
  EXPECT_EQ(got, "0123456789");
  EXPECT_EQ(client.transport_status().error, TransportError::timeout);
}

// /silent blocks in send and /stall blocks in the read; either way, setting the flag from another
// thread ends the call with cancelled.
TEST(PeerTransfer, AbortFlagEndsABlockedReadAndABlockedSend) {
  for (const std::string path : {"/stall", "/silent"}) {
    std::atomic<bool> flag{false};
    TransferClient client;
    client.set_abort_flag(&flag);
    ASSERT_TRUE(client.open("GET", peer_url(path)));
    // Under Wine a blocked call ends only at the stall limit (platform/README.md); kept
    // short so the case does not wait out the default there.
    ASSERT_TRUE(client.set_timeouts(5000));
    std::thread setter([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      flag = true;
    });
    bool ok = client.send();
    if (ok) ok = client.receive_to_sink([](std::string_view) { return true; });
    // Joined before the checks, so the setter thread never outlives the flag it writes.
    setter.join();
    EXPECT_FALSE(ok) << path;
    EXPECT_EQ(client.transport_status().error, TransportError::cancelled) << path;
  }
}

// An announced length too large for memory gives an empty body and too_large, while http_status
// still records the 200.
TEST(PeerTransfer, MemoryAnswersHaveALimit) {
  TransferClient client;
  ASSERT_TRUE(client.open("GET", peer_url("/huge-length")));
  ASSERT_TRUE(client.send());
  EXPECT_EQ(client.response_body(), "");
  EXPECT_EQ(client.transport_status().error, TransportError::too_large);
  EXPECT_EQ(client.transport_status().http_status, 200);
}

// The sink accepts the first piece and refuses the second; the transfer must stop after exactly
// two calls and report local_io.
TEST(PeerTransfer, SinkThatRefusesStopsTheTransfer) {
  TransferClient client;
  ASSERT_TRUE(client.open("GET", peer_url("/file/100000")));
  ASSERT_TRUE(client.send());
  int calls = 0;
  EXPECT_FALSE(client.receive_to_sink([&](std::string_view) { return ++calls < 2; }));
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(client.transport_status().error, TransportError::local_io);
}

}  // namespace
}  // namespace corvane
