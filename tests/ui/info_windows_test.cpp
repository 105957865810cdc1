// The information windows against the local service: the online list, the download
// records, the deleted files with their restore, the update-notice window, and the
// registration window opened from the login dialog.
#include <httplib.h>

#include <QHeaderView>
#include <QStyle>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <thread>

#include "tests/localservice/service_fixture.h"
#include "tests/ui/ui_fixture.h"
#include "ui/click_label.h"
#include "ui/dialogs/captcha_window.h"
#include "ui/dialogs/deleted_files_window.h"
#include "ui/dialogs/download_records_window.h"
#include "ui/dialogs/login_window.h"
#include "ui/dialogs/online_list_window.h"
#include "ui/dialogs/register_window.h"
#include "ui/dialogs/update_log_window.h"
#include "ui/window_geometry.h"

namespace corvane::test {
namespace {

// Answers modal windows in the order they open, also when one opens from the handler of
// another (a message box from a button of a modal window, a captcha while the login
// dialog is open): each handler runs from a fresh zero timer, so the watch keeps
// running in the nested event loops, and a window already handled is never new again
// when it becomes the active modal window once more.
class NestedModalScript {
 public:
  // Polls every 5 ms for a newly active modal window for as long as the script lives; the timer is
  // a member, so polling stops when the script is destroyed.
  NestedModalScript() {
    QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
    timer_.start(5);
  }
  // Handlers are used strictly in the order they are queued, one for each new modal window;
  // returning *this lets several calls be chained.
  NestedModalScript& then(std::function<void(QWidget*)> handler) {
    handlers_.push_back(std::move(handler));
    return *this;
  }
  // A handler that has started but not returned keeps running_ above zero, so an outer handler
  // whose nested window is still open is not yet counted as done.
  bool done() const { return handlers_.empty() && running_ == 0; }
  // Holds the class names of modal windows that opened after every handler had been used up.
  const std::vector<std::string>& unexpected() const { return unexpected_; }

 private:
  // Returns at once after queueing any work, so timer_ is free to fire again while a handler sits
  // in a nested event loop.
  void poll() {
    QWidget* w = QApplication::activeModalWidget();
    if (!w || !w->isVisible()) return;
    // Comparing against QPointer entries means a destroyed window reads as null and never matches,
    // so a new window at a reused address is still treated as new.
    for (const QPointer<QWidget>& seen : seen_)
      if (seen == w) return;
    seen_.emplace_back(w);
    // With no handler left, the window is recorded and closed from a zero timer so that its modal
    // loop ends and the code that opened it can return.
    if (handlers_.empty()) {
      unexpected_.push_back(w->metaObject()->className());
      QTimer::singleShot(0, w, [w] { w->close(); });
      return;
    }
    // The handler is taken off the queue before it runs, so a window it opens in turn is matched
    // with the next handler.
    auto handler = std::move(handlers_.front());
    handlers_.pop_front();
    ++running_;
    // The guard skips the handler if the window is gone before the timer fires; running_ is
    // lowered either way, so done() can still become true.
    QPointer<QWidget> target(w);
    // timer_ is the context object, so the queued call is dropped if the script is destroyed
    // first.
    QTimer::singleShot(0, &timer_, [this, target, handler = std::move(handler)] {
      if (target) handler(target);
      --running_;
    });
  }

