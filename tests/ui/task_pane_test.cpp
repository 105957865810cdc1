// The task pane of the real main window: its tools on the selected tasks (pause and
// resume from the part file, cancel, retry, remove finished, open the file or its
// folder), several tasks at once, the summary line, and the exit question while
// transfers run, with a restart that continues the download. Downloads come from
// loopback servers the test holds mid-body until it opens their gate.
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <atomic>
#include <filesystem>
#include <future>
#include <mutex>

#include "platform/paths.h"
#include "tests/support/random_bytes.h"
#include "tests/support/raw_server.h"
#include "tests/ui/ui_fixture.h"
#include "ui/main/rows.h"
#include "ui/main/task_pane.h"
#include "ui/main/transfers.h"

namespace corvane::test {
namespace {

namespace fs = std::filesystem;

// Answers of a server wait here until the test opens it, or until the server stops.
class Gate {
 public:
  void open() {
    std::call_once(opened_, [this] { promise_.set_value(); });
  }
  // In a connection handler: false when the server stopped first.
  bool wait(RawConnection& c) const {
    while (future_.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
      if (!c.pause(5)) return false;
    return true;
  }

 private:
  std::promise<void> promise_;
  std::shared_future<void> future_ = promise_.get_future().share();
  std::once_flag opened_;
};

// A file with a strong ETag; "Range: bytes=N-" gets the rest as 206. The first
// `held` answers send `hold_at` bytes of the body and wait at the gate for the rest.
// The count of answers goes to *answers.
RawServer::ConnectionHandler serve_file(std::string body, std::size_t hold_at, const Gate* gate,
                                        std::atomic<int>* answers, int held = 1) {
  return [=](RawConnection& c) {
    const int n = ++*answers;
    const std::string range = c.request().header("Range");
    std::size_t from = 0;
    if (range.rfind("bytes=", 0) == 0) from = std::stoul(range.substr(6));
    std::string head;
    if (from > 0) {
      head = "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + std::to_string(from) + "-" +
             std::to_string(body.size() - 1) + "/" + std::to_string(body.size()) + "\r\n";
    } else {
      head = "HTTP/1.1 200 OK\r\n";
    }
    head += "ETag: \"v1\"\r\nContent-Length: " + std::to_string(body.size() - from) + "\r\n\r\n";
    if (!c.write(head)) return;
    if (gate && n <= held && from < hold_at) {
      if (!c.write(body.substr(from, hold_at - from)) || !gate->wait(c)) return;
      c.write(body.substr(hold_at));
      return;
    }
    c.write(body.substr(from));
  };
}

class TaskPaneTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    objects_->transfer_options.retry_wait = std::chrono::milliseconds(0);
    set_open_directory_hook([this](const std::string& d) { opened_directories_.push_back(d); });
    set_open_file_hook([this](const std::string& f) { opened_files_.push_back(f); });
  }
  void TearDown() override {
    GuiTest::TearDown();
    set_open_directory_hook({});
    set_open_file_hook({});
  }

  TaskModel& tasks() const { return window().超级列表框_任务列表->list(); }
  std::string state(int row) const { return utf8(tasks().cell(row, TASK_STATE_COLUMN)); }
  core::TaskState task_state(int row) const { return tasks().task(row).state; }
  fs::path downloads() const { return platform::native_path(download_directory()); }
  QToolButton* tool(const char* name) const { return child<QToolButton>(&window(), name); }
  std::string summary() const {
    return child<QLabel>(&window(), "task_summary")->text().toStdString();
  }
  void select(std::vector<int> rows) { window().超级列表框_任务列表->select_rows(rows); }

  // The download command on a file row of our own (the go-up row, then the file).
  void download(const std::string& name, const std::string& address) {
    window().超级列表框->list().set_rows(
        {{{gbk("返回上一级"), "-", "-", "-", "-"}, ICON_GO_UP}, {{name, "1KB", "2026-1-1", "7", "-"}, ICON_ARCHIVE}});
    objects_->state.set_download_addresses(address + "\r\n");
    window().超级列表框->select_row(1);
    window().on_download_clicked();
  }

