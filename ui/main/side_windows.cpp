// The windows the main window keeps beside it or opens from its toolbar: the
// update-notice window, the online list, the download records, the deleted files and the
// registration window opened from the login dialog.
#include "ui/dialogs/login_window.h"
#include "ui/main/main_window.h"

namespace corvane {

void MainWindow::create_update_log_window() {}

void MainWindow::destroy_update_log_window() {
  if (update_log_window_) delete update_log_window_.data();
}

void MainWindow::add_update_notice(const std::string&) {}

void MainWindow::open_register_window(LoginWindow&) {}

void MainWindow::on_online_list_clicked() {}
void MainWindow::on_download_records_clicked() {}
void MainWindow::on_restore_deleted_clicked() {}

}  // namespace corvane
