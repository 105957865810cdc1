// The download routine against loopback servers that answer, cut, stall, ignore ranges
// and change the file under it: only a whole body lands under the file's name, an
// interrupted one continues from its part file when the server still has the same file,
// and a link planted at the part file's name is never written through.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <future>
#include <string>

#include "core/transfers.h"
#include "platform/paths.h"
#include "tests/core/transfer_servers.h"
#include "tests/support/gbk.h"
#include "tests/support/random_bytes.h"
#include "tests/support/temp_dir.h"

namespace corvane::test {
namespace {

namespace fs = std::filesystem;
using core::StopRequest;
using core::TransferControl;
using core::TransferOutcome;
using core::TransferResult;

// A directory to download into, with the paths of one file's target, part and meta.
class DownloadTest : public ::testing::Test {
 protected:
  // Builds a job for one file in the temp directory. The directory goes into the job through
  // gbk_from_native, because jobs carry paths in that form. The file-system checks below use
  // native paths instead, so the two forms must not be mixed.
  core::DownloadJob job(const std::string& address, const std::string& name = "file.bin") const {
    core::DownloadJob j;
    j.address = address;
    j.directory = platform::gbk_from_native(dir.path());
    j.name = name;
    return j;
  }
  // The helpers target, part and meta give the native paths download_file is expected to use for
  // one name. The meta path is the part path with ".meta" added, so `meta("a.bin")` ends in the
  // part suffix followed by ".meta".
  fs::path target(const std::string& name = "file.bin") const { return dir.path() / name; }
  fs::path part(const std::string& name = "file.bin") const { return dir.path() / (name + ".corvane-part"); }
  fs::path meta(const std::string& name = "file.bin") const { return dir.path() / (name + ".corvane-part.meta"); }
  // symlink_status does not follow links, so a link counts as present even when it dangles, where
  // fs::exists would follow it. The error_code overload keeps a missing path from throwing.
  static bool exists(const fs::path& p) {
    std::error_code ec;
    return fs::symlink_status(p, ec).type() != fs::file_type::not_found;
  }

  // Runs a download on its own thread; the latch opens once `bytes` bytes of the file
  // are in the part file, as its progress says.
  std::future<TransferResult> start(const core::DownloadJob& j, TransferControl& control, std::int64_t bytes,
                                    Latch& reached) {
    // The job is copied into the thread, but control and reached are captured by reference, so the
    // caller must keep both alive until the future is got. The is_open check opens the latch only
    // on the first report at or past `bytes`. With bytes 12000, for example, reports of 5120 and
    // then 10240 do nothing, and the first report of 12000 or more opens it.
    return std::async(std::launch::async, [j, &control, bytes, &reached] {
      return core::download_file(j, control, [&](std::int64_t done, std::int64_t) {
        if (done >= bytes && !reached.is_open()) reached.open();
      });
    });
  }

  // An interrupted first run: the server holds after `bytes` bytes and, once they are
  // in, resets the connection. Leaves the part and meta files as such a run does.
  TransferResult interrupted_run(FileServer& server, std::int64_t bytes, const std::string& name = "file.bin") {
    // Fresh control and latch: nothing stops this run except the server's own reset.
    TransferControl control;
    Latch reached;
    auto run = start(job(server.address(), name), control, bytes, reached);
    // Order matters. Waiting for the latch first makes sure exactly the held bytes are in the part
    // file before the server is released to reset. Only after the release can the run end, so
    // `run.get()` comes last.
    reached.wait();
    server.release();
    return run.get();
  }

