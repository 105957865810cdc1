// The transfer engine with downloads from loopback servers that hold their answers until
// the test lets them go: how many run at once, what cancel, pause, resume and retry do
// in every state, bounded automatic retries, what the listener sees and in which order,
// and an engine that goes while transfers run.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/transfer_engine.h"
#include "platform/paths.h"
#include "service/upload.h"
#include "tests/core/transfer_servers.h"
#include "tests/localservice/service_fixture.h"
#include "tests/support/random_bytes.h"
#include "tests/support/temp_dir.h"

namespace corvane::test {
namespace {

namespace fs = std::filesystem;
using core::EngineOptions;
using core::TaskInfo;
using core::TaskKind;
using core::TaskState;
using core::TransferEngine;

// Readable state names for trace messages. "?" covers any value outside the six enumerators.
const char* state_name(TaskState s) {
  switch (s) {
    case TaskState::queued: return "queued";
    case TaskState::running: return "running";
    case TaskState::paused: return "paused";
    case TaskState::done: return "done";
    case TaskState::failed: return "failed";
    case TaskState::cancelled: return "cancelled";
  }
  return "?";
}

// What the listener was told, per task; tests wait on it instead of sleeping.
class Recorder {
 public:
  // Each note is appended under the lock and wakes every waiter, so each waiter re-scans its own
  // task's notes.
  void add(const TaskInfo& info) {
    std::lock_guard lock(mutex_);
    notes_[info.id].push_back(info);
    changed_.notify_all();
  }
  // Blocks until a note for task id satisfies what.
  TaskInfo wait_for(int id, const std::function<bool(const TaskInfo&)>& what) {
    // The scan walks all of the task's notes on each wake and keeps the last match, so the newest
    // matching state is returned. The copy is made while the lock is still held, before another
    // add can grow the vector and move its elements.
    std::unique_lock lock(mutex_);
    const TaskInfo* found = nullptr;
    changed_.wait(lock, [&] {
      for (const TaskInfo& i : notes_[id])
        if (what(i)) found = &i;
      return found != nullptr;
    });
    return *found;
  }
  // Waits for a running note that reports at least `bytes`, for example 10000 once the server
  // holds after 10000.
  TaskInfo wait_for_bytes(int id, std::int64_t bytes) {
    return wait_for(id, [&](const TaskInfo& i) { return i.state == TaskState::running && i.done >= bytes; });
  }
  std::vector<TaskInfo> notes(int id) {
    std::lock_guard lock(mutex_);
    // The notes are copied so the caller can read them while the engine keeps adding.
    return notes_[id];
  }
  TransferEngine::Listener listener() {
    // The listener captures this, so the recorder must outlive every engine that calls it.
    return [this](const TaskInfo& info) { add(info); };
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<int, std::vector<TaskInfo>> notes_;
};

class EngineTest : public ::testing::Test {
 protected:
  EngineOptions options(int max_running = 2) const {
    EngineOptions o;
    o.max_running = max_running;
    // No wait between automatic retries, so tests that retry finish at once.
    o.retry_wait = std::chrono::milliseconds(0);
    return o;
  }
  core::DownloadJob job(const std::string& address, const std::string& name) const {
    // Aggregate order: address, directory in gbk_from_native form, file name.
    return {address, platform::gbk_from_native(dir.path()), name};
  }
  fs::path part(const std::string& name) const { return dir.path() / (name + ".corvane-part"); }
  static bool exists(const fs::path& p) {
    std::error_code ec;
    return fs::symlink_status(p, ec).type() != fs::file_type::not_found;
  }

