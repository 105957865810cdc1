// The window and the network: the offline indicator with its reconnect, and how the
// window behaves while a command waits for the service on the window thread.
#include <QAbstractScrollArea>
#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

#include "app/settings.h"
#include "core/result_texts.h"
#include "ui/connection_monitor.h"
#include "ui/dispatcher.h"
#include "ui/main/main_window.h"
#include "ui/qt_text.h"

namespace corvane {

namespace {

constexpr const char* WAITING_FOR_SERVICE =
    "\xD5\xFD\xD4\xDA\xB5\xC8\xB4\xFD\xB7\xFE\xCE\xF1\xC6\xF7\xCF\xEC\xD3\xA6\xA3\xAC\xB0\xB4 Esc "
    "\xB7\xC5\xC6\xFA..."; /* 正在等待服务器响应，按 Esc 放弃... */

}  // namespace

void MainWindow::watch_connection_and_waits() {
  connection_monitor_ = new ConnectionMonitor(状态条, [this](std::function<void()> routine) {
    return start_worker(std::move(routine));
  });
  状态条->addPermanentWidget(connection_monitor_->indicator());
  connect(connection_monitor_, &ConnectionMonitor::reachable_again, this, &MainWindow::on_service_reachable_again);

  // While a command waits the user may still look around and manage transfers: switch
  // the tabs, scroll the file list, and use the task list with its tools.
  set_usable_while_waiting(选择夹1->tabBar());
  if (QWidget* task_page = 选择夹1->widget(1)) set_usable_while_waiting(task_page);
  set_usable_while_waiting(超级列表框->verticalScrollBar());
  set_usable_while_waiting(超级列表框->horizontalScrollBar());

  set_wait_observer([this](WaitEvent event) {
    switch (event) {
      case WaitEvent::began:
        status_before_wait_ = 状态条->part(STATUS_MESSAGE_PART);
        状态条->set_part(STATUS_MESSAGE_PART, WAITING_FOR_SERVICE);
        break;
      case WaitEvent::abandoned:
        状态条->set_part(STATUS_MESSAGE_PART, core::TEXT_OPERATION_CANCELLED);
        break;
      case WaitEvent::ended:
        // A command that says nothing of its own leaves the text it found.
        if (状态条->part(STATUS_MESSAGE_PART) == WAITING_FOR_SERVICE)
          状态条->set_part(STATUS_MESSAGE_PART, status_before_wait_);
        if (close_after_wait_) {
          close_after_wait_ = false;
          QTimer::singleShot(0, this, [this] { close(); });
        }
        break;
    }
  });
}

void MainWindow::on_service_reachable_again() {
  if (session_open()) {
    refresh_listing();
    return;
  }
  // Only a start whose login is over and found no service: not while a login runs, a
  // dialog is open, or after a logout (which forgets the saved login).
  if (!图形按钮_登录->isEnabled() || QApplication::activeModalWidget()) return;
  const std::string user = read_setting(SETTING_USER);
  const std::string pass = read_setting(SETTING_PASS);
  if (user.empty() || pass.empty()) return;
  编辑框_隐藏账号->setText(to_qt(user));
  编辑框_隐藏密码->setText(to_qt(pass));
  图形按钮_登录->setEnabled(false);
  透明标签_加载提示->show();
  start_login_flow();
}

}  // namespace corvane
