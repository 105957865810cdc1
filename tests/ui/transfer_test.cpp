// Transfer tasks through the real main window: uploads into a directory of the local
// service's demo space, downloads into the download directory under a HOME of the
// test's own, the commands' refusals, downloads that fail on the wire, the task list's
// progress bars and what its activation opens.
#include <QFileDialog>
#include <QImage>
#include <QMessageBox>
#include <QPainter>
#include <QStandardItemModel>
#include <atomic>
#include <filesystem>
#include <future>

#include "platform/paths.h"
#include "tests/support/random_bytes.h"
#include "tests/support/raw_server.h"
#include "tests/ui/ui_fixture.h"
#include "ui/main/rows.h"
#include "ui/main/task_pane.h"
#include "ui/main/transfers.h"
#include "ui/progress_delegate.h"

namespace corvane::test {
namespace {

namespace fs = std::filesystem;

// Checks the text of an OK message box and closes it.
std::function<void(QWidget*)> expect_message(std::string text) {
  return [text](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    ASSERT_NE(box, nullptr) << w->metaObject()->className();
    EXPECT_EQ(box->text(), qt(text));
    box->accept();
  };
}

class TransferTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    // Failures that may pass on a new try are still tried again, without the waits.
    objects_->transfer_options.retry_wait = std::chrono::milliseconds(0);
    set_open_directory_hook([this](const std::string& d) { opened_.push_back(d); });
  }
  void TearDown() override {
    GuiTest::TearDown();
    set_open_directory_hook({});
  }

  TaskModel& tasks() const { return window().超级列表框_任务列表->list(); }
  ListModel& files() const { return window().超级列表框->list(); }
  std::string task_cell(int row, int column) const { return utf8(tasks().cell(row, column)); }
  fs::path downloads() const { return platform::native_path(download_directory()); }

  // Tasks append their rows from their own threads.
  bool wait_for_rows(int n) {
    return wait_until([&] { return tasks().row_count() >= n; }) && tasks().row_count() == n;
  }

  // Waits until task row `row` has ended (neither waiting nor running); returns its
  // state text.
  std::string wait_for_task(int row) {
    EXPECT_TRUE(wait_until([&] {
      const std::string s = task_cell(row, 3);
      return !s.empty() && s != "正在上传..." && s != "正在下载..." && s != "等待中";
    }));
    EXPECT_TRUE(wait_until([&] { return window().running_workers() == 0; }));
    return task_cell(row, 3);
  }

  // A demo session without its status poller, so that no reload of the list but the
  // one after an upload comes between the steps of a test.
  void open_session() {
    save_login("demo", "demo");
    MainWindow& w = open_window();
    ASSERT_TRUE(wait_for_session());
    // A reload the poller started may start a new poller: end them until none is left.
    ASSERT_TRUE(wait_until([&] {
      w.end_status_poller();
      return w.running_workers() == 0;
    }));
  }

  // A demo session showing the files of its first directory without an access password.
  void open_first_directory() {
    ASSERT_NO_FATAL_FAILURE(open_session());
    MainWindow& w = window();
    std::string number;
    for (int r = 0; r < files().row_count() && number.empty(); ++r)
      if (files().cell(r, 4) == "-") number = files().cell(r, 3);
    ASSERT_FALSE(number.empty());
    w.start_worker([&w, number] { w.load_file_list(number); });
    ASSERT_TRUE(wait_until([&] { return status(1) == "文件获取完成"; }));
    ASSERT_EQ(objects_->state.current_directory(), number);
  }

  int file_row(const std::string& utf8_name) const {
    for (int r = 0; r < files().row_count(); ++r)
      if (utf8(files().cell(r, 0)) == utf8_name) return r;
    return -1;
  }

