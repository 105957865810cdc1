// The window when the service cannot be reached: the offline indicator comes and goes
// with the service, a start without the service keeps the saved login and logs in once
// the service is back, and a command waiting for a service that says nothing leaves the
// window usable and can be abandoned with Esc.
#include <QCursor>
#include <QGuiApplication>
#include <QTabBar>
#include <QTabWidget>
#include <atomic>
#include <future>

#include "tests/support/raw_server.h"
#include "tests/ui/ui_fixture.h"
#include "ui/connection_monitor.h"
#include "ui/dispatcher.h"

namespace corvane::test {
namespace {

// A server that reads requests and says nothing until it stops; seen() tells when the
// first request arrived.
struct HungServer {
  std::promise<void> got_request;
  std::shared_future<void> request_seen = got_request.get_future().share();
  std::atomic<bool> told{false};
  RawServer server{[this](RawConnection& c) {
                     if (!told.exchange(true)) got_request.set_value();
                     while (c.pause(50)) {
                     }
                   },
                   0};
  bool seen() const { return request_seen.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }
};

class OfflineTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    // Probes follow each other quickly; the tests wait for outcomes, not for time.
    ConnectionMonitor::set_probe_interval_ms(20);
  }
  void TearDown() override {
    GuiTest::TearDown();
    ConnectionMonitor::set_probe_interval_ms(5000);
  }

  QLabel* indicator() const { return child<QLabel>(&window(), "offline_indicator"); }

  // Stops the service; its port stays ours to start it again on.
  void stop_service() {
    port_ = service_->port();
    service_->stop();
    service_.reset();
  }
  void start_service_again() {
    LocalService::Options options;
    options.data_dir = data_.str();
    options.port = port_;
    std::string error;
    service_ = LocalService::start(options, &error);
    ASSERT_TRUE(service_) << error;
  }

  int port_ = 0;
};

TEST_F(OfflineTest, TheIndicatorShowsWhileTheServiceIsDownAndTheViewComesBackWithIt) {
  save_login("demo", "demo");
  MainWindow& w = open_window();
  ASSERT_TRUE(wait_for_session());
  EXPECT_TRUE(indicator()->isHidden());
  // The poller's first figures.
  ASSERT_TRUE(wait_until([&] { return status(4).find("1000M") != std::string::npos; })) << status(4);
  const std::string space_figures = status(4);

  stop_service();
  w.refresh_listing();
  // The indicator and the listing's own failure arrive in either order.
  ASSERT_TRUE(wait_until([&] { return indicator()->isVisible() && status(1).rfind("无法连接服务器", 0) == 0; }))
      << status(1);
  EXPECT_TRUE(indicator()->toolTip().startsWith(qt("无法连接服务器 (")));
  // The listing that failed left the rows, and the space figures are not replaced by
  // figures made of nothing.
  EXPECT_GT(w.超级列表框->model()->rowCount(), 0);
  EXPECT_EQ(status(4), space_figures);
  EXPECT_TRUE(w.session_open());

  ASSERT_NO_FATAL_FAILURE(start_service_again());
  // A probe finds the service; the view the user was in is loaded again.
  ASSERT_TRUE(wait_until([&] { return indicator()->isHidden(); }));
  EXPECT_TRUE(wait_until([&] { return status(1) == "目录获取完成"; })) << status(1);
}

TEST_F(OfflineTest, AStartWithoutTheServiceKeepsTheSavedLoginAndLogsInWhenItIsBack) {
  save_login("demo", "demo");
  stop_service();
  MainWindow& w = open_window();
  ASSERT_TRUE(wait_until([&] { return status(1).rfind("无法连接服务器", 0) == 0; })) << status(1);
  EXPECT_TRUE(wait_until([&] { return indicator()->isVisible(); }));
  EXPECT_FALSE(w.session_open());
  EXPECT_EQ(saved("user"), "demo");
  EXPECT_EQ(saved("pass"), "demo");

  ASSERT_NO_FATAL_FAILURE(start_service_again());
  ASSERT_TRUE(wait_for_session());
  EXPECT_TRUE(indicator()->isHidden());
  EXPECT_EQ(status(3), "管理员身份");
}

