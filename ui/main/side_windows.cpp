// The windows the main window keeps beside it or opens from its toolbar: the
// update-notice window, the online list, the download records, the deleted files and the
// registration window opened from the login dialog.
#include <QPointer>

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

namespace corvane {

namespace {

// Runs a modal information window over parent and destroys it when it closes.
void run_modal(QDialog* window) {
  QPointer<QDialog> guard(window);
  window->exec();
  delete guard.data();
}

}  // namespace

void MainWindow::create_update_log_window() {
  destroy_update_log_window();
  // Without a parent, so that it is a window of its own beside the main window and not
  // hidden with it; the main window destroys it itself (destroy_update_log_window).
  auto* window = new UpdateLogWindow();
  window->hide();
  update_log_window_ = window;
}

void MainWindow::destroy_update_log_window() {
  if (update_log_window_) delete update_log_window_.data();
}

void MainWindow::add_update_notice(const std::string& notice) {
  post_to_window([this, notice] {
    if (auto* window = qobject_cast<UpdateLogWindow*>(update_log_window_.data())) window->add_notice(notice);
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
  run_keeping_ui_alive([&] { objects_.service_client.list_online(ips, entered, online); });
  objects_.state.set_online_lists({std::move(ips), std::move(entered), std::move(online)});
  // Opened whatever the request gave: a failed one shows an empty list.
  run_modal(new OnlineListWindow(objects_.state.online_lists(), this));
}

void MainWindow::on_download_records_clicked() {
  TextList times, ips, files, amounts, speeds, taken;
  run_keeping_ui_alive([&] {
    objects_.service_client.list_download_records(times, ips, files, amounts, speeds, taken);
  });
  objects_.state.set_download_lists({std::move(times), std::move(ips), std::move(files), std::move(amounts),
                                     std::move(speeds), std::move(taken)});
  run_modal(new DownloadRecordsWindow(objects_.state.download_lists(), this));
}

void MainWindow::on_restore_deleted_clicked() {
  TextList names, sizes, deleted;
  std::string notice;
  run_keeping_ui_alive([&] { notice = objects_.service_client.list_deleted_files(names, sizes, deleted); });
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