  // A file list of our own, as a listing leaves it: the go-up row, then one row per
  // entry, with download address line n for row n.
  void show_rows(const std::vector<ListRow>& rows, const std::vector<std::string>& addresses) {
    std::vector<ListRow> all{{{gbk("返回上一级"), "-", "-", "-", "-"}, ICON_GO_UP}};
    all.insert(all.end(), rows.begin(), rows.end());
    files().set_rows(all);
    std::string lines;
    for (const std::string& a : addresses) lines += a + "\r\n";
    objects_->state.set_download_addresses(lines);
  }

  TempDir home_;
  ScopedEnv home_env_{"HOME", home_.str()};
  TempDir local_;  // files to upload
  std::vector<std::string> opened_;
};

TEST_F(TransferTest, UploadShowsProgressRefreshesTheListingAndDownloadsTheSameBytes) {
  ASSERT_NO_FATAL_FAILURE(open_first_directory());
  MainWindow& w = window();
  const std::string bytes = random_bytes(300 * 1024 + 7, 13);
  write_file(local_.path() / "report.doc", bytes);
  objects_->state.set_edit_name("");

  ModalScript script;
  script.then(choose_file((local_.path() / "report.doc").string()));
  w.on_upload_clicked();
  EXPECT_TRUE(script.done());
  ASSERT_TRUE(wait_for_rows(1));
  EXPECT_EQ(task_cell(0, 0), "report.doc");
  EXPECT_EQ(tasks().icon(0), ICON_DOCUMENT);
  EXPECT_EQ(wait_for_task(0), "文件上传完成");
  EXPECT_EQ(task_cell(0, 1), "已上传：100%");
  EXPECT_NE(task_cell(0, 2).find(" KB/s"), std::string::npos) << task_cell(0, 2);
  // The refresh that follows the upload shows the new file and says so.
  ASSERT_TRUE(wait_until([&] { return file_row("report.doc") > 0 && status(1) == "文件获取完成"; }));
  const int row = file_row("report.doc");
  EXPECT_NE(files().cell(row, 1).find("KB"), std::string::npos);

  // Cancelling the dialog after that upload starts nothing.
  script.then(choose_file(""));
  w.on_upload_clicked();
  EXPECT_TRUE(script.done());
  EXPECT_EQ(tasks().row_count(), 1);
  EXPECT_EQ(w.running_workers(), 0);

  // The same file back: into the download directory, made for it.
  ASSERT_FALSE(fs::exists(downloads()));
  w.超级列表框->select_row(row);
  w.on_download_clicked();
  EXPECT_EQ(status(1), "文件：report.doc    开始下载...");
  ASSERT_TRUE(wait_for_rows(2));
  EXPECT_EQ(wait_for_task(1), "文件下载完成");
  EXPECT_EQ(task_cell(1, 0), "report.doc");
  EXPECT_EQ(task_cell(1, 1), "已下载：100%");
  EXPECT_NE(task_cell(1, 2).find(" KB/s"), std::string::npos) << task_cell(1, 2);
  EXPECT_EQ(read_file(downloads() / "report.doc"), bytes);
  EXPECT_TRUE(script.unexpected().empty());
}