  QTimer timer_;
  std::vector<QPointer<QWidget>> seen_;
  std::deque<std::function<void(QWidget*)>> handlers_;
  std::vector<std::string> unexpected_;
  int running_ = 0;
};

// Returns null on a failed cast after recording a failure that names the actual class ("none" for
// null), so callers can simply return.
template <class T>
T* as(QWidget* w) {
  auto* t = qobject_cast<T*>(w);
  EXPECT_NE(t, nullptr) << (w ? w->metaObject()->className() : "none");
  return t;
}

// Reads the captcha off its picture and confirms it, as the person would.
std::function<void(QWidget*)> answer_captcha(const char* purpose_utf8, SessionState& state) {
  // state is captured by reference and must outlive the handler; its purpose is read when the
  // captcha opens, then the code read from the picture is typed and confirmed with 按钮1.
  return [purpose_utf8, &state](QWidget* w) {
    auto* captcha = as<CaptchaWindow>(w);
    if (!captcha) return;
    EXPECT_EQ(utf8(state.captcha_purpose()), purpose_utf8);
    const std::string code = read_captcha(captcha->image_bytes());
    EXPECT_EQ(code.size(), 4u);
    captcha->编辑框1->setText(qt(code));
    captcha->按钮1->click();
  };
}

// Clicks 按钮2; the tests that use this expect nothing further to open.
std::function<void(QWidget*)> cancel_captcha() {
  return [](QWidget* w) {
    if (auto* captcha = as<CaptchaWindow>(w)) captcha->按钮2->click();
  };
}

// Checks an OK message box (text in UTF-8, or only a part of it) and presses OK.
std::function<void(QWidget*)> expect_info_message(std::string text, bool whole = true) {
  // With whole false only a substring must match, which suits messages that carry extra text; the
  // title is checked in both cases before OK is pressed.
  return [text, whole](QWidget* w) {
    auto* box = as<QMessageBox>(w);
    if (!box) return;
    if (whole)
      EXPECT_EQ(box->text(), qt(text));
    else
      EXPECT_TRUE(box->text().contains(qt(text))) << box->text().toStdString();
    EXPECT_EQ(box->windowTitle(), qt("信息："));
    box->button(QMessageBox::Ok)->click();
  };
}

std::vector<std::string> column_titles(const ListView& view) {
  std::vector<std::string> titles;
  for (int c = 0; c < view.list().columnCount(); ++c) titles.push_back(utf8(view.list().column_title(c)));
  return titles;
}
// Reads the header's section sizes, the widths as laid out rather than any stored design value.
std::vector<int> column_widths(ListView& view) {
  std::vector<int> widths;
  for (int c = 0; c < view.list().columnCount(); ++c) widths.push_back(view.header()->sectionSize(c));
  return widths;
}
// Returns every cell of one row as UTF-8, so whole rows compare as vectors of strings.
std::vector<std::string> row_of(const ListView& view, int row) {
  std::vector<std::string> cells;
  for (int c = 0; c < view.list().columnCount(); ++c) cells.push_back(utf8(view.list().cell(row, c)));
  return cells;
}

TEST(InfoWindowFormTest, ListWindowsHaveTheirFormsAndFillFromTheLists) {
  // Lists of unequal length: the first one decides the rows, a short one gives "".
  const TextTable three = {{gbk("甲"), "b"}, {"x"}, {"1", "2"}};
  // Six lists with one entry each give a single row of six columns.
  const TextTable six = {{"t1"}, {"ip"}, {gbk("文件.txt")}, {"1.00KB"}, {"2.00KB/s"}, {gbk("0.50秒")}};
  // outer is the designed outer size, compared through client_size; list and close are the
  // expected geometries of 超级列表框1 and 按钮1.
  struct Case {
    const char* name;
    std::function<TableWindow*()> make;
    const char* caption;
    QSize outer;
    QRect list;
    std::vector<std::string> titles;
    std::vector<int> widths;
    const char* close_caption;
    QRect close;
    std::vector<std::vector<std::string>> rows;
  } cases[] = {
      {"OnlineListWindow", [&] { return new OnlineListWindow(three); }, " 空间在线列表", {370, 256},
       {2, 4, 360, 192}, {"编号", "IP 值", "进入时间", "在线时间"}, {40, 110, 130, 70}, "关闭",
       {126, 201, 112, 25}, {{"1", "甲", "x", "1"}, {"2", "b", "", "2"}}},
      {"DownloadRecordsWindow", [&] { return new DownloadRecordsWindow(six); },
       " 文件下载记录列表  最近50条记录", {640, 349}, {3, 4, 627, 276},
       {"下载时间", "下载人IP", "文件名", "下载量", "下载速度", "用时"}, {120, 110, 150, 80, 80, 70}, "关 闭",
       {261, 286, 100, 32}, {{"t1", "ip", "文件.txt", "1.00KB", "2.00KB/s", "0.50秒"}}},
      {"DeletedFilesWindow",
       [&] { return new DeletedFilesWindow(gbk("您空间内共有2个5天内删除的文件"), three, {}); },
       " 您空间内共有2个5天内删除的文件", {537, 369}, {2, 2, 526, 302}, {"文件名称", "文件大小", "删除时间"},
       {250, 100, 150}, "关闭", {323, 309, 128, 30}, {{"甲", "x", "1"}, {"b", "", "2"}}},
      {"OnlineListWindow without lists", [] { return new OnlineListWindow({}); }, " 空间在线列表",
       {370, 256}, {2, 4, 360, 192}, {"编号", "IP 值", "进入时间", "在线时间"}, {40, 110, 130, 70}, "关闭",
       {126, 201, 112, 25}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The window is shown so that its geometry and header sections are laid out before they are
    // read.
    std::unique_ptr<TableWindow> w(c.make());
    w->show();
    EXPECT_EQ(w->windowTitle(), qt(c.caption));
    EXPECT_EQ(w->size(), client_size(c.outer.width(), c.outer.height()));
    EXPECT_EQ(w->超级列表框1->objectName(), qt("超级列表框1"));
    EXPECT_EQ(w->超级列表框1->geometry(), c.list);
    EXPECT_EQ(column_titles(*w->超级列表框1), c.titles);
    EXPECT_EQ(column_widths(*w->超级列表框1), c.widths);
    EXPECT_EQ(w->按钮1->text(), qt(c.close_caption));
    EXPECT_EQ(w->按钮1->geometry(), c.close);
    // The row count is asserted first, so the rows below are never read past the end of the list.
    ASSERT_EQ(w->超级列表框1->list().row_count(), static_cast<int>(c.rows.size()));
    for (std::size_t r = 0; r < c.rows.size(); ++r) EXPECT_EQ(row_of(*w->超级列表框1, static_cast<int>(r)), c.rows[r]);
  }
}

// The cell's text is drawn whole: it and the item's margins fit the column.
void expect_cell_whole(ListView& view, int row, int column) {
  // The margin is the style's focus-frame margin plus one, taken on both sides; with a margin of 4
  // a 120-pixel text needs a column of at least 128.
  const QString text = to_qt(view.list().cell(row, column));
  const int margin = view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1;
  EXPECT_LE(QFontMetrics(view.font()).horizontalAdvance(text) + 2 * margin, view.header()->sectionSize(column))
      << "column " << column << ": " << text.toStdString();
}

// Each time column must hold its text whole at normal and at one-and-a-half font scale, while one
// other column keeps its designed width.
TEST(InfoWindowFormTest, TimeColumnsWidenToTheirTimes) {
  const std::string when = "2026-12-13 05:25:06";
  struct Case {
    const char* name;
    std::function<TableWindow*()> make;
    std::vector<int> time_columns;
    int fixed_column;  // keeps its designed width
    int fixed_width;
  } cases[] = {
      {"OnlineListWindow",
       [&] { return new OnlineListWindow({{"127.0.0.1"}, {when}, {gbk("1小时23分钟45秒")}}); }, {2, 3}, 1, 110},
      {"DownloadRecordsWindow",
       [&] {
         return new DownloadRecordsWindow(
             {{when}, {"127.0.0.1"}, {"a.txt"}, {"1.00KB"}, {"2.00KB/s"}, {gbk("12分钟34.56秒")}});
       },
       {0, 5}, 2, 150},
      {"DeletedFilesWindow",
       [&] { return new DeletedFilesWindow(gbk("您空间内共有1个5天内删除的文件"), {{"a.txt"}, {"1.00KB"}, {when}}, {}); },
       {2}, 1, 100},
  };
  for (double scale : {1.0, 1.5}) {
    // The scaled font lasts for the inner loop, and the windows are created inside it so that they
    // are built with that font.
    ScaledFont font(scale);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(scale));
      std::unique_ptr<TableWindow> w(c.make());
      w->show();
      ListView& view = *w->超级列表框1;
      ASSERT_EQ(view.list().row_count(), 1);
      for (int column : c.time_columns) expect_cell_whole(view, 0, column);
      EXPECT_EQ(view.header()->sectionSize(c.fixed_column), c.fixed_width);
    }
  }
}

// Only the exact notice empties the list and disables restore, even though the lists hold a row;
// adding one trailing blank is enough to fill the list.
TEST(InfoWindowFormTest, DeletedFilesWindowWithTheNothingDeletedNoticeOffersNoRestore) {
  const TextTable lists = {{"a"}, {"1"}, {"t"}};
  struct Case {
    const char* notice;
    int rows;
    bool restore_enabled;
  } cases[] = {
      {"您空间内没有查询到5天内删除的文件。", 0, false},
      // Not exactly that notice (one blank more): the list is filled.
      {"您空间内没有查询到5天内删除的文件。 ", 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.notice);
    DeletedFilesWindow w(gbk(c.notice), lists, {});
    // The caption is the notice with one leading blank.
    EXPECT_EQ(w.windowTitle(), qt(std::string(" ") + c.notice));
    EXPECT_EQ(w.超级列表框1->list().row_count(), c.rows);
    EXPECT_EQ(w.按钮2->text(), qt("恢复全部删除文件"));
    EXPECT_EQ(w.按钮2->geometry(), QRect(85, 309, 128, 30));
    EXPECT_EQ(w.按钮2->isEnabled(), c.restore_enabled);
  }
}

class InfoWindowsTest : public GuiTest {
 protected:
  // The poller is ended before the base teardown, so the window is only dropped after its session
  // has stopped.
  void TearDown() override {
    // The status poll runs for as long as the session; the window goes once it ended.
    if (window_) window_->end_status_poller();
    GuiTest::TearDown();
  }