  SessionState state;
  ReadingPrompter prompter;
  // client is built from state and prompter, which are declared above it, so they are constructed
  // first.
  ServiceClient client{state, prompter};
  TempDir dir;
  // Engines are locals inside each test, so they are destroyed before this recorder.
  Recorder recorder;
};

TEST_F(EngineTest, RunsNoMoreThanMaxRunningAtOnce) {
  const std::string content = random_bytes(30000, 1);
  FileServer server(content);
  server.set_plans({{.stop_at = 10000, .then = Plan::Then::hold}});
  TransferEngine engine(client, options(2));
  engine.set_listener(recorder.listener());
  // Each task gets its own address from the same server and its own file name, so all three can
  // run side by side.
  const int a = engine.add_download(job(server.address("a"), "a.bin"));
  const int b = engine.add_download(job(server.address("b"), "b.bin"));
  const int c = engine.add_download(job(server.address("c"), "c.bin"));
  // Two requests are held, at 10000 bytes each. The third task must not have sent one.
  server.wait_held(2);
  recorder.wait_for_bytes(a, 10000);
  recorder.wait_for_bytes(b, 10000);
  EXPECT_EQ(engine.task(a)->state, TaskState::running);
  EXPECT_EQ(engine.task(b)->state, TaskState::running);
  EXPECT_EQ(engine.task(c)->state, TaskState::queued);
  EXPECT_EQ(server.request_count(), 2u);
  // active counts the queued task as well as the two running ones.
  EXPECT_EQ(engine.active(), 3);

  server.release_all();
  engine.wait_all();
  for (int id : {a, b, c}) {
    const TaskInfo info = *engine.task(id);
    EXPECT_EQ(info.state, TaskState::done) << info.reason;
    EXPECT_TRUE(read_file(platform::native_path(info.path)) == content);
  }
  EXPECT_EQ(engine.active(), 0);
}

TEST_F(EngineTest, RaisingMaxRunningStartsTheNext) {
  FileServer server(random_bytes(30000, 2));
  server.set_plans({{.stop_at = 10000, .then = Plan::Then::hold}});
  TransferEngine engine(client, options(1));
  const int a = engine.add_download(job(server.address("a"), "a.bin"));
  const int b = engine.add_download(job(server.address("b"), "b.bin"));
  server.wait_held(1);
  EXPECT_EQ(engine.task(b)->state, TaskState::queued);
  engine.set_max_running(2);
  // Raising the limit from 1 to 2 starts the queued task without waiting for a slot to free.
  server.wait_held(2);  // the second request came while the first is still held
  EXPECT_EQ(engine.task(a)->state, TaskState::running);
  server.release_all();
  engine.wait_all();
  EXPECT_EQ(engine.task(b)->state, TaskState::done);
}

TEST_F(EngineTest, TwoDownloadsOfOneFileTakeTurns) {
  const std::string content = random_bytes(30000, 3);
  FileServer server(content);
  server.set_plans({{.stop_at = 10000, .then = Plan::Then::hold}, {}});
  TransferEngine engine(client, options(2));
  engine.set_listener(recorder.listener());
  // Both tasks have the same target name, so they would share one part file.
  const int a = engine.add_download(job(server.address(), "same.bin"));
  const int b = engine.add_download(job(server.address(), "same.bin"));
  recorder.wait_for_bytes(a, 10000);
  // b could run (two may), but it would write the part file a is writing.
  EXPECT_EQ(engine.task(b)->state, TaskState::queued);
  EXPECT_EQ(server.request_count(), 1u);
  server.release_all();
  engine.wait_all();
  EXPECT_EQ(engine.task(a)->state, TaskState::done);
  EXPECT_EQ(engine.task(b)->state, TaskState::done);
  EXPECT_TRUE(read_file(dir.path() / "same.bin") == content);
}

// Every operation in every state: what it returns, and where the task ends once the
// servers let everything go.
TEST_F(EngineTest, StateTransitions) {
  // Each case starts a task in one state, applies one operation, and records whether it was
  // accepted and the final state once every server is released.
  enum class Op { cancel, pause, resume, retry };
  struct Case {
    TaskState from;
    Op op;
    bool accepted;
    TaskState end;
  } cases[] = {
      {TaskState::queued, Op::cancel, true, TaskState::cancelled},
      {TaskState::queued, Op::pause, true, TaskState::paused},
      {TaskState::queued, Op::resume, false, TaskState::done},
      {TaskState::queued, Op::retry, false, TaskState::done},
      {TaskState::running, Op::cancel, true, TaskState::cancelled},
      {TaskState::running, Op::pause, true, TaskState::paused},
      {TaskState::running, Op::resume, false, TaskState::done},
      {TaskState::running, Op::retry, false, TaskState::done},
      {TaskState::paused, Op::cancel, true, TaskState::cancelled},
      {TaskState::paused, Op::pause, false, TaskState::paused},
      {TaskState::paused, Op::resume, true, TaskState::done},
      {TaskState::paused, Op::retry, false, TaskState::paused},
      {TaskState::done, Op::cancel, false, TaskState::done},
      {TaskState::done, Op::pause, false, TaskState::done},
      {TaskState::done, Op::resume, false, TaskState::done},
      {TaskState::done, Op::retry, false, TaskState::done},
      {TaskState::failed, Op::cancel, false, TaskState::failed},
      {TaskState::failed, Op::pause, false, TaskState::failed},
      {TaskState::failed, Op::resume, false, TaskState::failed},
      {TaskState::failed, Op::retry, true, TaskState::done},
      {TaskState::cancelled, Op::cancel, false, TaskState::cancelled},
      {TaskState::cancelled, Op::pause, false, TaskState::cancelled},
      {TaskState::cancelled, Op::resume, false, TaskState::cancelled},
      {TaskState::cancelled, Op::retry, true, TaskState::done},
  };
  const char* op_names[] = {"cancel", "pause", "resume", "retry"};
  const std::string content = random_bytes(30000, 4);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(state_name(c.from)) + " " + op_names[static_cast<int>(c.op)]);
    // A fresh directory for each case, so no part file or target carries over between cases.
    TempDir where;
    // blocker holds the only slot while a task must stay queued; the task's own server
    // fails its first request when the task must have failed, and holds it when the
    // task must be running.
    FileServer blocker("x");
    // stop_at 0 with hold sends no body bytes and keeps the connection open, occupying the only
    // slot (max_running is 1).
    blocker.set_plans({{.stop_at = 0, .then = Plan::Then::hold}});
    FileServer server(content);
    // A 404 is not retried automatically, so the first request fails the task. The default plan
    // then serves a retry.
    if (c.from == TaskState::failed) server.set_plans({{.status = 404}, {}});
    if (c.from == TaskState::running) server.set_plans({{.stop_at = 10000, .then = Plan::Then::hold}, {}});
    Recorder notes;
    TransferEngine engine(client, options(1));
    engine.set_listener(notes.listener());
    const core::DownloadJob j{server.address(), platform::gbk_from_native(where.path()), "t.bin"};
    int id = 0;
    switch (c.from) {
      case TaskState::queued:
      case TaskState::paused:
      case TaskState::cancelled:
        // The blocker starts first and takes the slot, so the task added next stays queued. Pause
        // or cancel then acts on a queued task.
        engine.add_download({blocker.address(), platform::gbk_from_native(where.path()), "blocker.bin"});
        blocker.wait_held(1);
        id = engine.add_download(j);
        if (c.from == TaskState::paused) {
          ASSERT_TRUE(engine.pause(id));
        }
        if (c.from == TaskState::cancelled) {
          ASSERT_TRUE(engine.cancel(id));
        }
        break;
      case TaskState::running:
        id = engine.add_download(j);
        notes.wait_for_bytes(id, 10000);
        break;
      case TaskState::done:
      case TaskState::failed:
        id = engine.add_download(j);
        // Done and failed are reached by waiting for the task's run to end.
        engine.wait(id);
        break;
    }
    // Confirms the setup reached the intended starting state before the operation is applied.
    ASSERT_EQ(engine.task(id)->state, c.from);
    bool accepted = false;
    switch (c.op) {
      case Op::cancel: accepted = engine.cancel(id); break;
      case Op::pause: accepted = engine.pause(id); break;
      case Op::resume: accepted = engine.resume(id); break;
      case Op::retry: accepted = engine.retry(id); break;
    }
    EXPECT_EQ(accepted, c.accepted);
    if (c.from != TaskState::running) {
      // For every state except running, an accepted operation changes the state at once and a
      // rejected one leaves it. Cancel on a queued task, for example, is cancelled before wait is
      // called.
      EXPECT_EQ(engine.task(id)->state == c.from, !c.accepted);
    }
    // A running task still runs until its transfer has stopped; the rest went
    // their new way at once. Now let everything go.
    if (c.from == TaskState::running && c.op == Op::cancel) engine.wait(id);
    if (c.from == TaskState::running && c.op == Op::pause) engine.wait(id);
    blocker.release_all();
    server.release_all();
    // Rejected resume or retry on a queued or running task still ends in done once the servers let
    // go.
    const TaskInfo end = engine.wait(id);
    EXPECT_EQ(end.state, c.end) << state_name(end.state) << " " << end.reason;
    const fs::path target = where.path() / "t.bin";
    // The target exists exactly when the end state is done.
    EXPECT_EQ(exists(target), c.end == TaskState::done);
    if (c.end == TaskState::done) {
      EXPECT_TRUE(read_file(target) == content);
    }
    if (c.end == TaskState::cancelled) {
      EXPECT_FALSE(exists(where.path() / "t.bin.corvane-part"));
    }
    if (c.end == TaskState::paused && c.from == TaskState::running) {
      // A pause of a running task keeps the 10000 bytes received before the hold.
      EXPECT_EQ(fs::file_size(where.path() / "t.bin.corvane-part"), 10000u);
    }
  }
}

TEST_F(EngineTest, AutomaticRetriesAreBounded) {
  FileServer server("x");
  server.set_plans({{.status = 503}});
  EngineOptions o = options(1);
  // Two automatic retries after the first try make three attempts, each ending in 503.
  o.automatic_retries = 2;
  TransferEngine engine(client, o);
  engine.set_listener(recorder.listener());
  const int id = engine.add_download(job(server.address(), "f.bin"));
  const TaskInfo end = engine.wait(id);
  EXPECT_EQ(end.state, TaskState::failed);
  EXPECT_EQ(end.attempts, 3);
  EXPECT_EQ(end.reason, "HTTP 503");
  EXPECT_EQ(end.text, core::TEXT_DOWNLOAD_FAILED);
  EXPECT_EQ(server.request_count(), 3u);
  // A failure that no retry mends is not retried.
  FileServer missing("x");
  missing.set_plans({{.status = 404}});
  // A 404 is final, so the task fails after one attempt.
  const TaskInfo once = engine.wait(engine.add_download(job(missing.address(), "g.bin")));
  EXPECT_EQ(once.state, TaskState::failed);
  EXPECT_EQ(once.attempts, 1);
  // retry by hand: a fresh count.
  ASSERT_TRUE(engine.retry(id));
  // A retry by hand runs another three attempts, and the count goes on from 3 to 6, with six
  // requests in all.
  EXPECT_EQ(engine.wait(id).attempts, 6);
  EXPECT_EQ(server.request_count(), 6u);
}

TEST_F(EngineTest, AnAutomaticRetryContinuesThePartFile) {
  const std::string content = random_bytes(40000, 5);
  FileServer server(content);
  // The connection closes after 15000 bytes. The automatic retry sends Range from 15000, and the
  // task ends done on its second attempt.
  server.set_plans({{.stop_at = 15000, .then = Plan::Then::close}, {}});
  TransferEngine engine(client, options(1));
  const TaskInfo end = engine.wait(engine.add_download(job(server.address(), "f.bin")));
  EXPECT_EQ(end.state, TaskState::done) << end.reason;
  EXPECT_EQ(end.attempts, 2);
  EXPECT_TRUE(end.resumed);
  EXPECT_TRUE(read_file(dir.path() / "f.bin") == content);
  EXPECT_EQ(server.requests()[1].header("Range"), "bytes=15000-");
}

TEST_F(EngineTest, TheWaitBeforeARetryEndsWithCancelPauseOrTheEngine) {
  FileServer server("x");
  server.set_plans({{.status = 503}});
  EngineOptions o = options(1);
  // An hour-long retry wait, so only cancel, pause or the engine's end can bring it to a close.
  o.retry_wait = std::chrono::hours(1);
  // A task waiting to retry is shown as queued, still carrying the failure's reason.
  auto waiting = [](const TaskInfo& i) { return i.state == TaskState::queued && i.reason == "HTTP 503"; };
  TransferEngine engine(client, o);
  engine.set_listener(recorder.listener());
  const int a = engine.add_download(job(server.address(), "a.bin"));
  const TaskInfo w = recorder.wait_for(a, waiting);
  EXPECT_EQ(w.attempts, 1);
  EXPECT_EQ(w.text, core::TEXT_WAITING);
  EXPECT_TRUE(engine.cancel(a));
  // Cancel cuts the wait short; the task does not sit out the hour.
  EXPECT_EQ(engine.wait(a).state, TaskState::cancelled);

  const int b = engine.add_download(job(server.address(), "b.bin"));
  recorder.wait_for(b, waiting);
  EXPECT_TRUE(engine.pause(b));
  EXPECT_EQ(engine.wait(b).state, TaskState::paused);
  // Resumed, it runs at once; it fails again and waits again, which the engine's end
  // cuts short.
  EXPECT_TRUE(engine.resume(b));
  // The test ends with task b in its second hour-long wait. The engine's destruction must end that
  // wait for the test to return.
  recorder.wait_for(b, [&](const TaskInfo& i) { return waiting(i) && i.attempts == 2; });
}

TEST_F(EngineTest, ListenerSeesEachTasksChangesInOrder) {
  TransferEngine engine(client, options(2));
  engine.set_listener(recorder.listener());
  std::vector<std::unique_ptr<FileServer>> servers;
  std::vector<int> ids;
  for (int i = 0; i < 5; ++i) {
    // Sizes 200000 to 200004 give each download many progress notes.
    servers.push_back(std::make_unique<FileServer>(random_bytes(200000 + static_cast<std::size_t>(i), static_cast<std::uint64_t>(i))));
    ids.push_back(engine.add_download(job(servers.back()->address(), "f" + std::to_string(i) + ".bin")));
  }
  engine.wait_all();
  for (int id : ids) {
    SCOPED_TRACE(id);
    const std::vector<TaskInfo> notes = recorder.notes(id);
    // Every task's notes start with queued at 0 attempts and then running at attempt 1. They end
    // with done, where done equals total. Everything in between is running and never goes down.
    ASSERT_GE(notes.size(), 3u);
    EXPECT_EQ(notes.front().state, TaskState::queued);
    EXPECT_EQ(notes.front().attempts, 0);
    EXPECT_EQ(notes[1].state, TaskState::running);
    EXPECT_EQ(notes[1].attempts, 1);
    EXPECT_EQ(notes.back().state, TaskState::done);
    EXPECT_EQ(notes.back().done, notes.back().total);
    for (std::size_t i = 1; i + 1 < notes.size(); ++i) {
      EXPECT_EQ(notes[i].state, TaskState::running);
      if (i > 1) {
        EXPECT_GE(notes[i].done, notes[i - 1].done);
      }
    }
  }
}

TEST_F(EngineTest, CancelFromInsideTheListener) {
  FileServer server(random_bytes(50000, 6));
  server.set_plans({{.stop_at = 20000, .then = Plan::Then::hold}});
  TransferEngine engine(client, options(1));
  std::atomic<int> answer{-1};
  engine.set_listener([&](const TaskInfo& info) {
    recorder.add(info);
    // cancel is called from inside the listener, on the engine's side, and must return there. The
    // answer < 0 guard calls it only once; the atomic makes the value visible to the test thread.
    if (info.state == TaskState::running && info.done >= 20000 && answer < 0) answer = engine.cancel(info.id) ? 1 : 0;
  });
  const int id = engine.add_download(job(server.address(), "f.bin"));
  const TaskInfo end = engine.wait(id);
  EXPECT_EQ(answer.load(), 1);
  EXPECT_EQ(end.state, TaskState::cancelled);
  // Even after a cancel from inside the listener, the last note for the task is cancelled.
  EXPECT_EQ(recorder.notes(id).back().state, TaskState::cancelled);
  EXPECT_FALSE(exists(part("f.bin")));
  EXPECT_FALSE(exists(dir.path() / "f.bin"));
}

TEST_F(EngineTest, AnEngineThatGoesPausesAndTheNextOneContinues) {
  const std::string content = random_bytes(50000, 7);
  FileServer server(content);
  // The two held plans serve a and b. The third, default plan serves later requests.
  server.set_plans({{.stop_at = 20000, .then = Plan::Then::hold}, {.stop_at = 20000, .then = Plan::Then::hold}, {}});
  int a = 0, b = 0, c = 0;
  {
    TransferEngine engine(client, options(2));
    engine.set_listener(recorder.listener());
    a = engine.add_download(job(server.address("a"), "a.bin"));
    b = engine.add_download(job(server.address("b"), "b.bin"));
    c = engine.add_download(job(server.address("c"), "c.bin"));
    recorder.wait_for_bytes(a, 20000);
    // Destroying the engine here, while a and b are held at 20000 bytes and c is queued, ends all
    // three as paused.
    recorder.wait_for_bytes(b, 20000);
  }
  // Every task was told how it ended; the running ones kept what they had.
  for (int id : {a, b, c}) EXPECT_EQ(recorder.notes(id).back().state, TaskState::paused);
  EXPECT_EQ(fs::file_size(part("a.bin")), 20000u);
  EXPECT_EQ(fs::file_size(part("b.bin")), 20000u);
  // c never ran, so it left no part file; only a's and b's are found.
  EXPECT_FALSE(exists(part("c.bin")));
  const auto parts = core::find_part_files(platform::gbk_from_native(dir.path()));
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_TRUE(parts[0].resumable && parts[1].resumable);

  // A new run, as after a restart of the program.
  server.release_all();
  TransferEngine engine(client, options(2));
  std::vector<int> again;
  // The new engine rebuilds each job from the address and target name stored in the part file's
  // meta.
  for (const core::PartFile& p : parts) again.push_back(engine.add_download(job(p.address, p.target_name)));
  for (int id : again) {
    const TaskInfo end = engine.wait(id);
    EXPECT_EQ(end.state, TaskState::done) << end.reason;
    EXPECT_TRUE(end.resumed);
    EXPECT_TRUE(read_file(platform::native_path(end.path)) == content);
  }
  std::size_t ranged = 0;
  for (const RawRequest& r : server.requests()) ranged += r.header("Range") == "bytes=20000-";
  // Both downloads continue at 20000 rather than starting over.
  EXPECT_EQ(ranged, 2u);
}

// Uploads and whole directories, with the local service.
class EngineServiceTest : public LocalServiceTest {
 protected:
  void SetUp() override {
    LocalServiceTest::SetUp();
    // owner returns the client, and directory_number finds the "文档" directory in its listing.
    client = owner(state, prompter);
    documents = directory_number(*client, gbk("文档"));
    ASSERT_FALSE(documents.empty());
    listing = core::list_directory(*client, documents);
    ASSERT_TRUE(listing.ok());
  }
  std::string folder_path(const fs::path& p) const { return platform::gbk_from_native(p); }

