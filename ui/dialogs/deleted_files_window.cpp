/*
 * Builds the deleted-files window on the shared table form and adds a restore-all button beside
 * the form's close button. The table is filled from the given lists unless the notice equals
 * NOTHING_DELETED, which leaves the table empty and the button disabled. A click runs the restore
 * callback on the GUI thread and shows the text it returns in a message box.
 */
#include "ui/dialogs/deleted_files_window.h"

#include <QPushButton>

#include "service/backend.h"
#include "ui/message_box.h"
#include "ui/qt_text.h"

namespace corvane {

namespace {

TableWindowForm deleted_files_form() {
  return {"DeletedFilesWindow",
          "",  // the notice, set below
          {537, 369},
          {2, 2, 526, 302},
          {{"\xCE\xC4\xBC\xFE\xC3\xFB\xB3\xC6" /* 文件名称 */, 250},
           {"\xCE\xC4\xBC\xFE\xB4\xF3\xD0\xA1" /* 文件大小 */, 100},
           {"\xC9\xBE\xB3\xFD\xCA\xB1\xBC\xE4" /* 删除时间 */, 150}},
          "\xB9\xD8\xB1\xD5" /* 关闭 */,
          {323, 309, 128, 30},
          {2}};
}

}  // namespace

DeletedFilesWindow::DeletedFilesWindow(const std::string& notice, const TextTable& deleted_lists,
                                       std::function<std::string()> restore, QWidget* parent)
    : TableWindow(deleted_files_form(), parent), restore_(std::move(restore)) {
  // The caption is the notice with one leading blank.
  setWindowTitle(to_qt(" " + notice));
  按钮2 = new QPushButton(to_qt("\xBB\xD6\xB8\xB4\xC8\xAB\xB2\xBF\xC9\xBE\xB3\xFD\xCE\xC4\xBC\xFE" /* 恢复全部删除文件 */),
                          this);
  按钮2->setObjectName(QStringLiteral("按钮2"));
  按钮2->setGeometry(85, 309, 128, 30);
  按钮2->setAutoDefault(false);
  connect(按钮2, &QPushButton::clicked, this, &DeletedFilesWindow::on_restore_clicked);

  // Returns before fill(), so no rows are added when nothing is deleted.
  if (notice == NOTHING_DELETED) {
    按钮2->setEnabled(false);
    return;
  }
  fill(deleted_lists, false);
}

void DeletedFilesWindow::on_restore_clicked() {
  // Without a restore callback the box also gets empty text.
  const std::string result = restore_ ? restore_() : std::string();
  // A failed request gives an empty text, shown as an empty box all the same.
  show_message_box(this, result);
}

}  // namespace corvane