  // It asserts inside a void helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop the
  // test when the session never comes up.
  void open_session() {
    save_login("demo", "demo");
    open_window();
    ASSERT_TRUE(wait_for_session());
  }

  httplib::Result raw_get(const std::string& host, const std::string& target,
                          const std::string& cookie = "") {
    httplib::Client c("127.0.0.1", service_->port());
    httplib::Headers headers{{"Host", host}};
    if (!cookie.empty()) headers.emplace("Cookie", cookie);
    return c.Get(target.c_str(), headers);
  }

  // All fields stay empty when the file is not found, which the tests check before they use it.
  struct FileAt {
    std::string directory, id, address;
  };
  // Finds a file of the demo space by name (GBK) in the directories open to everyone.
  FileAt find_file(const std::string& name) {
    // Keys without '_' and protected directories are skipped; the first open directory that lists
    // the name wins.
    ServiceClient& client = objects_->service_client;
    TextList keys, names;
    client.list_directories(keys, names);
    // A key is the directory number, "_" and whether it is protected (1) or not (0).
    for (const std::string& key : keys) {
      const std::size_t bar = key.find('_');
      if (bar == std::string::npos || key.substr(bar + 1) != "0") continue;
      const std::string directory = key.substr(0, bar);
      TextList ids, addresses, times, file_names, sizes, subdirectory_files;
      std::string code;
      client.list_files(directory, ids, addresses, times, file_names, sizes, subdirectory_files, code);
      const int k = index_of(file_names, name);
      if (k >= 0) return {directory, ids[static_cast<std::size_t>(k)], addresses[static_cast<std::size_t>(k)]};
    }
    return {};
  }
  // Lists the directory again, so a delete or restore shows up right away.
  bool file_listed(const FileAt& at, const std::string& name) {
    TextList ids, addresses, times, names, sizes, subdirectory_files;
    std::string code;
    objects_->service_client.list_files(at.directory, ids, addresses, times, names, sizes, subdirectory_files,
                                        code);
    return index_of(names, name) >= 0;
  }
};

// The cases run in one session; the first adds no visitor and the second adds one, so two rows are
// expected there.
TEST_F(InfoWindowsTest, OnlineListNumbersEveryVisitorFromOne) {
  ASSERT_NO_FATAL_FAILURE(open_session());
  MainWindow& w = window();
  struct Case {
    const char* name;
    int extra_visitors;  // sessions opened beside the test's own
  } cases[] = {{"only this session", 0}, {"a second visitor", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int i = 0; i < c.extra_visitors; ++i) {
      // A visitor is somebody who comes back with the session the service gave: a
      // browser's second page. A request without a cookie leaves no session behind.
      auto first = raw_get("demo." + service_->domain(), "/");
      ASSERT_TRUE(first);
      ASSERT_EQ(first->status, 200);
      const std::string cookie = first->get_header_value("Set-Cookie");
      ASSERT_FALSE(cookie.empty());
      auto again = raw_get("demo." + service_->domain(), "/", cookie.substr(0, cookie.find(';')));
      ASSERT_TRUE(again);
      ASSERT_EQ(again->status, 200);
    }
    const std::size_t expected = static_cast<std::size_t>(1 + c.extra_visitors);
    // Kept after the handler returns so the test can check that closing destroyed the window.
    QPointer<QWidget> shown;
    NestedModalScript script;
    script.then([&](QWidget* d) {
      auto* list = as<OnlineListWindow>(d);
      if (!list) return;
      shown = list;
      ListView& view = *list->超级列表框1;
      EXPECT_EQ(view.list().row_count(), static_cast<int>(expected));  // no ASSERT: the window must close
      for (int r = 0; r < view.list().row_count(); ++r) {
        EXPECT_EQ(view.list().cell(r, 0), std::to_string(r + 1));
        EXPECT_EQ(view.list().cell(r, 1), "127.0.0.1");
        EXPECT_FALSE(view.list().cell(r, 2).empty());
        EXPECT_FALSE(view.list().cell(r, 3).empty());
        // The service's times are shown whole.
        expect_cell_whole(view, r, 2);
        expect_cell_whole(view, r, 3);
      }
      list->按钮1->click();
    });
    ASSERT_TRUE(w.图形按钮_在线列表->isEnabled());
    w.图形按钮_在线列表->click();
    EXPECT_TRUE(script.done());
    EXPECT_TRUE(script.unexpected().empty());
    EXPECT_TRUE(shown.isNull()) << "closing destroys the window";
    // The online lists stay in the session state after the window goes; the length of the first
    // one is the number of visitors.
    const TextTable lists = objects_->state.online_lists();
    ASSERT_EQ(lists.size(), 3u);
    EXPECT_EQ(lists[0].size(), expected);
  }
}

TEST_F(InfoWindowsTest, DownloadRecordsShowADownloadJustMade) {
  ASSERT_NO_FATAL_FAILURE(open_session());
  MainWindow& w = window();
  const FileAt notes = find_file("notes.txt");
  ASSERT_FALSE(notes.address.empty());
  // The download itself, as a browser would fetch the address.
  const std::string rest = notes.address.substr(std::string("http://").size());
  const std::size_t slash = rest.find('/');
  auto res = raw_get(rest.substr(0, slash), rest.substr(slash));
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200);
  ASSERT_EQ(res->body, "Plain ASCII notes.\r\n");

