// The windows the main window keeps beside it or opens from its toolbar: the
// update-notice window with its button and the tray, the online list, the download
// records, the deleted files and the registration window opened from the login dialog.
#include <QPointer>
#include <QToolButton>

#include "service/service_client.h"
#include "ui/dialogs/deleted_files_window.h"
#include "ui/dialogs/download_records_window.h"
#include "ui/dialogs/login_window.h"
#include "ui/dialogs/online_list_window.h"
#include "ui/dialogs/register_window.h"
#include "ui/dialogs/update_log_window.h"
#include "ui/dispatcher.h"
#include "ui/main/main_window.h"
#include "ui/process_objects.h"
#include "ui/qt_text.h"
#include "ui/tray.h"

namespace corvane {

namespace {

constexpr const char* NOTICES = "\xB8\xFC\xD0\xC2"; /* 更新 */
constexpr const char* NOTICES_TIP = "\xBF\xD5\xBC\xE4\xCE\xC4\xBC\xFE\xB8\xFC\xD0\xC2\xCC\xE1\xCA\xBE"; /* 空间文件更新提示 */
// Right of the toolbar's left group of buttons, clear of the account label.

// The button's text carries the unread count, set off in colour while there is one.
void show_unread_count(QToolButton& button, int count) {
  button.setText(to_qt(count > 0 ? std::string(NOTICES) + " " + std::to_string(count) : std::string(NOTICES)));
  button.setStyleSheet(count > 0 ? QStringLiteral("QToolButton { color: #c01c28; font-weight: bold; }") : QString());
}

// Runs a modal information window over parent and destroys it when it closes.
void run_modal(QDialog* window) {
  QPointer<QDialog> guard(window);
  window->exec();
  delete guard.data();
}

}  // namespace

void MainWindow::create_notice_controls() {
  // In the status bar, beside the offline indicator: the top bar has no room left
  // between the toolbar and the account.
  update_log_button_ = new QToolButton(状态条);
  update_log_button_->setObjectName(QStringLiteral("update_log_button"));
  update_log_button_->setAutoRaise(true);
  update_log_button_->setToolTip(to_qt(NOTICES_TIP));
  状态条->addPermanentWidget(update_log_button_);
  show_unread_count(*update_log_button_, 0);
  connect(update_log_button_, &QToolButton::clicked, this, &MainWindow::show_update_log);

  tray_ = new Tray(*this, *transfer_engine_, this);
  connect(tray_, &Tray::quit_requested, this, &MainWindow::on_exit_clicked);
  connect(tray_, &Tray::space_notice_clicked, this, &MainWindow::show_update_log);
}

void MainWindow::create_update_log_window() {
  destroy_update_log_window();
  // Without a parent, so that it is a window of its own beside the main window and not
  // hidden with it; the main window destroys it itself (destroy_update_log_window).
  auto* window = new UpdateLogWindow();
  window->hide();
  update_log_window_ = window;
  auto show_count = [this](int count) {
    if (update_log_button_) show_unread_count(*update_log_button_, count);
    if (tray_) tray_->set_unread_notices(count);
  };
  connect(window, &UpdateLogWindow::unread_changed, this, show_count);
  show_count(0);  // a new log has nothing unread
}

void MainWindow::show_update_log() {
  if (auto* window = qobject_cast<UpdateLogWindow*>(update_log_window_.data())) window->show_notices();
}

void MainWindow::destroy_update_log_window() {
  if (update_log_window_) delete update_log_window_.data();
}

void MainWindow::add_update_notice(const std::string& notice) {
  post_to_window([this, notice] {
    auto* window = qobject_cast<UpdateLogWindow*>(update_log_window_.data());
    if (!window) return;
    window->add_notice(notice);
    // Told, not shown: the log waits behind its button until asked for. Only the first
    // unread notice pops up from the tray; the poll may report a change again every few
    // seconds, and the later ones only raise the count.
    if (tray_ && window->unread_count() == 1) tray_->announce_space_change(notice);
  });
}

void MainWindow::open_register_window(LoginWindow& login_window) {
  auto register_space = [this](const std::string& account, const std::string& password,
                               const std::string& email) {
    std::string result;
    run_keeping_ui_alive([&] { result = objects_.registration_client.register_space(account, password, email); });
    return result;
  };
  // Owned by the login dialog: that dialog is modal, and only windows it owns take input
  // while it is open. Registering is something done from that dialog anyway, so the
  // form goes with it when it closes.
  auto* window = new RegisterWindow(register_space, &login_window);
  window->set_login_window(&login_window);
  window->show();
  window->raise();
  window->activateWindow();
}

void MainWindow::on_online_list_clicked() {
  TextList ips, entered, online;
  // Abandoned by the user (Esc): nothing to show, the status bar says so.
  if (!run_keeping_ui_alive([&] { objects_.service_client.list_online(ips, entered, online); })) return;
  objects_.state.set_online_lists({std::move(ips), std::move(entered), std::move(online)});
  // Opened whatever the request gave: a failed one shows an empty list.
  run_modal(new OnlineListWindow(objects_.state.online_lists(), this));
}

void MainWindow::on_download_records_clicked() {
  TextList times, ips, files, amounts, speeds, taken;
  if (!run_keeping_ui_alive([&] {
        objects_.service_client.list_download_records(times, ips, files, amounts, speeds, taken);
      }))
    return;
  objects_.state.set_download_lists({std::move(times), std::move(ips), std::move(files), std::move(amounts),
                                     std::move(speeds), std::move(taken)});
  run_modal(new DownloadRecordsWindow(objects_.state.download_lists(), this));
}

void MainWindow::on_restore_deleted_clicked() {
  TextList names, sizes, deleted;
  std::string notice;
  if (!run_keeping_ui_alive([&] { notice = objects_.service_client.list_deleted_files(names, sizes, deleted); }))
    return;
  objects_.state.set_deleted_lists({std::move(names), std::move(sizes), std::move(deleted)});
  objects_.state.set_deleted_notice(notice);
  // An empty notice: the back-end login was cancelled, there is nothing to show.
  if (notice.empty()) return;

  auto restore = [this] {
    refresh_listing();
    std::string result;
    // The recovery client never logged in: the back-end cookies of the listing above
    // carry the authorisation.
    run_keeping_ui_alive([&] { result = objects_.recovery_client.restore_deleted_files(); });
    return result;
  };
  run_modal(new DeletedFilesWindow(notice, objects_.state.deleted_lists(), restore, this));
}

}  // namespace corvane