TEST_F(TransferTest, UploadLimitIsFifteenMegabytesExactly) {
  ASSERT_NO_FATAL_FAILURE(open_first_directory());
  MainWindow& w = window();
  struct Case {
    const char* name;
    std::uintmax_t size;
    bool accepted;
  } cases[] = {{"at.bin", 15728640, true}, {"over.bin", 15728641, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = local_.path() / c.name;
    write_file(path, "");
    fs::resize_file(path, c.size);  // sparse
    const int rows_before = tasks().row_count();
    ModalScript script;
    script.then(choose_file(path.string()));
    w.on_upload_clicked();
    EXPECT_TRUE(script.done());
    if (!c.accepted) {
      EXPECT_EQ(status(1), "上传文件过大，限制15MB内");
      EXPECT_EQ(tasks().row_count(), rows_before);
      EXPECT_EQ(w.running_workers(), 0);
      continue;
    }
    EXPECT_EQ(status(1), std::string("开始上传:\"") + c.name + "\"文件");
    ASSERT_TRUE(wait_for_rows(rows_before + 1));
    EXPECT_EQ(wait_for_task(rows_before), "文件上传完成");
  }
}

// (Which sub-directory an upload goes to is the upload command's: see commands_test.)
TEST_F(TransferTest, RefusedUploadKeepsTheStatus) {
  ASSERT_NO_FATAL_FAILURE(open_first_directory());
  MainWindow& w = window();
  write_file(local_.path() / "a.txt", "hello");
  objects_->state.set_directory_upload_code("0000000000000000");  // no directory has it
  ModalScript script;
  script.then(choose_file((local_.path() / "a.txt").string()));
  w.on_upload_clicked();
  ASSERT_TRUE(wait_for_rows(1));
  EXPECT_EQ(wait_for_task(0), "文件上传失败");
  EXPECT_EQ(status(1), "开始上传");
}

TEST_F(TransferTest, UploadAtTheTopLevelAsksForADirectoryWithoutADialog) {
  ASSERT_NO_FATAL_FAILURE(open_session());
  MainWindow& w = window();
  ModalScript script;  // no handler: any dialog would be recorded
  w.on_upload_clicked();
  EXPECT_EQ(status(1), "请选择要上传到的目录");
  EXPECT_EQ(w.running_workers(), 0);  // no task started
  EXPECT_EQ(tasks().row_count(), 0);
  QTest::qWait(50);  // a dialog would have opened by now
  EXPECT_TRUE(script.unexpected().empty());
}

TEST_F(TransferTest, DownloadNeedsAFileRow) {
  MainWindow& w = open_window();
  show_rows({{{gbk("资料"), "-", "-", "12", "-"}, ICON_DIRECTORY},
             {{"x.rar", "3KB", "2026-1-1", "7", "-"}, ICON_ARCHIVE}},
            {"-", "http://127.0.0.1:9/x.rar"});
  struct Case {
    const char* name;
    int row;
    const char* status;  // how status part 1 starts
  } cases[] = {{"no selection", -1, "请选择文件在下载"},
               {"go-up row", 0, "请选择文件在下载"},
               // A directory downloads as a folder; without a session its listing is refused.
               {"directory row", 1, "文件下载失败"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    w.超级列表框->clearSelection();
    if (c.row >= 0) w.超级列表框->select_row(c.row);
    w.状态条->set_part(STATUS_MESSAGE_PART, "");
    w.on_download_clicked();
    EXPECT_EQ(status(1).rfind(c.status, 0), 0u) << status(1);
    EXPECT_EQ(w.running_workers(), 0);  // no task started
    EXPECT_EQ(tasks().row_count(), 0);
  }
}

TEST_F(TransferTest, SecondDownloadWhileTheFirstRunsIsRefused) {
  MainWindow& w = open_window();
  // The first download is held after its headers until the test lets it go on.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> answered{0};
  RawServer server(
      [released, &answered](RawConnection& c) {
        c.write("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n01234");
        if (answered++ == 0) released.wait();
        c.write("56789");
      },
      0);
  show_rows({{{"x.rar", "1KB", "2026-1-1", "7", "-"}, ICON_ARCHIVE}}, {server.base_url() + "/x.rar"});
  w.超级列表框->select_row(1);
  w.on_download_clicked();
  ASSERT_TRUE(wait_for_rows(1));
  ASSERT_TRUE(wait_until([&] { return answered.load() == 1; }));

  // The same file again while its download runs: refused, nothing new starts.
  ModalScript script;
  script.then(expect_message("该文件正在下载...，"));
  w.on_download_clicked();
  EXPECT_TRUE(script.done());
  EXPECT_EQ(tasks().row_count(), 1);
  EXPECT_EQ(server.request_count(), 1u);

  // Once that task has finished the file may be downloaded again.
  release.set_value();
  EXPECT_EQ(wait_for_task(0), "文件下载完成");
  w.on_download_clicked();
  ASSERT_TRUE(wait_for_rows(2));
  EXPECT_EQ(wait_for_task(1), "文件下载完成");
  EXPECT_EQ(read_file(downloads() / "x.rar"), "0123456789");
  EXPECT_TRUE(script.unexpected().empty());
}

TEST_F(TransferTest, FailedDownloadSaysSoAndLeavesNoFile) {
  MainWindow& w = open_window();
  RawServer not_found([](const RawRequest&) {
    return RawServer::response("<html>no such file</html>", "", "404 Not Found");
  });
  RawServer cut_short(
      [](RawConnection& c) {
        c.write("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n");
        c.write(std::string(3000, 'x'));
      },
      0);
  RawServer no_length([](const RawRequest&) {
    return std::string("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nbody without length");
  });
  RawServer closed([](const RawRequest&) { return std::string(); });
  const std::string refused = closed.base_url();
  closed.stop();
  struct Case {
    const char* name;
    std::string address;
  } cases[] = {{"404 with a body", not_found.base_url() + "/gone.rar"},
               {"body cut short", cut_short.base_url() + "/gone.rar"},
               {"no Content-Length", no_length.base_url() + "/gone.rar"},
               {"connection refused", refused + "/gone.rar"},
               {"no address", ""}};
  int row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    show_rows({{{"gone.rar", "1KB", "2026-1-1", "7", "-"}, ICON_ARCHIVE}}, {c.address});
    w.超级列表框->select_row(1);
    w.on_download_clicked();
    ASSERT_TRUE(wait_for_rows(row + 1));
    EXPECT_EQ(wait_for_task(row), "文件下载失败");
    EXPECT_NE(task_cell(row, 1), "已下载：100%");
    ++row;
    EXPECT_FALSE(fs::exists(downloads() / "gone.rar"));
    ASSERT_TRUE(fs::is_directory(downloads()));
    // At most the visible part file of the download, kept for a later try.
    for (const auto& entry : fs::directory_iterator(downloads())) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name == "gone.rar.corvane-part" || name == "gone.rar.corvane-part.meta") << name;
    }
  }
}