  bool wait_for_state(int row, core::TaskState s) {
    return wait_until([&] { return tasks().row_count() > row && task_state(row) == s; });
  }
  // Running with `bytes` of its file arrived.
  bool wait_for_bytes(int row, std::int64_t bytes) {
    const bool ok = wait_until([&] {
      return tasks().row_count() > row && task_state(row) == core::TaskState::running &&
             tasks().task(row).done == bytes;
    });
    if (!ok && tasks().row_count() > row)
      ADD_FAILURE() << "row " << row << ": " << state(row) << ", " << tasks().task(row).done << " of "
                    << tasks().task(row).total << " bytes, " << tasks().task(row).reason;
    return ok;
  }

  std::vector<std::string> download_files() const {
    std::vector<std::string> names;
    if (!fs::exists(downloads())) return names;
    for (const auto& entry : fs::directory_iterator(downloads())) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDir home_;
  ScopedEnv home_env_{"HOME", home_.str()};
  std::vector<std::string> opened_directories_;
  std::vector<std::string> opened_files_;
};

TEST_F(TaskPaneTest, PauseThenResumeContinuesFromThePartFile) {
  open_window();
  const std::string body = random_bytes(64 * 1024 + 3, 21);
  const std::size_t half = 32 * 1024;
  Gate gate;
  std::atomic<int> answers{0};
  RawServer server(serve_file(body, half, &gate, &answers), 0);
  EXPECT_EQ(summary(), "正在传输 0 个，等待 0 个，总速度 0.0 KB/s");

  download("big.bin", server.base_url() + "/big.bin");
  ASSERT_TRUE(wait_for_bytes(0, static_cast<std::int64_t>(half)));
  EXPECT_EQ(state(0), "正在下载...");
  EXPECT_EQ(utf8(tasks().cell(0, TASK_PROGRESS_COLUMN)), "已下载：" + percent_text(half, body.size()) + "%");
  EXPECT_EQ(utf8(tasks().cell(0, TASK_SIZE_COLUMN)), "64.0 KB");
  EXPECT_EQ(tasks().task(0).total, static_cast<std::int64_t>(body.size()));
  EXPECT_EQ(summary().rfind("正在传输 1 个，等待 0 个，总速度 ", 0), 0u) << summary();

  // Nothing selected: no tool on tasks.
  for (const char* name : {"task_pause", "task_resume", "task_cancel", "task_retry", "task_open_file"})
    EXPECT_FALSE(tool(name)->isEnabled()) << name;
  select({0});
  EXPECT_TRUE(tool("task_pause")->isEnabled());
  EXPECT_TRUE(tool("task_cancel")->isEnabled());
  EXPECT_FALSE(tool("task_resume")->isEnabled());
  EXPECT_FALSE(tool("task_retry")->isEnabled());

  tool("task_pause")->click();
  ASSERT_TRUE(wait_for_state(0, core::TaskState::paused));
  EXPECT_EQ(state(0), "已暂停");
  EXPECT_EQ(read_file(downloads() / "big.bin.corvane-part"), body.substr(0, half));
  EXPECT_FALSE(fs::exists(downloads() / "big.bin"));
  EXPECT_TRUE(tool("task_resume")->isEnabled());
  EXPECT_FALSE(tool("task_pause")->isEnabled());
  EXPECT_TRUE(tool("task_cancel")->isEnabled());
  EXPECT_EQ(summary(), "正在传输 0 个，等待 0 个，总速度 0.0 KB/s");

  tool("task_resume")->click();
  ASSERT_TRUE(wait_for_state(0, core::TaskState::done));
  EXPECT_EQ(state(0), "文件下载完成");
  EXPECT_EQ(utf8(tasks().cell(0, TASK_PROGRESS_COLUMN)), "已下载：100%");
  EXPECT_TRUE(tasks().task(0).resumed);
  EXPECT_EQ(read_file(downloads() / "big.bin"), body);
  ASSERT_EQ(server.request_count(), 2u);
  EXPECT_EQ(server.requests()[1].header("Range"), "bytes=" + std::to_string(half) + "-");
  EXPECT_EQ(server.requests()[1].header("If-Range"), "\"v1\"");
  EXPECT_EQ(download_files(), std::vector<std::string>{"big.bin"});
  EXPECT_FALSE(tool("task_pause")->isEnabled());
  EXPECT_FALSE(tool("task_resume")->isEnabled());
  EXPECT_FALSE(tool("task_cancel")->isEnabled());
}

TEST_F(TaskPaneTest, CancelLeavesNoFileAndCanBeRetried) {
  open_window();
  const std::string body = random_bytes(20000, 5);
  Gate gate;
  std::atomic<int> answers{0};
  RawServer server(serve_file(body, 8000, &gate, &answers), 0);
  download("gone.bin", server.base_url() + "/gone.bin");
  ASSERT_TRUE(wait_for_bytes(0, 8000));
  ASSERT_TRUE(fs::exists(downloads() / "gone.bin.corvane-part"));
  select({0});
  tool("task_cancel")->click();
  ASSERT_TRUE(wait_for_state(0, core::TaskState::cancelled));
  EXPECT_EQ(state(0), "已取消");
  EXPECT_TRUE(download_files().empty()) << download_files().front();
  EXPECT_TRUE(tool("task_retry")->isEnabled());
  EXPECT_FALSE(tool("task_cancel")->isEnabled());
  EXPECT_FALSE(tool("task_open_file")->isEnabled());

  // Tried again, it starts over and ends whole.
  gate.open();
  tool("task_retry")->click();
  ASSERT_TRUE(wait_for_state(0, core::TaskState::done));
  EXPECT_EQ(read_file(downloads() / "gone.bin"), body);
  EXPECT_EQ(server.requests().back().header("Range"), "");
  EXPECT_EQ(download_files(), std::vector<std::string>{"gone.bin"});
}

TEST_F(TaskPaneTest, RetryOfAFailedDownloadFetchesItAgain) {
  open_window();
  std::atomic<bool> failing{true};
  RawServer server([&failing](const RawRequest&) {
    if (failing) return RawServer::response("<html>not now</html>", "", "404 Not Found");
    return RawServer::response("the file at last");
  });
  download("later.txt", server.base_url() + "/later.txt");
  ASSERT_TRUE(wait_for_state(0, core::TaskState::failed));
  EXPECT_EQ(state(0), "文件下载失败");
  EXPECT_FALSE(tasks().task(0).reason.empty());
  EXPECT_EQ(tasks().index(0, TASK_STATE_COLUMN).data(Qt::ToolTipRole).toString().toStdString(),
            tasks().task(0).reason);
  select({0});
  EXPECT_TRUE(tool("task_retry")->isEnabled());
  EXPECT_FALSE(tool("task_pause")->isEnabled());
  EXPECT_FALSE(tool("task_resume")->isEnabled());

  failing = false;
  tool("task_retry")->click();
  ASSERT_TRUE(wait_for_state(0, core::TaskState::done));
  EXPECT_EQ(state(0), "文件下载完成");
  EXPECT_EQ(tasks().row_count(), 1);  // the same row, not a new one
  EXPECT_EQ(read_file(downloads() / "later.txt"), "the file at last");
  EXPECT_EQ(server.request_count(), 2u);
  EXPECT_FALSE(tool("task_retry")->isEnabled());
}

TEST_F(TaskPaneTest, RemoveFinishedKeepsTheOthersAndOpensFilesAndFolders) {
  MainWindow& w = open_window();
  RawServer quick([](const RawRequest&) { return RawServer::response("quick bytes"); });
  Gate gate;
  std::atomic<int> answers{0};
  RawServer slow(serve_file(std::string(5000, 's'), 1000, &gate, &answers), 0);
  EXPECT_FALSE(tool("task_remove_finished")->isEnabled());

  download("done.txt", quick.base_url() + "/done.txt");
  ASSERT_TRUE(wait_for_state(0, core::TaskState::done));
  download("slow.bin", slow.base_url() + "/slow.bin");
  ASSERT_TRUE(wait_for_bytes(1, 1000));

  // The finished download: its file and its folder open through the hooks.
  select({0});
  EXPECT_TRUE(tool("task_open_file")->isEnabled());
  EXPECT_TRUE(tool("task_open_folder")->isEnabled());
  tool("task_open_file")->click();
  tool("task_open_folder")->click();
  ASSERT_EQ(opened_files_.size(), 1u);
  EXPECT_EQ(platform::native_path(opened_files_[0]), downloads() / "done.txt");
  ASSERT_EQ(opened_directories_.size(), 1u);
  EXPECT_EQ(platform::native_path(opened_directories_[0]), downloads());
  // A running download has no file to open yet, but its folder.
  select({1});
  EXPECT_FALSE(tool("task_open_file")->isEnabled());
  EXPECT_TRUE(tool("task_open_folder")->isEnabled());
  // Two selected: no one file to open.
  select({0, 1});
  EXPECT_FALSE(tool("task_open_file")->isEnabled());

  // The context menu holds the same tools.
  QStringList items;
  for (QAction* a : w.task_pane()->context_menu()->actions())
    if (!a->isSeparator()) items << a->text();
  EXPECT_EQ(items, (QStringList{qt("暂停"), qt("继续"), qt("取消"), qt("重试"), qt("打开文件"),
                                qt("打开所在文件夹"), qt("清除已完成")}));

  EXPECT_TRUE(tool("task_remove_finished")->isEnabled());
  tool("task_remove_finished")->click();
  ASSERT_EQ(tasks().row_count(), 1);
  EXPECT_EQ(utf8(tasks().cell(0, TASK_NAME_COLUMN)), "slow.bin");
  EXPECT_EQ(tasks().row_of(tasks().task_id(0)), 0);
  EXPECT_FALSE(tool("task_remove_finished")->isEnabled());
  EXPECT_EQ(w.超级列表框_任务列表->selected_rows(), std::vector<int>{0});  // the selection followed its task
  EXPECT_TRUE(fs::exists(downloads() / "done.txt"));  // the file stays

  // The rest of the slow one arrives; its row is still the one it has.
  gate.open();
  ASSERT_TRUE(wait_for_state(0, core::TaskState::done));
  EXPECT_EQ(tasks().row_count(), 1);
  tool("task_remove_finished")->click();
  EXPECT_EQ(tasks().row_count(), 0);
}

TEST_F(TaskPaneTest, SeveralSelectedTasksAreCancelledTogetherAndTheSummaryCounts) {
  MainWindow& w = open_window();
  ASSERT_EQ(w.transfer_engine().tasks().size(), 0u);
  Gate gate;
  std::atomic<int> answers{0};
  RawServer server(serve_file(std::string(9000, 'm'), 3000, &gate, &answers, 1000), 0);
  // Two run at once; the third waits for its turn.
  for (const char* name : {"a.bin", "b.bin", "c.bin"}) download(name, server.base_url() + "/" + name);
  ASSERT_TRUE(wait_for_bytes(0, 3000));
  ASSERT_TRUE(wait_for_bytes(1, 3000));
  ASSERT_TRUE(wait_for_state(2, core::TaskState::queued));
  EXPECT_EQ(state(2), "等待中");
  ASSERT_TRUE(wait_until([&] { return summary().rfind("正在传输 2 个，等待 1 个，总速度 ", 0) == 0; })) << summary();
  EXPECT_EQ(summary().substr(summary().size() - 5), " KB/s");

  // A running one and the waiting one.
  select({0, 2});
  EXPECT_TRUE(tool("task_cancel")->isEnabled());
  EXPECT_TRUE(tool("task_pause")->isEnabled());
  tool("task_cancel")->click();
  ASSERT_TRUE(wait_for_state(0, core::TaskState::cancelled));
  ASSERT_TRUE(wait_for_state(2, core::TaskState::cancelled));
  EXPECT_EQ(task_state(1), core::TaskState::running);
  ASSERT_TRUE(wait_until([&] { return summary().rfind("正在传输 1 个，等待 0 个，总速度 ", 0) == 0; })) << summary();
  EXPECT_FALSE(fs::exists(downloads() / "a.bin.corvane-part"));
  EXPECT_FALSE(fs::exists(downloads() / "c.bin.corvane-part"));

  // Retry of both, pause of all three in one go.
  EXPECT_TRUE(tool("task_retry")->isEnabled());
  tool("task_retry")->click();
  ASSERT_TRUE(wait_until([&] { return task_state(0) != core::TaskState::cancelled && task_state(2) != core::TaskState::cancelled; }));
  select({0, 1, 2});
  tool("task_pause")->click();
  for (int row = 0; row < 3; ++row) {
    SCOPED_TRACE(row);
    ASSERT_TRUE(wait_for_state(row, core::TaskState::paused));
  }
  EXPECT_EQ(summary(), "正在传输 0 个，等待 0 个，总速度 0.0 KB/s");
  EXPECT_EQ(w.transfer_engine().active(), 0);
}

TEST_F(TaskPaneTest, ExitWithARunningDownloadAsksAndTheNextStartContinuesIt) {
  MainWindow& w = open_window();
  const std::string body = random_bytes(50000, 8);
  const std::size_t held = 20000;
  Gate gate;
  std::atomic<int> answers{0};
  RawServer server(serve_file(body, held, &gate, &answers), 0);
  const std::string question = "是否确定要退出?\n正在传输 1 个文件，未完成的下载会在下次启动时继续。";

  download("keep.bin", server.base_url() + "/keep.bin");
  ASSERT_TRUE(wait_for_bytes(0, static_cast<std::int64_t>(held)));

  // No: the window and its download stay.
  ModalScript script;
  script.then(answer_question(question, false));
  w.on_exit_clicked();
  EXPECT_TRUE(script.done());
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(task_state(0), core::TaskState::running);
  script.then(answer_question(question, false));
  EXPECT_FALSE(w.close());
  EXPECT_TRUE(script.done());
  EXPECT_TRUE(w.isVisible());

  // Yes at the close box: the window goes; its download leaves its part file.
  bool closed = false;
  QObject::connect(&w, &MainWindow::window_closed, [&closed] { closed = true; });
  script.then(answer_question(question, true));
  EXPECT_TRUE(w.close());
  EXPECT_TRUE(script.done());
  EXPECT_TRUE(closed);
  window_->end_status_poller();
  ASSERT_TRUE(wait_until([&] { return window_->running_workers() == 0; }));
  window_.reset();
  EXPECT_EQ(read_file(downloads() / "keep.bin.corvane-part"), body.substr(0, held));
  EXPECT_FALSE(fs::exists(downloads() / "keep.bin"));
  EXPECT_TRUE(script.unexpected().empty());

  // The next start continues it from there.
  MainWindow& again = open_window();
  ASSERT_TRUE(wait_until([&] { return tasks().row_count() == 1; }));
  EXPECT_EQ(utf8(tasks().cell(0, TASK_NAME_COLUMN)), "keep.bin");
  ASSERT_TRUE(wait_for_state(0, core::TaskState::done));
  EXPECT_TRUE(tasks().task(0).resumed);
  EXPECT_EQ(read_file(downloads() / "keep.bin"), body);
  ASSERT_EQ(server.request_count(), 2u);
  EXPECT_EQ(server.requests()[1].header("Range"), "bytes=" + std::to_string(held) + "-");
  EXPECT_EQ(download_files(), std::vector<std::string>{"keep.bin"});

  // Nothing runs any more: the plain question.
  script.then(answer_question("是否确定要退出?", false));
  again.on_exit_clicked();
  EXPECT_TRUE(script.done());
  EXPECT_TRUE(script.unexpected().empty());
}

}  // namespace
}  // namespace corvane::test
