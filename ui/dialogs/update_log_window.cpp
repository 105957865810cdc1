/*
 * Keeps the change-notice log as a tool window. Its list grows through add_notice and empties only
 * through 按钮2; 按钮1 hides the window and leaves the lines in place. An unread counter rises only
 * for notices added while the window is hidden and drops to 0 whenever it is shown. Each change of
 * the counter is reported once through unread_changed.
 */
#include "ui/dialogs/update_log_window.h"

#include <QListWidget>
#include <QPushButton>

#include "ui/qt_text.h"
#include "ui/window_geometry.h"

namespace corvane {

UpdateLogWindow::UpdateLogWindow(QWidget* parent) : QWidget(parent, Qt::Tool) {
  setObjectName(QStringLiteral("UpdateLogWindow"));
  setWindowTitle(to_qt("\xBF\xD5\xBC\xE4\xCE\xC4\xBC\xFE\xB8\xFC\xD0\xC2\xCC\xE1\xCA\xBE" /* 空间文件更新提示 */));
  setFixedSize(client_size(322, 209));

  列表框_更新日志 = new QListWidget(this);
  列表框_更新日志->setObjectName(QStringLiteral("列表框_更新日志"));
  列表框_更新日志->setGeometry(-1, 0, 318, 144);
  按钮2 = new QPushButton(to_qt("\xC7\xE5\xBF\xD5\xBC\xC7\xC2\xBC" /* 清空记录 */), this);
  按钮2->setObjectName(QStringLiteral("按钮2"));
  按钮2->setGeometry(157, 147, 72, 31);
  按钮1 = new QPushButton(to_qt("\xB9\xD8 \xB1\xD5" /* 关 闭 */), this);
  按钮1->setObjectName(QStringLiteral("按钮1"));
  按钮1->setGeometry(237, 147, 72, 31);

  connect(按钮2, &QPushButton::clicked, 列表框_更新日志, &QListWidget::clear);
  connect(按钮1, &QPushButton::clicked, this, &QWidget::hide);
}

void UpdateLogWindow::add_notice(const std::string& notice) {
  // Only a hidden window counts: three notices arriving while hidden make the count 3, and one
  // arriving while the window is shown adds nothing.
  if (isHidden()) set_unread(unread_ + 1);
  auto* item = new QListWidgetItem(to_qt(notice), 列表框_更新日志);
  列表框_更新日志->scrollToItem(item, QAbstractItemView::PositionAtTop);
  // Paints the viewport immediately instead of scheduling a later paint.
  列表框_更新日志->viewport()->repaint();
}

void UpdateLogWindow::show_notices() {
  if (isMinimized()) showNormal();
  show();
  raise();
  activateWindow();
  set_unread(0);
}

void UpdateLogWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // However it came up, what it shows has been seen.
  set_unread(0);
}

void UpdateLogWindow::set_unread(int count) {
  // Equal counts emit nothing, so the reset in show_notices after showEvent's own reset does not
  // signal a second time.
  if (count == unread_) return;
  unread_ = count;
  emit unread_changed(count);
}

int UpdateLogWindow::line_count() const { return 列表框_更新日志->count(); }

std::string UpdateLogWindow::line(int index) const {
  const QListWidgetItem* item = 列表框_更新日志->item(index);
  return item ? from_qt(item->text()) : std::string();
}

}  // namespace corvane