TEST_F(TransferTest, StartContinuesDownloadsAnEarlierRunLeftAndSweepsWhatCannotBeContinued) {
  // A server that gives the whole file whatever range is asked for: the download starts
  // over and still ends with the right bytes.
  RawServer server([](const RawRequest&) {
    return RawServer::response("the whole file", "ETag: \"v1\"\r\n");
  });
  fs::create_directories(downloads());
  write_file(downloads() / "left.bin.corvane-part", "the wh");
  write_file(downloads() / "left.bin.corvane-part.meta",
             "corvane-part 1\naddress: " + server.base_url() + "/left.bin\netag: \"v1\"\nlast-modified: \ntotal: 14\n");
  write_file(downloads() / "orphan.bin.corvane-part", "no record of where it came from");
  write_file(downloads() / ".corvane-0123456789abcdef.part", "an old hidden temporary file");

  open_window();
  ASSERT_TRUE(wait_for_rows(1));
  EXPECT_EQ(task_cell(0, 0), "left.bin");
  EXPECT_EQ(wait_for_task(0), "文件下载完成");
  EXPECT_EQ(read_file(downloads() / "left.bin"), "the whole file");
  EXPECT_EQ(server.requests().at(0).header("If-Range"), "\"v1\"");
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(downloads())) left.push_back(entry.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"left.bin"});
}

TEST_F(TransferTest, TaskListActivationOpensTheDownloadDirectory) {
  MainWindow& w = open_window();
  ASSERT_FALSE(fs::exists(downloads()));
  w.on_task_list_activated(QModelIndex());
  ASSERT_EQ(opened_.size(), 1u);
  EXPECT_EQ(opened_[0], download_directory());
  EXPECT_EQ(platform::native_path(opened_[0]), fs::path(home_.str()) / "云存储_Downloads");
  EXPECT_TRUE(fs::is_directory(downloads()));
}

