// The toolbar's and the context menu's commands: delete, create, edit, refresh, copy
// address and the task-list switch.
#include "ui/main/main_window.h"

namespace corvane {

void MainWindow::on_create_directory_clicked() {}
void MainWindow::on_refresh_clicked() {}
void MainWindow::on_delete_clicked() {}
void MainWindow::delete_selected() {}
void MainWindow::on_task_list_clicked() {}
void MainWindow::on_file_list_context_menu(const QPoint&) {}
void MainWindow::on_menu_refresh() {}
void MainWindow::on_menu_delete() {}
void MainWindow::on_menu_edit() {}
void MainWindow::on_menu_copy_address() {}

}  // namespace corvane