  SessionState state;
  ReadingPrompter prompter;
  std::unique_ptr<ServiceClient> client;
  std::string documents;
  core::Listing listing;
  TempDir local;
};

TEST_F(EngineServiceTest, DirectoryDownloadMakesAFolderPerSubdirectory) {
  TransferEngine engine(*client);
  // One task per file. Files directly in the directory go into a local folder named after it.
  // Files of each subdirectory go into a folder under that one, named after the subdirectory.
  const std::vector<int> ids = engine.add_directory_download(listing, gbk("文档"), folder_path(local.path()));
  engine.wait_all();
  std::size_t expected = 0;
  for (const core::Entry& e : listing.entries) {
    const fs::path folder = local.path() / platform::native_path(gbk("文档"));
    std::vector<std::pair<fs::path, const core::Entry*>> files;
    if (e.kind == core::EntryKind::file) files.push_back({folder, &e});
    for (const core::Entry& f : e.files) files.push_back({folder / platform::native_path(e.name), &f});
    for (const auto& [where, entry] : files) {
      ++expected;
      SCOPED_TRACE(utf8(entry->name));
      // The first seven characters are dropped. The rest is split at its first slash into the two
      // arguments get takes, to fetch the service's copy for comparison.
      const std::string rest = entry->address.substr(7);
      auto r = get(rest.substr(0, rest.find('/')), rest.substr(rest.find('/')));
      ASSERT_TRUE(r);
      EXPECT_TRUE(read_file(where / platform::native_path(entry->name)) == r->body);
    }
  }
  EXPECT_EQ(ids.size(), expected);
  // The check only means something if the listing has more than three files.
  EXPECT_GT(expected, 3u);
  for (int id : ids) EXPECT_EQ(engine.task(id)->state, TaskState::done);
}

TEST_F(EngineServiceTest, FolderUploadGoesIntoASubdirectoryOfItsName) {
  const fs::path album = local.path() / platform::native_path(gbk("相册"));
  fs::create_directories(album / "deeper");
  write_file(album / "a.txt", "aaa");
  write_file(album / "b.txt", "bbbb");
  write_file(album / "deeper" / "c.txt", "c");
  TransferEngine engine(*client);
  std::string error;
  // With the fourth argument false, a folder that holds a subfolder is refused as a whole. The
  // error names the subfolder, and no task is added.
  EXPECT_TRUE(engine.add_folder_upload(folder_path(album), documents, listing.upload_code, false, &error).empty());
  EXPECT_NE(error.find("folders (deeper)"), std::string::npos) << error;
  EXPECT_TRUE(engine.tasks().empty());

  // With the fourth argument true, and a trailing slash on the path, all three files are uploaded.
  // The one from "deeper" is included.
  const std::vector<int> ids = engine.add_folder_upload(folder_path(album) + "/", documents, listing.upload_code, true, &error);
  EXPECT_EQ(error, "");
  ASSERT_EQ(ids.size(), 3u);
  engine.wait_all();
  for (int id : ids) EXPECT_EQ(engine.task(id)->state, TaskState::done) << engine.task(id)->reason;
  const core::Listing after = core::list_directory(*client, documents);
  const core::Entry* sub = after.subdirectory(gbk("相册"));
  ASSERT_NE(sub, nullptr);
  std::vector<std::string> names;
  for (const core::Entry& f : sub->files) names.push_back(f.name);
  std::sort(names.begin(), names.end());
  // All three files land directly in one subdirectory named after the folder, with no "deeper"
  // level.
  EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));

  const fs::path empty = local.path() / "empty";
  fs::create_directories(empty);
  EXPECT_TRUE(engine.add_folder_upload(folder_path(empty), documents, listing.upload_code, false, &error).empty());
  // An empty folder adds no task and says why.
  EXPECT_EQ(error, "the folder holds no files");
}