  NestedModalScript script;
  script.then([&](QWidget* d) {
    auto* records = as<DownloadRecordsWindow>(d);
    if (!records) return;
    ListView& view = *records->超级列表框1;
    ASSERT_EQ(view.list().row_count(), 1);
    const std::vector<std::string> row = row_of(view, 0);
    EXPECT_FALSE(row[0].empty());
    EXPECT_EQ(row[1], "127.0.0.1");
    EXPECT_EQ(row[2], "notes.txt");
    // 20 / 1024 is about 0.0195, shown with two decimals as 0.02.
    EXPECT_EQ(row[3], "0.02KB");  // 20 bytes
    EXPECT_NE(row[4].find("KB/s"), std::string::npos);
    EXPECT_FALSE(row[5].empty());
    records->按钮1->click();
  });
  ASSERT_TRUE(w.图形按钮_下载记录->isEnabled());
  w.图形按钮_下载记录->click();
  EXPECT_TRUE(script.done());
  EXPECT_TRUE(script.unexpected().empty());
  // The state keeps the six lists the window was built from.
  EXPECT_EQ(objects_->state.download_lists().size(), 6u);
}

TEST_F(InfoWindowsTest, DeletedFilesNeedTheBackEndLoginAndShowItsNotice) {
  ASSERT_NO_FATAL_FAILURE(open_session());
  MainWindow& w = window();

  // Captcha cancelled: no back-end login, no window.
  {
    NestedModalScript script;
    script.then(cancel_captcha());
    w.图形按钮_恢复删除文件->click();
    EXPECT_TRUE(script.done());
    // gtest only streams the message when the check fails, and then the vector is non-empty, so
    // front() is safe to call here.
    EXPECT_TRUE(script.unexpected().empty()) << script.unexpected().front();
    // Cancelling the captcha sends no request, so no notice is stored.
    EXPECT_EQ(objects_->state.deleted_notice(), "");
  }
  // Answered, nothing deleted yet: the notice in the caption, no rows, no restore.
  {
    NestedModalScript script;
    script.then(answer_captcha("后台登陆", objects_->state));
    script.then([&](QWidget* d) {
      auto* deleted = as<DeletedFilesWindow>(d);
      if (!deleted) return;
      EXPECT_EQ(deleted->windowTitle(), qt(" 您空间内没有查询到5天内删除的文件。"));
      EXPECT_EQ(deleted->超级列表框1->list().row_count(), 0);
      EXPECT_FALSE(deleted->按钮2->isEnabled());
      deleted->按钮1->click();
    });
    w.图形按钮_恢复删除文件->click();
    EXPECT_TRUE(script.done());
    EXPECT_TRUE(script.unexpected().empty());
    // The stored notice is GBK while the caption is checked as converted text.
    EXPECT_EQ(objects_->state.deleted_notice(), gbk("您空间内没有查询到5天内删除的文件。"));
  }
}

