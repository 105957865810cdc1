// Downloads into a stream (standard output) that a retry continues where it stood, the
// proxy of a download, and the rules about a file already at a download's target.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/transfer_engine.h"
#include "core/transfers.h"
#include "platform/paths.h"
#include "tests/core/transfer_servers.h"
#include "tests/localservice/service_fixture.h"
#include "tests/support/random_bytes.h"
#include "tests/support/temp_dir.h"

namespace corvane::test {
namespace {

namespace fs = std::filesystem;

// The job has no directory: every piece is appended to out and true is returned, so writing goes
// on. out is captured by reference and must outlive the job.
core::DownloadJob stream_job(const std::string& address, std::string& out) {
  core::DownloadJob job;
  job.address = address;
  job.name = "file.bin";
  job.stream = std::make_shared<core::StreamTarget>();
  job.stream->write = [&out](std::string_view piece) {
    out.append(piece);
    return true;
  };
  return job;
}

// A first run cut short, then a second run of the same job, as a retry makes it.
TEST(StreamDownload, ARetryContinuesWhereTheStreamStood) {
  const std::string content = random_bytes(200000, 3);
  struct Case {
    const char* name;
    bool ranges;         // the server answers Range requests
    bool file_changed;   // the server's file changed between the runs
    bool whole;          // what the stream ends with: the whole file
    const char* second_range;  // the Range header of the second request
  };
  // After 70000 bytes have been streamed, the retry always asks for bytes=70000- with the first
  // answer's ETag "v1" as If-Range.
  const Case cases[] = {
      {"with ranges", true, false, true, "bytes=70000-"},
      {"without ranges, the bytes written are passed over", false, false, true, "bytes=70000-"},
      {"a changed file never continues", true, true, false, "bytes=70000-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileServer server(content);
    Plan cut;
    cut.ranges = c.ranges;
    // The body stops at 70000 of the declared 200000 bytes and the connection closes, so the first
    // run ends short and can be retried.
    cut.stop_at = 70000;
    cut.then = Plan::Then::close;
    Plan rest;
    rest.ranges = c.ranges;
    server.set_plans({cut, rest});
    std::string out;
    const core::DownloadJob job = stream_job(server.address(), out);
    core::TransferControl first_control;
    const core::TransferResult first = core::download_file(job, first_control);
    EXPECT_EQ(first.outcome, core::TransferOutcome::failed);
    EXPECT_TRUE(first.retryable);
    EXPECT_EQ(out.size(), 70000u);
    if (c.file_changed) server.set_content(random_bytes(200000, 4), "\"v2\"");

    core::TransferControl second_control;
    const core::TransferResult second = core::download_file(job, second_control);
    ASSERT_EQ(server.request_count(), 2u);
    EXPECT_EQ(server.requests()[1].header("Range"), c.second_range);
    EXPECT_EQ(server.requests()[1].header("If-Range"), "\"v1\"");
    if (c.whole) {
      EXPECT_EQ(second.outcome, core::TransferOutcome::done) << second.reason;
      EXPECT_TRUE(out == content);
    } else {
      EXPECT_EQ(second.outcome, core::TransferOutcome::failed);
      EXPECT_FALSE(second.retryable);
      EXPECT_EQ(out, content.substr(0, 70000));  // nothing of the other file follows
    }
  }
}

// One automatic retry gives two attempts. The working directory is switched to an empty temporary
// directory so that a part file written anywhere relative to it would show up in the check at the
// end.
TEST(StreamDownload, TheEngineRetriesAStreamWithoutAnyFile) {
  const std::string content = random_bytes(120000, 5);
  FileServer server(content);
  Plan cut;
  cut.stop_at = 50000;
  cut.then = Plan::Then::close;
  server.set_plans({cut, Plan{}});
  TempDir cwd_guard;  // a stream never makes a part file, wherever the process stands
  const fs::path before = fs::current_path();
  fs::current_path(cwd_guard.path());
  std::string out;
  {
    SessionState state;
    ReadingPrompter prompter;
    ServiceClient client{state, prompter};
    core::EngineOptions options;
    options.retry_wait = std::chrono::milliseconds(1);
    options.automatic_retries = 1;
    // The engine lives in its own block so it is gone before the working directory is restored and
    // the files are checked.
    core::TransferEngine engine(client, options);
    const int id = engine.add_download(stream_job(server.address(), out));
    const core::TaskInfo info = engine.wait(id);
    EXPECT_EQ(info.state, core::TaskState::done) << info.reason;
    EXPECT_EQ(info.path, "-");
    EXPECT_EQ(info.attempts, 2);
  }
  // The old working directory is restored before the TempDir is destroyed, so the process does not
  // stand inside a removed directory.
  fs::current_path(before);
  EXPECT_TRUE(out == content);
  EXPECT_TRUE(fs::is_empty(cwd_guard.path()));
  ASSERT_EQ(server.request_count(), 2u);
  EXPECT_EQ(server.requests()[1].header("Range"), "bytes=50000-");
}

// The job's address is a refused port, so the download can only succeed through the proxy. The
// request target must be the whole address, not just the path.
TEST(DownloadProxy, TheRequestGoesToTheProxyWithTheWholeAddress) {
  const std::string content = "through the proxy";
  RawServer proxy([&](const RawRequest&) { return RawServer::response(content, "ETag: \"p\"\r\n"); });
  ClosedPort nowhere;  // only the proxy can answer
  TempDir dir;
  core::DownloadJob job;
  job.address = nowhere.address();
  job.directory = platform::gbk_from_native(dir.path());
  job.name = "file.bin";
  job.proxy = "127.0.0.1:" + std::to_string(proxy.port());
  core::TransferControl control;
  const core::TransferResult result = core::download_file(job, control);
  EXPECT_EQ(result.outcome, core::TransferOutcome::done) << result.reason;
  EXPECT_EQ(read_file(dir.path() / "file.bin"), content);
  ASSERT_EQ(proxy.request_count(), 1u);
  EXPECT_EQ(proxy.requests()[0].target(), nowhere.address());
}

// listed_size is 5120 (5 KB). keep skips anything at the target, a directory included.
// keep_same_size skips only a file whose size matches the listing, so 5000 bytes match and 9000 do
// not. replace and a missing target skip nothing.
TEST(ExistingFiles, EachRuleSkipsWhatItSays) {
  TempDir dir;
  write_file(dir.path() / "same.bin", std::string(5000, 'x'));  // 5000 bytes: "5KB" lists 5120
  write_file(dir.path() / "other.bin", std::string(9000, 'x'));
  fs::create_directory(dir.path() / "folder.bin");
  struct Case {
    const char* name;
    core::ExistingFile rule;
    const char* reason;
  };
  auto job = [&](const char* name) {
    core::DownloadJob j;
    j.address = "http://127.0.0.1:9/x";
    j.directory = platform::gbk_from_native(dir.path());
    j.name = name;
    j.listed_size = 5120;
    return j;
  };
  const Case cases[] = {
      {"absent.bin", core::ExistingFile::keep, ""},
      {"absent.bin", core::ExistingFile::keep_same_size, ""},
      {"same.bin", core::ExistingFile::replace, ""},
      {"same.bin", core::ExistingFile::keep, "exists"},
      {"same.bin", core::ExistingFile::keep_same_size, "exists with the same size"},
      {"other.bin", core::ExistingFile::keep, "exists"},
      {"other.bin", core::ExistingFile::keep_same_size, ""},
      {"folder.bin", core::ExistingFile::keep, "exists"},
      {"folder.bin", core::ExistingFile::keep_same_size, ""},
  };
  for (const Case& c : cases) {
    // The rule's numeric value goes into the trace, since names repeat across cases.
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(static_cast<int>(c.rule)));
    EXPECT_EQ(core::download_skip_reason(job(c.name), c.rule), c.reason);
  }
  // A stream has nothing at its target.
  core::DownloadJob stream = job("same.bin");
  stream.stream = std::make_shared<core::StreamTarget>();
  EXPECT_EQ(core::download_skip_reason(stream, core::ExistingFile::keep), "");
}

// 5000 bytes, about 4.88 KB, is expected to match a listing of 5 KB. 4096 bytes, exactly 4 KB, is
// not. An unknown listed size (-1) never matches.
TEST(ExistingFiles, ListedSizesAreKilobytes) {
  EXPECT_TRUE(core::same_listed_size(5000, 5120));
  EXPECT_TRUE(core::same_listed_size(5120, 5120));
  EXPECT_FALSE(core::same_listed_size(4096, 5120));
  EXPECT_FALSE(core::same_listed_size(5000, -1));
}

}  // namespace
}  // namespace corvane::test