TEST_F(EngineServiceTest, PausedUploadStartsAgainFromZero) {
  const fs::path file = local.path() / "big.bin";
  write_file(file, random_bytes(12 * 1024 * 1024, 8));
  SlowUploadServer server(64 * 1024, std::string(UPLOAD_SUCCESS));
  // The service's endpoints are pointed at the slow local server, so the upload is still in
  // progress when pause arrives.
  set_endpoints(default_endpoints("corvane.localhost:" + std::to_string(server.port())));
  Recorder recorder;
  TransferEngine engine(*client);
  engine.set_listener(recorder.listener());
  core::UploadJob job;
  job.path = folder_path(file);
  job.directory = documents;
  job.upload_code = listing.upload_code;
  const int id = engine.add_upload(job);
  server.wait_holding();
  ASSERT_TRUE(engine.pause(id));
  const TaskInfo paused = engine.wait(id);
  EXPECT_EQ(paused.state, TaskState::paused);
  // A paused upload keeps no progress: done is 0, while the total stays the file's 12582912 bytes.
  EXPECT_EQ(paused.done, 0);
  EXPECT_EQ(paused.kind, TaskKind::upload);
  EXPECT_EQ(paused.name, "big.bin");
  EXPECT_EQ(paused.total, 12 * 1024 * 1024);
  ASSERT_TRUE(engine.resume(id));
  const TaskInfo end = engine.wait(id);
  EXPECT_EQ(end.state, TaskState::done) << end.reason;
  EXPECT_EQ(end.text, core::TEXT_UPLOAD_DONE);
  EXPECT_EQ(end.attempts, 2);
  // The resume opens a second connection and sends from zero; it is the task's second attempt.
  EXPECT_EQ(server.connections(), 2);
}

}  // namespace
}  // namespace corvane::test