TEST_F(InfoWindowsTest, RestoreBringsADeletedFileBack) {
  ASSERT_NO_FATAL_FAILURE(open_session());
  MainWindow& w = window();
  const FileAt notes = find_file("notes.txt");
  ASSERT_FALSE(notes.id.empty());
  // The file is deleted through the client and confirmed gone before the window opens, so the
  // window has exactly one row to show.
  ASSERT_TRUE(objects_->service_client.delete_file("w_" + notes.id, notes.directory));  // a file's delete id
  ASSERT_FALSE(file_listed(notes, "notes.txt"));

  NestedModalScript script;
  script.then(answer_captcha("后台登陆", objects_->state));
  script.then([&](QWidget* d) {
    auto* deleted = as<DeletedFilesWindow>(d);
    if (!deleted) return;
    EXPECT_EQ(deleted->windowTitle(), qt(" 您空间内共有1个5天内删除的文件"));
    ListView& view = *deleted->超级列表框1;
    ASSERT_EQ(view.list().row_count(), 1);
    const std::vector<std::string> row = row_of(view, 0);
    EXPECT_EQ(row[0], "notes.txt");
    EXPECT_FALSE(row[1].empty());
    EXPECT_FALSE(row[2].empty());
    ASSERT_TRUE(deleted->按钮2->isEnabled());
    // The message box opens in a nested loop inside this handler; the next queued handler answers
    // it before the click returns.
    deleted->按钮2->click();  // the message box below opens from here
    // The window stays open with its list as it was.
    EXPECT_TRUE(deleted->isVisible());
    EXPECT_EQ(view.list().row_count(), 1);
    deleted->按钮1->click();
  });
  // Only part of the text is matched, since the rest of the message is not checked.
  script.then(expect_info_message("已成功恢复1个文件", false));
  w.图形按钮_恢复删除文件->click();
  EXPECT_TRUE(script.done());
  EXPECT_TRUE(script.unexpected().empty());
  EXPECT_TRUE(file_listed(notes, "notes.txt"));
}