TEST_F(OfflineTest, ACommandWaitingForAHungServiceLeavesTheWindowUsableAndEscAbandonsIt) {
  MainWindow& w = owner_session();

  // From now on the space's forms go to a server that reads requests and says nothing.
  std::promise<void> got_request;
  std::atomic<bool> told{false};
  RawServer hung(
      [&](RawConnection& c) {
        if (!told.exchange(true)) got_request.set_value();
        while (c.pause(50)) {
        }
      },
      0);
  std::shared_future<void> request_seen = got_request.get_future().share();
  const std::string frame = objects_->service_client.frame_url.get();
  objects_->service_client.frame_url.set(hung.base_url() + "/frame.aspx");

  std::string waiting_text;
  bool busy_cursor = false;
  int tab_after_click = -1;
  bool refresh_ran = false;
  QTimer actor;
  actor.setInterval(5);
  QObject::connect(&actor, &QTimer::timeout, [&] {
    if (request_seen.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
    actor.stop();
    waiting_text = status(1);
    busy_cursor = QGuiApplication::overrideCursor() && QGuiApplication::overrideCursor()->shape() == Qt::BusyCursor;
    // The tab headers take the click; the toolbar waits for the command.
    QTabBar* tabs = w.选择夹1->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    tab_after_click = w.选择夹1->currentIndex();
    const int before = w.running_workers();
    QTest::mouseClick(w.图形按钮_刷新, Qt::LeftButton);
    refresh_ran = w.running_workers() != before;
    QTest::keyClick(&w, Qt::Key_Escape);
  });
  actor.start();

  ModalScript script;
  w.on_online_list_clicked();
  // The abandoned command opened no window.
  EXPECT_TRUE(script.unexpected().empty());

  EXPECT_EQ(waiting_text, "正在等待服务器响应，按 Esc 放弃...");
  EXPECT_TRUE(busy_cursor);
  EXPECT_EQ(tab_after_click, 1);
  EXPECT_FALSE(refresh_ran);
  EXPECT_FALSE(command_waiting());
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(status(1), "操作已取消");
  objects_->service_client.frame_url.set(frame);
}

TEST_F(OfflineTest, AnAbandonedDeleteSaysSoAndTheListShowsWhatTheServiceKept) {
  MainWindow& w = owner_session();
  ListModel& list = w.超级列表框->list();
  int row = -1;
  for (int r = 0; r < list.row_count() && row < 0; ++r)
    if (list.cell(r, 4) == "-") row = r;
  ASSERT_GE(row, 0);
  const std::string name = list.cell(row, 0);
  const int rows_before = list.row_count();

  HungServer hung;
  const std::string frame = objects_->service_client.frame_url.get();
  objects_->service_client.frame_url.set(hung.server.base_url() + "/frame.aspx");
  QTimer actor;
  actor.setInterval(5);
  QObject::connect(&actor, &QTimer::timeout, [&] {
    if (!hung.seen()) return;
    actor.stop();
    QTest::keyClick(&w, Qt::Key_Escape);
  });
  actor.start();
  ModalScript script;
  script.then(answer_question("确定要删除\"" + utf8(name) + "\"目录吗？", true));
  w.超级列表框->select_row(row);
  w.on_delete_clicked();
  EXPECT_TRUE(script.done());
  EXPECT_EQ(status(1), "操作已取消");

  // The abandoned delete asked for a new listing of what the service kept; the still
  // silent server holds it until it stops. Then the real service answers again.
  objects_->service_client.frame_url.set(frame);
  hung.server.stop();
  ASSERT_TRUE(settle());
  w.refresh_listing();
  ASSERT_TRUE(settle());
  EXPECT_TRUE(wait_until([&] { return status(1) == "目录获取完成"; })) << status(1);
  EXPECT_EQ(list.row_count(), rows_before);
  bool still_there = false;
  for (int r = 0; r < list.row_count(); ++r) still_there = still_there || list.cell(r, 0) == name;
  EXPECT_TRUE(still_there);
}

}  // namespace
}  // namespace corvane::test
