// Transfer tasks: the upload and download commands, the task rows and their progress.
#include "ui/main/main_window.h"

namespace corvane {

void MainWindow::on_upload_clicked() {}
void MainWindow::on_download_clicked() {}
void MainWindow::run_transfer_task(const std::string&, const std::string&, const std::string&) {}
void MainWindow::on_task_list_activated(const QModelIndex&) {}

}  // namespace corvane