class UpdateLogTest : public GuiTest {
 protected:
  // Returns null if the main window's log is not an UpdateLogWindow; the first test asserts
  // against that.
  UpdateLogWindow* log() { return qobject_cast<UpdateLogWindow*>(window().update_log_window()); }
  std::vector<std::string> lines() {
    std::vector<std::string> out;
    for (int i = 0; i < log()->line_count(); ++i) out.push_back(utf8(log()->line(i)));
    return out;
  }
  // Adds a notice from a worker thread, as the status poll does, and waits for it.
  bool add_from_worker(const std::string& utf8_notice) {
    const int before = log()->line_count();
    std::thread worker([&] { window().add_update_notice(gbk(utf8_notice)); });
    worker.join();
    return wait_until([&] { return log()->line_count() == before + 1; });
  }
};

TEST_F(UpdateLogTest, NoticesWaitBehindTheirButtonClearingAndClosingKeepItWorking) {
  MainWindow& w = open_window();
  ASSERT_NE(log(), nullptr);
  UpdateLogWindow& u = *log();
  EXPECT_EQ(u.windowTitle(), qt("空间文件更新提示"));
  EXPECT_EQ(u.size(), client_size(322, 209));
  // The log has no parent, so it is a top-level window of its own rather than part of the main
  // window.
  EXPECT_EQ(u.parent(), nullptr);
  EXPECT_EQ(u.列表框_更新日志->geometry(), QRect(-1, 0, 318, 144));
  EXPECT_EQ(u.按钮2->text(), qt("清空记录"));
  EXPECT_EQ(u.按钮2->geometry(), QRect(157, 147, 72, 31));
  EXPECT_EQ(u.按钮1->text(), qt("关 闭"));
  EXPECT_EQ(u.按钮1->geometry(), QRect(237, 147, 72, 31));
  EXPECT_FALSE(u.isVisible());
  QToolButton* button = w.findChild<QToolButton*>(QStringLiteral("update_log_button"));
  ASSERT_NE(button, nullptr);
  ASSERT_EQ(button, w.update_log_button());
  EXPECT_TRUE(button->isVisible());
  EXPECT_EQ(button->text(), qt("更新"));

  // Notices do not come up over the work: the button counts them.
  ASSERT_TRUE(add_from_worker("14:9:5 新增目录"));
  EXPECT_FALSE(u.isVisible());
  EXPECT_EQ(u.unread_count(), 1);
  EXPECT_EQ(button->text(), qt("更新 1"));
  ASSERT_TRUE(add_from_worker("14:9:6 编辑目录"));
  EXPECT_FALSE(u.isVisible());
  EXPECT_EQ(button->text(), qt("更新 2"));
  // Showing the log marks every line as read and returns the button to its plain text.
  button->click();
  EXPECT_TRUE(u.isVisible());
  EXPECT_EQ(u.unread_count(), 0);
  EXPECT_EQ(button->text(), qt("更新"));
  EXPECT_EQ(lines(), (std::vector<std::string>{"14:9:5 新增目录", "14:9:6 编辑目录"}));

  // While it is up, what arrives is read at once.
  ASSERT_TRUE(add_from_worker("14:9:7 新增目录"));
  EXPECT_EQ(u.unread_count(), 0);
  EXPECT_EQ(button->text(), qt("更新"));

  // 按钮2 empties the list but keeps the window open.
  u.按钮2->click();
  EXPECT_EQ(u.line_count(), 0);
  EXPECT_TRUE(u.isVisible());
  ASSERT_TRUE(add_from_worker("14:9:10 删除文件,位于:文档"));
  EXPECT_EQ(lines(), (std::vector<std::string>{"14:9:10 删除文件,位于:文档"}));

  // 按钮1 only hides the log; the same object keeps collecting, and unread counting starts again
  // from one.
  u.按钮1->click();
  EXPECT_FALSE(u.isVisible());
  ASSERT_EQ(window().update_log_window(), &u) << "closing only hides it";
  ASSERT_TRUE(add_from_worker("14:9:15 编辑目录"));
  EXPECT_FALSE(u.isVisible());
  EXPECT_EQ(button->text(), qt("更新 1"));
  button->click();
  EXPECT_TRUE(u.isVisible());
  EXPECT_EQ(lines(), (std::vector<std::string>{"14:9:10 删除文件,位于:文档", "14:9:15 编辑目录"}));

  // Many lines: the newest one is scrolled into view.
  for (int i = 0; i < 30; ++i) w.add_update_notice(gbk("9:5:" + std::to_string(i) + " 新增目录"));
  ASSERT_EQ(u.line_count(), 32);
  QListWidget& box = *u.列表框_更新日志;
  // The newest item lies inside the viewport and the oldest one outside it, so the list scrolled
  // to its end.
  EXPECT_TRUE(box.viewport()->rect().intersects(box.visualItemRect(box.item(31))));
  EXPECT_FALSE(box.viewport()->rect().intersects(box.visualItemRect(box.item(0))));
}