TEST(TransferTextTest, SpeedTexts) {
  EXPECT_EQ(speed_text(512.0), "512.0 KB/s");
  EXPECT_EQ(speed_text(0.04), "0.0 KB/s");
  EXPECT_EQ(speed_text(1234.56), "1234.6 KB/s");
}

TEST(TaskTextTest, SizesAndTimesLeft) {
  struct Case {
    const char* name;
    std::int64_t value;
    const char* size;
    const char* eta;
  } cases[] = {{"unknown", -1, "", ""},          {"zero", 0, "0 B", "0:00"},
               {"seconds", 7, "7 B", "0:07"},    {"a kilobyte", 1024, "1.0 KB", "17:04"},
               {"an hour", 3723, "3.6 KB", "1:02:03"},
               {"megabytes", 5 * 1024 * 1024 + 512 * 1024, "5.5 MB", "1601:59:28"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(size_text(c.value), c.size);
    EXPECT_EQ(eta_text(c.value), c.eta);
  }
}

TEST(ProgressDelegateTest, PaintsABarFromTheProgressRoleAndKeepsTheText) {
  TaskListView view;
  ASSERT_NE(qobject_cast<ProgressDelegate*>(view.itemDelegateForColumn(TASK_PROGRESS_COLUMN)), nullptr);
  struct Row {
    const char* name;
    std::int64_t done, total;
    core::TaskState state;
    const char* text;
  } rows[] = {{"empty", 0, 1000, core::TaskState::running, "已下载：0%"},
              {"half", 500, 1000, core::TaskState::running, "已下载：50%"},
              {"full", 1000, 1000, core::TaskState::done, "已下载：100%"},
              {"unknown size", 0, -1, core::TaskState::queued, ""}};
  int id = 1;
  for (const Row& r : rows) {
    core::TaskInfo t;
    t.id = id++;
    t.name = "x.rar";
    t.done = r.done;
    t.total = r.total;
    t.state = r.state;
    view.list().update(t);
  }
  view.resize(900, 200);

  auto paint = [&](int row) {
    QImage image(150, 20, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QStyleOptionViewItem option;
    option.initFrom(&view);
    option.rect = image.rect();
    option.state |= QStyle::State_Enabled;
    view.itemDelegateForColumn(TASK_PROGRESS_COLUMN)->paint(&painter, option, view.list().index(row, TASK_PROGRESS_COLUMN));
    painter.end();
    return image;
  };
  const QImage empty_bar = paint(0), half = paint(1), full = paint(2);
  paint(3);
  EXPECT_NE(empty_bar, full);  // the bar's length follows the fraction
  EXPECT_NE(half, full);
  for (int r = 0; r < 4; ++r) {
    SCOPED_TRACE(rows[r].name);
    EXPECT_EQ(utf8(view.list().cell(r, TASK_PROGRESS_COLUMN)), rows[r].text);
  }
  EXPECT_DOUBLE_EQ(view.list().index(1, TASK_PROGRESS_COLUMN).data(PROGRESS_ROLE).toDouble(), 0.5);
  EXPECT_FALSE(view.list().index(3, TASK_PROGRESS_COLUMN).data(PROGRESS_ROLE).isValid());
  // The bar comes from the role, not from the text: one text, two fractions, two bars.
  QStandardItemModel model(2, 1);
  for (int r = 0; r < 2; ++r) {
    model.setData(model.index(r, 0), qt("已下载：10%"));
    model.setData(model.index(r, 0), r == 0 ? 0.1 : 0.9, PROGRESS_ROLE);
  }
  auto paint_other = [&](int row) {
    QImage image(150, 20, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QStyleOptionViewItem option;
    option.initFrom(&view);
    option.rect = image.rect();
    option.state |= QStyle::State_Enabled;
    view.itemDelegateForColumn(TASK_PROGRESS_COLUMN)->paint(&painter, option, model.index(row, 0));
    painter.end();
    return image;
  };
  EXPECT_NE(paint_other(0), paint_other(1));
  EXPECT_FALSE(view.grab().isNull());  // the whole view paints through it as well
}

}  // namespace
}  // namespace corvane::test
