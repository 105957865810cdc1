// The tray through the real main window: the tooltip while a download runs, the notice
// when it ends or fails, a space change announced without the update log coming up,
// and its menu. The offscreen platform has no system tray, so the icon itself is
// absent and the tray's texts and signals are what is checked.
#include <QAction>
#include <QSignalSpy>
#include <QToolButton>
#include <atomic>

#include "tests/support/raw_server.h"
#include "tests/ui/ui_fixture.h"
#include "ui/dialogs/update_log_window.h"
#include "ui/tray.h"

namespace corvane::test {
namespace {

core::TaskInfo task(core::TaskState state, std::int64_t done, std::int64_t total) {
  core::TaskInfo t;
  t.state = state;
  t.done = done;
  t.total = total;
  return t;
}

TEST(TrayStatusTest, SumsUpWhatRunsAndWhatIsUnread) {
  using S = core::TaskState;
  struct Case {
    const char* name;
    std::vector<core::TaskInfo> tasks;
    int unread;
    const char* text;
  } cases[] = {
      {"nothing", {}, 0, ""},
      {"ended and paused tasks are not news",
       {task(S::done, 10, 10), task(S::failed, 1, 10), task(S::cancelled, 0, 10), task(S::paused, 5, 10)}, 0, ""},
      {"running and waiting with their share done",
       {task(S::running, 50, 100), task(S::queued, 0, 100), task(S::done, 7, 7)}, 0,
       "正在传输 1 个，等待 1 个，已完成 25%"},
      {"a size not known yet gives no share", {task(S::running, 50, 100), task(S::running, 3, -1)}, 0,
       "正在传输 2 个，等待 0 个"},
      {"unread notices", {}, 3, "3 条未读的空间更新提示"},
      {"both", {task(S::queued, 0, 10)}, 1, "正在传输 0 个，等待 1 个，已完成 0%\n1 条未读的空间更新提示"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tray_status_text(c.tasks, c.unread), qt(c.text));
  }
}

class TrayTest : public GuiTest {
 protected:
  Tray& tray() { return *window().tray(); }
  std::string caption() const { return "Corvane个人云网盘客户端版"; }
};

TEST_F(TrayTest, ADownloadShowsInTheTooltipAndIsAnnouncedOnceWhenItEnds) {
  objects_->transfer_options.automatic_retries = 0;
  std::atomic<bool> released{false};
  RawServer server(
      [&](RawConnection& c) {
        if (c.request().target() == "/a.txt") {
          // Held until the test has seen the download running.
          while (!released.load())
            if (!c.pause(5)) return;
          c.write(RawServer::response("hello"));
          return;
        }
        c.write(RawServer::response("gone", "", "404 Not Found"));
      },
      0);
  open_window();
  ASSERT_NE(window().tray(), nullptr);
  QSignalSpy announced(&tray(), &Tray::announced);
  core::TransferEngine& engine = window().transfer_engine();

  const int id = engine.add_download({server.base_url() + "/a.txt", temp_.str(), "a.txt"});
  ASSERT_TRUE(wait_until([&] {
    auto t = engine.task(id);
    return t && t->state == core::TaskState::running;
  }));
  tray().refresh();
  EXPECT_EQ(tray().tooltip(), qt(caption() + "\n正在传输 1 个，等待 0 个"));
  EXPECT_EQ(announced.count(), 0);

  released = true;
  EXPECT_EQ(engine.wait(id).state, core::TaskState::done);
  tray().refresh();
  tray().refresh();
  EXPECT_EQ(tray().tooltip(), qt(caption()));
  ASSERT_EQ(announced.count(), 1);
  EXPECT_EQ(announced[0][0].toString(), qt("下载完成"));
  EXPECT_EQ(announced[0][1].toString(), qt("a.txt"));

  // A failed one is announced with its reason.
  const int failing = engine.add_download({server.base_url() + "/b.txt", temp_.str(), "b.txt"});
  EXPECT_EQ(engine.wait(failing).state, core::TaskState::failed);
  tray().refresh();
  ASSERT_EQ(announced.count(), 2);
  EXPECT_EQ(announced[1][0].toString(), qt("下载失败"));
  EXPECT_TRUE(announced[1][1].toString().startsWith(qt("b.txt ("))) << announced[1][1].toString().toStdString();
}

TEST_F(TrayTest, ASpaceChangeIsAnnouncedAndCountedWithoutTheLogComingUp) {
  MainWindow& w = open_window();
  QSignalSpy announced(&tray(), &Tray::announced);
  auto* log = qobject_cast<UpdateLogWindow*>(w.update_log_window());
  ASSERT_NE(log, nullptr);
  w.add_update_notice(gbk("14:9:5 新增目录"));
  ASSERT_TRUE(wait_until([&] { return log->line_count() == 1; }));
  EXPECT_FALSE(log->isVisible());
  ASSERT_EQ(announced.count(), 1);
  EXPECT_EQ(announced[0][0].toString(), qt("空间文件更新提示"));
  EXPECT_EQ(announced[0][1].toString(), qt("14:9:5 新增目录"));
  EXPECT_EQ(tray().tooltip(), qt(caption() + "\n1 条未读的空间更新提示"));
  // Further changes while that one is unread only raise the count: no stream of pop-ups
  // from a poll that reports every few seconds.
  w.add_update_notice(gbk("14:9:10 新增目录"));
  ASSERT_TRUE(wait_until([&] { return log->line_count() == 2; }));
  EXPECT_EQ(announced.count(), 1);
  EXPECT_EQ(tray().tooltip(), qt(caption() + "\n2 条未读的空间更新提示"));

  // Once the log is up, notices are read where they arrive: no announcement.
  w.update_log_button()->click();
  EXPECT_TRUE(log->isVisible());
  EXPECT_EQ(tray().tooltip(), qt(caption()));
  w.add_update_notice(gbk("14:9:16 编辑目录"));
  ASSERT_TRUE(wait_until([&] { return log->line_count() == 3; }));
  EXPECT_EQ(announced.count(), 1);
  EXPECT_EQ(log->unread_count(), 0);
  // Closed again, the next change is news again.
  log->hide();
  w.add_update_notice(gbk("14:9:20 删除目录"));
  ASSERT_TRUE(wait_until([&] { return log->line_count() == 4; }));
  EXPECT_EQ(announced.count(), 2);
}

TEST_F(TrayTest, ItsMenuHidesAndShowsTheWindowAndQuitAsksFirst) {
  MainWindow& w = open_window();
  EXPECT_EQ(tray().toggle_action()->text(), qt("显示/隐藏窗口"));
  EXPECT_EQ(tray().quit_action()->text(), qt("退出"));
  ASSERT_TRUE(w.isVisible());
  tray().toggle_action()->trigger();
  EXPECT_FALSE(w.isVisible());
  tray().toggle_action()->trigger();
  EXPECT_TRUE(w.isVisible());

  int closed = 0;
  QObject::connect(&w, &MainWindow::window_closed, [&] { ++closed; });
  for (bool yes : {false, true}) {
    SCOPED_TRACE(yes ? "Yes" : "No");
    ModalScript script;
    script.then(answer_question("是否确定要退出?", yes));
    tray().quit_action()->trigger();
    EXPECT_TRUE(script.done());
    EXPECT_TRUE(script.unexpected().empty());
    EXPECT_EQ(w.isVisible(), !yes);
    EXPECT_EQ(closed, yes ? 1 : 0);
  }
}

}  // namespace
}  // namespace corvane::test