TEST_F(UpdateLogTest, LogoutMakesAnEmptyOneAndTheMainWindowTakesItAlong) {
  MainWindow& w = open_window();
  QPointer<QWidget> first = w.update_log_window();
  ASSERT_TRUE(add_from_worker("1:2:3 新增目录"));
  EXPECT_EQ(w.update_log_button()->text(), qt("更新 1"));
  // Logout destroys the old log together with its unread count and puts an empty, hidden one in
  // its place.
  w.logout();
  EXPECT_TRUE(first.isNull());
  EXPECT_EQ(w.update_log_button()->text(), qt("更新")) << "the unread notices went with the log";
  ASSERT_NE(log(), nullptr);
  EXPECT_EQ(log()->line_count(), 0);
  EXPECT_FALSE(log()->isVisible());
  QPointer<QWidget> second = w.update_log_window();
  // Workers are left to finish before the main window is destroyed; the second log must go with
  // it.
  ASSERT_TRUE(wait_until([&] { return w.running_workers() == 0; }));
  window_.reset();
  EXPECT_TRUE(second.isNull());
}

TEST_F(InfoWindowsTest, RegistrationFromTheLoginDialogFillsItsFields) {
  MainWindow& w = open_window();
  struct Attempt {
    const char* name;
    const char* account;
    const char* password;
    const char* email;
    bool cancel;          // the captcha is cancelled
    const char* message;  // "" when none is shown
  } attempts[] = {
      {"captcha cancelled", "newspace", "pw1234", "me@example.com", true, ""},
      {"name taken", "demo", "pw1234", "me@example.com", false, "该空间账号已被注册，请换一个"},
      {"registered", "newspace", "pw1234", "me@example.com", false,
       "恭喜你 Corvane盘空间注册成功！ 空间账号：newspace  空间密码：pw1234"},
  };

  // The login dialog is modal and the registration form is a non-modal child of it, so every
  // attempt runs inside this first handler, and the captchas and message boxes open as nested
  // modals.
  NestedModalScript script;
  script.then([&](QWidget* d) {
    auto* login = as<LoginWindow>(d);
    if (!login) return;
    login->编辑框1->setText(qt("before"));
    login->编辑框2->setText(qt("secret"));
    for (const Attempt& a : attempts) {
      SCOPED_TRACE(a.name);
      // A press on 标签3 opens a new form; the visible one is taken, since forms from earlier
      // attempts may still exist while they are being destroyed.
      QTest::mousePress(login->标签3, Qt::LeftButton);
      RegisterWindow* form = nullptr;
      for (RegisterWindow* r : login->findChildren<RegisterWindow*>())
        if (r->isVisible()) form = r;
      ASSERT_NE(form, nullptr);
      QPointer<RegisterWindow> guard(form);
      EXPECT_TRUE(form->isWindow());
      EXPECT_FALSE(form->isModal());
      EXPECT_EQ(form->windowTitle(), qt(" 注册"));
      EXPECT_EQ(form->size(), client_size(279, 190));
      EXPECT_EQ(form->编辑框2->echoMode(), QLineEdit::Normal);
      EXPECT_EQ(form->按钮1->text(), qt("注 册"));
      EXPECT_EQ(form->按钮2->text(), qt("取 消"));
      form->编辑框1->setText(qt(a.account));
      form->编辑框2->setText(qt(a.password));
      form->编辑框3->setText(qt(a.email));
      form->按钮1->click();  // the captcha and the message box open from here
      if (a.cancel) {
        ASSERT_FALSE(guard.isNull());
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(form->编辑框1->text(), qt(a.account));
        EXPECT_EQ(form->编辑框2->text(), qt(a.password));
        EXPECT_EQ(form->编辑框3->text(), qt(a.email));
        EXPECT_EQ(login->编辑框1->text(), qt("before"));
        EXPECT_EQ(login->编辑框2->text(), qt("secret"));
        form->按钮2->click();  // "取 消" closes and destroys it
      } else {
        // When a message was shown, even for a taken name, the login dialog's fields take the
        // account and password entered in the form.
        EXPECT_EQ(login->编辑框1->text(), qt(a.account));
        EXPECT_EQ(login->编辑框2->text(), qt(a.password));
      }
      // In every path, cancelled or not, the form ends up destroyed.
      EXPECT_TRUE(wait_until([&] { return guard.isNull(); }));
    }
    // Closing the login dialog ends its modal loop, so the click below returns.
    login->close();
  });
  // The handlers are queued in the order the windows will open: one cancelled captcha, then a
  // captcha and a message for each of the other attempts.
  for (const Attempt& a : attempts) {
    if (a.cancel) {
      script.then(cancel_captcha());
      continue;
    }
    script.then(answer_captcha("注册", objects_->state));
    script.then(expect_info_message(a.message));
  }
  w.图形按钮_登录->click();
  EXPECT_TRUE(script.done());
  EXPECT_TRUE(script.unexpected().empty());

  // The new space is there: its owner logs in.
  SessionState state;
  ReadingPrompter prompter;
  ServiceClient fresh(state, prompter);
  // The login reply is compared as GBK.
  EXPECT_EQ(fresh.login("newspace", std::string("pw1234")), gbk("登录成功"));
}

}  // namespace
}  // namespace corvane::test
