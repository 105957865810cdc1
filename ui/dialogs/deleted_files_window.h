#pragma once
// The files deleted within the last five days, under the notice of the back end's page,
// with a button that restores them all. The window shows the lists as the opening
// command left them; a restore does not read them again.
#include <functional>
#include <string>

#include "ui/dialogs/table_window.h"

namespace corvane {

class DeletedFilesWindow : public TableWindow {
  Q_OBJECT

 public:
  // restore runs the restore request (with whatever the main window does before it)
  // and returns the text to show; it is called on the GUI thread.
  DeletedFilesWindow(const std::string& notice, const TextTable& deleted_lists,
                     std::function<std::string()> restore, QWidget* parent = nullptr);

  QPushButton* 按钮2;

 public slots:
  void on_restore_clicked();

 private:
  std::function<std::string()> restore_;
};

}  // namespace corvane