  // gtest builds a new fixture for each test, so every test gets an empty directory of its own.
  TempDir dir;
};

TEST_F(DownloadTest, WholeFilesLandUnderTheirSafeNames) {
  struct Case {
    const char* what;
    std::size_t size;
    const char* name;   // UTF-8, as listed
    const char* saved;  // UTF-8, as stored
  } cases[] = {
      {"one byte", 1, "one.bin", "one.bin"},
      {"exactly one transport piece", 5120, "piece.bin", "piece.bin"},
      {"many pieces, every byte value", 300001, "big.bin", "big.bin"},
      {"a Chinese name", 777, "报告.doc", "报告.doc"},
      {"a name that would leave the directory", 10, "../up.txt", ".._up.txt"},
  };
  // All cases share one directory; each uses its own name, so none sees another's files.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The content is sized c.size; the 300001-byte case is larger than one 5120-byte piece, so it
    // spans many pieces.
    const std::string content = random_bytes(c.size, c.size);
    FileServer server(content);
    TransferControl control;
    // The start values differ from every case's size. If no progress is ever reported, the checks
    // on last_done and last_total fail instead of passing by chance.
    std::int64_t last_done = -1, last_total = -2;
    const TransferResult r = core::download_file(job(server.address(), gbk(c.name)), control,
                                                 [&](std::int64_t done, std::int64_t total) {
                                                   // Progress must never go backwards within one run.
                                                   EXPECT_GE(done, last_done);
                                                   last_done = done;
                                                   last_total = total;
                                                 });
    EXPECT_EQ(r.outcome, TransferOutcome::done) << r.reason;
    EXPECT_EQ(r.text, core::TEXT_DOWNLOAD_DONE);
    EXPECT_EQ(r.bytes, static_cast<std::int64_t>(c.size));
    // The expected name comes from the case's saved column, not from the listed name. "../up.txt"
    // must be stored as ".._up.txt" inside the directory and never one level up.
    const fs::path saved = dir.path() / platform::native_path(gbk(c.saved));
    // The result's path is in the same form as the job's directory, so it is compared with the
    // converted native path.
    EXPECT_EQ(r.path, platform::gbk_from_native(saved));
    EXPECT_TRUE(read_file(saved) == content);
    EXPECT_EQ(last_done, static_cast<std::int64_t>(c.size));
    EXPECT_EQ(last_total, static_cast<std::int64_t>(c.size));
    // After a whole body neither the part nor the meta file may remain under the stored name.
    EXPECT_FALSE(exists(dir.path() / platform::native_path(gbk(c.saved) + ".corvane-part")));
    EXPECT_FALSE(exists(dir.path() / platform::native_path(gbk(c.saved) + ".corvane-part.meta")));
  }
}

// A zero-length body still counts as whole. It replaces the existing 14-byte target with a 0-byte
// regular file and leaves no part file.
TEST_F(DownloadTest, AnEmptyFileIsSavedAndDone) {
  FileServer server("");
  write_file(target(), "older contents");
  TransferControl control;
  const TransferResult r = core::download_file(job(server.address()), control);
  EXPECT_EQ(r.outcome, TransferOutcome::done) << r.reason;
  EXPECT_EQ(r.bytes, 0);
  ASSERT_TRUE(fs::is_regular_file(target()));
  EXPECT_EQ(fs::file_size(target()), 0u);
  EXPECT_FALSE(exists(part()));
}

TEST_F(DownloadTest, BodiesWithoutALengthAreStoredOnlyWhenTheirEndCanBeChecked) {
  struct Case {
    const char* what;
    std::string answer;
    bool stored;
  } cases[] = {
      {"chunked and complete",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n", true},
      {"chunked and cut inside its second chunk",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n6\r\n wo", false},
      {"a bad chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nhello\r\n0\r\n\r\n",
       false},
      // Ended by the closing of the connection: whole or cut, it looks the same.
      {"ended by closing the connection", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nhello world", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The target is re-seeded each case, so each failing case proves the old contents survive.
    write_file(target(), "precious");
    // The server sends the case's answer byte for byte, whatever the request.
    RawServer server([&](const RawRequest&) { return c.answer; });
    TransferControl control;
    const TransferResult r = core::download_file(job(server.base_url() + "/file.bin"), control);
    // Only the complete chunked answer can be checked against its end: 5 bytes "hello" plus 6
    // bytes " world" and the 0-size last chunk, 11 bytes in all. Every other case must fail with a
    // reason and leave "precious" in place.
    if (c.stored) {
      EXPECT_EQ(r.outcome, TransferOutcome::done) << r.reason;
      EXPECT_EQ(read_file(target()), "hello world");
    } else {
      EXPECT_EQ(r.outcome, TransferOutcome::failed);
      EXPECT_EQ(r.text, core::TEXT_DOWNLOAD_FAILED);
      EXPECT_FALSE(r.reason.empty());
      EXPECT_EQ(read_file(target()), "precious");
    }
  }
}

TEST_F(DownloadTest, MissingDirectoryIsMade) {
  FileServer server("abc");
  core::DownloadJob j = job(server.address());
  // Two levels below the temp directory, neither of which exists yet.
  j.directory = platform::gbk_from_native(dir.path() / "a" / "b");
  TransferControl control;
  EXPECT_EQ(core::download_file(j, control).outcome, TransferOutcome::done);
  EXPECT_EQ(read_file(dir.path() / "a" / "b" / "file.bin"), "abc");
}

TEST_F(DownloadTest, ResetMidBodyThenContinuesWithRange) {
  const std::string content = random_bytes(40000, 7);
  FileServer server(content);
  // The first request is served up to 12000 bytes, held, then reset. The second plan is the
  // default, which answers normally.
  server.set_plans({{.stop_at = 12000, .then = Plan::Then::hold_then_reset}, {}});
  write_file(target(), "the old file");

  const TransferResult first = interrupted_run(server, 12000);
  EXPECT_EQ(first.outcome, TransferOutcome::failed);
  EXPECT_TRUE(first.retryable);
  EXPECT_EQ(first.reason, "the answer ended early");
  EXPECT_EQ(first.text, core::TEXT_DOWNLOAD_FAILED);
  // The target is compared before any second run, so the cut bytes went only to the part file.
  EXPECT_EQ(read_file(target()), "the old file");  // untouched until the whole file is in
  ASSERT_EQ(fs::file_size(part()), 12000u);
  ASSERT_TRUE(exists(meta()));

  TransferControl control;
  std::int64_t first_report = -1;
  // Only the first report is kept: the starting point of the resumed run.
  const TransferResult second = core::download_file(job(server.address()), control, [&](std::int64_t done, std::int64_t) {
    if (first_report < 0) first_report = done;
  });
  EXPECT_EQ(second.outcome, TransferOutcome::done) << second.reason;
  EXPECT_TRUE(second.resumed);
  EXPECT_EQ(first_report, 12000);  // progress counts from where the part file stood
  EXPECT_TRUE(read_file(target()) == content);
  EXPECT_FALSE(exists(part()));
  EXPECT_FALSE(exists(meta()));
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  // The first run asked for the whole file. The second asks from byte 12000, with If-Range set to
  // "v1", the server's entity tag from the first run.
  EXPECT_EQ(requests[0].header("Range"), "");
  EXPECT_EQ(requests[1].header("Range"), "bytes=12000-");
  EXPECT_EQ(requests[1].header("If-Range"), "\"v1\"");
}

// What a server answers the Range request of a second run, after a first run was cut
// at 12000 bytes: every answer ends in the server's current file, byte for byte.
TEST_F(DownloadTest, AnswersToARangeRequest) {
  // Each case fixes the second run's answer to the Range request. The two counters check whether
  // the client gave up on the range and sent a plain request.
  struct Case {
    const char* what;
    Plan second;
    bool file_changed;      // the server has a new file (ETag "v2") by the second run
    std::size_t requests;   // the second run's requests
    bool last_has_range;    // whether its last request still asked for a range
    bool resumed;
  } cases[] = {
      {"honoured", {}, false, 1, true, true},
      {"range ignored: the whole file again", {.ranges = false}, false, 1, true, false},
      {"file changed: If-Range gives the whole new file", {}, true, 1, true, false},
      {"file changed but If-Range ignored: the new ETag is seen, a plain request follows",
       {.check_if_range = false}, true, 2, false, false},
      {"a range that starts elsewhere: a plain request follows", {.content_range = "bytes 0-39999/40000"}, false, 2,
       false, false},
      {"a range of another total: a plain request follows", {.content_range = "bytes 12000-49999/50000"}, false, 2,
       false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string content = random_bytes(40000, 8);
    FileServer server(content);
    // There are three plans: the cut first run, the case's answer to the ranged request, and a
    // default answer for any plain request that follows.
    server.set_plans({{.stop_at = 12000, .then = Plan::Then::hold_then_reset}, c.second, {}});
    ASSERT_EQ(interrupted_run(server, 12000).outcome, TransferOutcome::failed);
    std::string expected = content;
    if (c.file_changed) {
      // The changed file has other bytes of the same length under a new tag, so only the tag can
      // show the change.
      expected = random_bytes(40000, 9);
      server.set_content(expected, "\"v2\"");
    }
    TransferControl control;
    const TransferResult r = core::download_file(job(server.address()), control);
    EXPECT_EQ(r.outcome, TransferOutcome::done) << r.reason;
    EXPECT_EQ(r.resumed, c.resumed);
    EXPECT_TRUE(read_file(target()) == expected);
    EXPECT_FALSE(exists(part()));
    const auto requests = server.requests();
    // One request from the first run, plus the case's count for the second run.
    ASSERT_EQ(requests.size(), 1 + c.requests);
    // Every second run first tries to continue from the 12000 bytes in the part file.
    EXPECT_EQ(requests[1].header("Range"), "bytes=12000-");
    // For example, a Content-Range of "bytes 0-39999/40000" does not start at 12000, so a second
    // request goes out without Range and it is the last one. When the range is ignored, the 200
    // answer to the ranged request is simply stored, so the last request still carries Range.
    EXPECT_EQ(!requests.back().header("Range").empty(), c.last_has_range);
    // The shared directory must hold no target before the next case's interrupted run.
    fs::remove(target());
  }
}

TEST_F(DownloadTest, RangeBeyondTheFileStartsOver) {
  // A part file as long as the server's file now is (the file shrank): 416, then a plain
  // request for the whole file.
  const std::string content = random_bytes(5000, 10);
  FileServer server(content);
  server.set_plans({{.stop_at = 3000, .then = Plan::Then::hold_then_reset}, {}});
  // The part file holds 3000 bytes.
  ASSERT_EQ(interrupted_run(server, 3000).outcome, TransferOutcome::failed);
  const std::string shorter = content.substr(0, 2000);
  // The tag stays "v1", so If-Range still matches. Only the range start, 3000, now lies past the
  // 2000-byte file.
  server.set_content(shorter, "\"v1\"");
  TransferControl control;
  const TransferResult r = core::download_file(job(server.address()), control);
  EXPECT_EQ(r.outcome, TransferOutcome::done) << r.reason;
  EXPECT_TRUE(read_file(target()) == shorter);
  const auto requests = server.requests();
  // Three requests: the cut run, the ranged one that is refused, and a plain request for the whole
  // shorter file.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[1].header("Range"), "bytes=3000-");
  EXPECT_EQ(requests[2].header("Range"), "");
}

TEST_F(DownloadTest, StallTimesOutAndKeepsThePartFile) {
  FileServer server(random_bytes(10000, 11));
  // `hold` never resets, so the 2000 bytes are followed by silence on an open connection.
  server.set_plans({{.stop_at = 2000, .then = Plan::Then::hold}});
  core::DownloadJob j = job(server.address());
  // A 300 ms stall limit lets the wait end quickly. The run fails as a retryable time-out and
  // keeps its 2000 bytes and the meta.
  j.stall_timeout_ms = 300;
  TransferControl control;
  const TransferResult r = core::download_file(j, control);
  EXPECT_EQ(r.outcome, TransferOutcome::failed);
  EXPECT_TRUE(r.retryable);
  EXPECT_EQ(r.reason, "time-out");
  EXPECT_FALSE(exists(target()));
  EXPECT_EQ(fs::file_size(part()), 2000u);
  EXPECT_TRUE(exists(meta()));
}

TEST_F(DownloadTest, LongHeaderBlockIsAccepted) {
  std::string headers;
  // Each of the 200 lines is about 115 bytes (name, colon, 100 'f', CRLF), about 23000 in all. The
  // assert below makes sure the block passes 20000 bytes.
  for (int i = 0; i < 200; ++i) headers += "X-Filler-" + std::to_string(i) + ": " + std::string(100, 'f') + "\r\n";
  ASSERT_GT(headers.size(), 20000u);
  const std::string content = random_bytes(9000, 12);
  FileServer server(content);
  server.set_plans({{.extra_headers = headers}});
  TransferControl control;
  const TransferResult r = core::download_file(job(server.address()), control);
  EXPECT_EQ(r.outcome, TransferOutcome::done) << r.reason;
  EXPECT_TRUE(read_file(target()) == content);
}

TEST_F(DownloadTest, ErrorStatusesStoreNothing) {
  struct Case {
    int status;
    bool retryable;
  } cases[] = {{404, false}, {403, false}, {500, true}, {503, true}, {429, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    FileServer server("never stored");
    // An error status with a body must not turn into a part file, a meta file or a new target.
    server.set_plans({{.status = c.status}});
    write_file(target(), "the old file");
    TransferControl control;
    const TransferResult r = core::download_file(job(server.address()), control);
    EXPECT_EQ(r.outcome, TransferOutcome::failed);
    EXPECT_EQ(r.reason, "HTTP " + std::to_string(c.status));
    EXPECT_EQ(r.retryable, c.retryable);
    EXPECT_EQ(r.text, core::TEXT_DOWNLOAD_FAILED);
    EXPECT_EQ(read_file(target()), "the old file");
    EXPECT_FALSE(exists(part()));
    EXPECT_FALSE(exists(meta()));
  }
}

TEST_F(DownloadTest, AFileThatCannotBeWrittenIsALocalFailure) {
  // Files of this process may not grow past 10000 bytes for a moment: the part file's
  // writes fail as on a full disk.
  FileServer server(random_bytes(50000, 20));
  write_file(target(), "the old file");
  // The old limit is saved so it can be put back after the download.
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  // SIGXFSZ is ignored, so a write past the limit returns an error instead of ending the process.
  // The write fails the way it would on a full disk.
  auto* old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  // Only the soft limit is lowered, to 10000 bytes; the hard limit is unchanged, so it can be
  // raised back.
  small.rlim_cur = 10000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  TransferControl control;
  const TransferResult r = core::download_file(job(server.address()), control);
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_EQ(r.outcome, TransferOutcome::failed);
  EXPECT_EQ(r.reason, "cannot write the file");
  EXPECT_FALSE(r.retryable);
  EXPECT_EQ(read_file(target()), "the old file");
  // What did arrive stays for a later run, which continues once there is room.
  ASSERT_TRUE(exists(part()));
  // At most 10000 bytes fit in the part file. For example, if 10000 were kept, the next run
  // continues from there; if 0 were kept, it starts over and is not resumed.
  const std::uintmax_t kept = fs::file_size(part());
  EXPECT_LE(kept, 10000u);
  const TransferResult again = core::download_file(job(server.address()), control);
  EXPECT_EQ(again.outcome, TransferOutcome::done) << again.reason;
  EXPECT_EQ(again.resumed, kept > 0);
  EXPECT_EQ(fs::file_size(target()), 50000u);
}

TEST_F(DownloadTest, NothingListensThere) {
  // An address where nothing accepts connections. The refusal is retryable and creates no part
  // file.
  ClosedPort closed;
  TransferControl control;
  const TransferResult r = core::download_file(job(closed.address()), control);
  EXPECT_EQ(r.outcome, TransferOutcome::failed);
  EXPECT_EQ(r.reason, "connection refused");
  EXPECT_TRUE(r.retryable);
  EXPECT_FALSE(exists(part()));
}

TEST_F(DownloadTest, CancelLeavesNoPartAndTheOldFile) {
  FileServer server(random_bytes(50000, 13));
  // The server holds after 20000 bytes, so the run is still in progress when the stop is
  // requested.
  server.set_plans({{.stop_at = 20000, .then = Plan::Then::hold}});
  write_file(target(), "the old file");
  TransferControl control;
  Latch reached;
  auto run = start(job(server.address()), control, 20000, reached);
  reached.wait();
  // Cancel arrives while the body is still open. The run ends as cancelled, deletes the part and
  // meta, and leaves the old target.
  control.request_stop(StopRequest::cancel);
  const TransferResult r = run.get();
  EXPECT_EQ(r.outcome, TransferOutcome::cancelled);
  EXPECT_EQ(r.text, core::TEXT_CANCELLED);
  EXPECT_FALSE(r.retryable);
  EXPECT_EQ(read_file(target()), "the old file");
  EXPECT_FALSE(exists(part()));
  EXPECT_FALSE(exists(meta()));
}

TEST_F(DownloadTest, PauseKeepsThePartFileAndResumeContinues) {
  const std::string content = random_bytes(50000, 14);
  FileServer server(content);
  server.set_plans({{.stop_at = 20000, .then = Plan::Then::hold}, {}});
  {
    TransferControl control;
    Latch reached;
    auto run = start(job(server.address()), control, 20000, reached);
    reached.wait();
    // Unlike cancel, pause keeps the 20000 bytes and the meta for a later run.
    control.request_stop(StopRequest::pause);
    const TransferResult r = run.get();
    EXPECT_EQ(r.outcome, TransferOutcome::paused);
    EXPECT_EQ(r.text, core::TEXT_PAUSED);
  }
  EXPECT_EQ(fs::file_size(part()), 20000u);
  // The part file is found from the directory alone. Its meta supplies the target name, size,
  // resumability and the address the job used.
  const std::vector<core::PartFile> parts = core::find_part_files(platform::gbk_from_native(dir.path()));
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(parts[0].target_name, "file.bin");
  EXPECT_EQ(parts[0].bytes, 20000);
  EXPECT_TRUE(parts[0].resumable);
  EXPECT_EQ(parts[0].address, server.address());

  TransferControl control;
  const TransferResult r = core::download_file(job(server.address()), control);
  EXPECT_EQ(r.outcome, TransferOutcome::done) << r.reason;
  EXPECT_TRUE(r.resumed);
  EXPECT_TRUE(read_file(target()) == content);
  // The resumed run's last request continues at 20000, and afterwards no part file is left to
  // find.
  EXPECT_EQ(server.requests().back().header("Range"), "bytes=20000-");
  EXPECT_TRUE(core::find_part_files(platform::gbk_from_native(dir.path())).empty());
}

TEST_F(DownloadTest, PartFileOfAnotherAddressIsNotContinued) {
  FileServer first(random_bytes(30000, 15));
  first.set_plans({{.stop_at = 10000, .then = Plan::Then::hold_then_reset}});
  ASSERT_EQ(interrupted_run(first, 10000).outcome, TransferOutcome::failed);
  const std::string other = random_bytes(30000, 16);
  // A second server with a different address. The part file left by the first server must not be
  // continued, even though the target name is the same.
  FileServer second(other);
  TransferControl control;
  const TransferResult r = core::download_file(job(second.address()), control);
  EXPECT_EQ(r.outcome, TransferOutcome::done);
  EXPECT_FALSE(r.resumed);
  EXPECT_EQ(second.requests()[0].header("Range"), "");
  EXPECT_TRUE(read_file(target()) == other);
}

TEST_F(DownloadTest, WithoutAValidatorThePartFileIsNotKept) {
  // No ETag and no Last-Modified: nothing could tell a later run that the server's file
  // is still the same, so the cut bytes are dropped.
  FileServer server(random_bytes(30000, 17), "");
  server.set_plans({{.stop_at = 10000, .then = Plan::Then::hold_then_reset}});
  const TransferResult r = interrupted_run(server, 10000);
  EXPECT_EQ(r.outcome, TransferOutcome::failed);
  // Without a validator the run deletes its cut bytes rather than keep a part it could never
  // safely continue.
  EXPECT_FALSE(exists(part()));
  EXPECT_FALSE(exists(meta()));
}

TEST_F(DownloadTest, LastModifiedServesAsValidator) {
  const std::string content = random_bytes(30000, 18);
  FileServer server(content, "");
  const std::string date = "Last-Modified: Tue, 02 Jan 2024 03:04:05 GMT\r\n";
  // The same Last-Modified header goes on both answers. The second answer ignores If-Range, so the
  // resume rests on the client sending the date as its validator.
  server.set_plans({{.stop_at = 10000, .then = Plan::Then::hold_then_reset, .extra_headers = date},
                    {.check_if_range = false, .extra_headers = date}});
  ASSERT_EQ(interrupted_run(server, 10000).outcome, TransferOutcome::failed);
  TransferControl control;
  const TransferResult r = core::download_file(job(server.address()), control);
  EXPECT_EQ(r.outcome, TransferOutcome::done) << r.reason;
  EXPECT_TRUE(r.resumed);
  EXPECT_TRUE(read_file(target()) == content);
  // If-Range carries the header's value without the field name.
  EXPECT_EQ(server.requests()[1].header("If-Range"), "Tue, 02 Jan 2024 03:04:05 GMT");
}

TEST_F(DownloadTest, LinksAtThePartNamesAreNotFollowed) {
  // Someone else's file, and links to it where the download keeps its part and meta.
  const fs::path victim = dir.path() / "victim.txt";
  write_file(victim, "not yours");
  FileServer server("downloaded");

  // A link at the part name, pointing at an existing file.
  fs::create_symlink(victim, part());
  TransferControl control;
  TransferResult r = core::download_file(job(server.address()), control);
  EXPECT_EQ(r.outcome, TransferOutcome::failed);
  EXPECT_FALSE(r.retryable);
  // No request was made at all, so the link is found before any network work. The failure is
  // final, and the link itself is left in place.
  EXPECT_EQ(server.request_count(), 0u);
  EXPECT_EQ(read_file(victim), "not yours");
  EXPECT_TRUE(fs::is_symlink(part()));
  fs::remove(part());

  // A link at the meta name alone is replaced, never written through.
  fs::create_symlink(victim, meta());
  // The same control is reused for every run here; none of these runs requests a stop.
  r = core::download_file(job(server.address()), control);
  EXPECT_EQ(r.outcome, TransferOutcome::done) << r.reason;
  EXPECT_EQ(read_file(victim), "not yours");
  EXPECT_EQ(read_file(target()), "downloaded");
  // After a whole body the meta name is gone. The link was removed or replaced, never followed.
  EXPECT_FALSE(exists(meta()));

  // A dangling link at the part name: still not created through.
  const fs::path elsewhere = dir.path() / "elsewhere.bin";
  // This link points to a name that does not exist, so opening through it would create that file.
  fs::create_symlink(elsewhere, part());
  r = core::download_file(job(server.address()), control);
  EXPECT_EQ(r.outcome, TransferOutcome::failed);
  EXPECT_FALSE(exists(elsewhere));
}

TEST_F(DownloadTest, PartFilesAreFoundAndRemoved) {
  FileServer a(random_bytes(30000, 19));
  a.set_plans({{.stop_at = 10000, .then = Plan::Then::hold_then_reset}});
  // a.bin is left with a 10000-byte part file and its meta.
  ASSERT_EQ(interrupted_run(a, 10000, "a.bin").outcome, TransferOutcome::failed);
  // A part file with no meta is listed, but it cannot be resumed and has no address.
  write_file(dir.path() / "b.bin.corvane-part", "no meta");
  // A hidden name of the transport's pattern, with a 16-character hex middle. It is listed with an
  // empty target name.
  write_file(dir.path() / ".corvane-0123456789abcdef.part", "left by the transport");
  // A hidden name that does not fit the transport's pattern; it must be ignored.
  write_file(dir.path() / ".corvane-notours.part", "a name of another pattern");
  write_file(dir.path() / "plain.txt", "not a part file");
  // A link at c.bin's part name is not listed. Only three records come back, and the link's target
  // must survive removal.
  fs::create_symlink(dir.path() / "plain.txt", dir.path() / "c.bin.corvane-part");

  const std::vector<core::PartFile> parts = core::find_part_files(platform::gbk_from_native(dir.path()));
  // The expected order is the transport's file, then a.bin, then b.bin.
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[0].target_name, "");  // the transport's hidden temporary file
  EXPECT_FALSE(parts[0].resumable);
  EXPECT_EQ(parts[1].target_name, "a.bin");
  EXPECT_EQ(parts[1].bytes, 10000);
  EXPECT_TRUE(parts[1].resumable);
  EXPECT_EQ(parts[2].target_name, "b.bin");
  EXPECT_FALSE(parts[2].resumable);
  EXPECT_EQ(parts[2].address, "");

  // Removing a.bin's record must also delete its meta file.
  for (const core::PartFile& p : parts) core::remove_part_file(p);
  EXPECT_TRUE(core::find_part_files(platform::gbk_from_native(dir.path())).empty());
  EXPECT_FALSE(exists(meta("a.bin")));
  EXPECT_EQ(read_file(dir.path() / "plain.txt"), "not a part file");
  EXPECT_TRUE(exists(dir.path() / ".corvane-notours.part"));
  // Only ever part files: a record naming another file removes nothing.
  core::PartFile other;
  other.path = platform::gbk_from_native(dir.path() / "plain.txt");
  core::remove_part_file(other);
  EXPECT_TRUE(exists(dir.path() / "plain.txt"));
}

}  // namespace
}  // namespace corvane::test
