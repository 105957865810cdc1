/*
 * Polls the transfer engine once a second through a timer: each tick copies its task list,
 * announces every transfer that ended since the previous tick, and rebuilds the tooltip from that
 * copy and the unread count. announce() is the single exit for notices: it shows one on the icon
 * when a tray exists and emits announced() every time. The menu is built whatever the desktop
 * offers, while the icon and its signals exist only where a tray is available.
 */
#include "ui/tray.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include "ui/qt_text.h"
#include "ui/ui_texts.h"

namespace corvane {

namespace {

constexpr const char* RUNNING_HEAD = "\xD5\xFD\xD4\xDA\xB4\xAB\xCA\xE4 "; /* 正在传输  */
constexpr const char* WAITING = " \xB8\xF6\xA3\xAC\xB5\xC8\xB4\xFD "; /*  个，等待  */
constexpr const char* PIECES = " \xB8\xF6"; /*  个 */
constexpr const char* PROGRESS = "\xA3\xAC\xD2\xD1\xCD\xEA\xB3\xC9 "; /* ，已完成  */
constexpr const char* UNREAD_TAIL =
    " \xCC\xF5\xCE\xB4\xB6\xC1\xB5\xC4\xBF\xD5\xBC\xE4\xB8\xFC\xD0\xC2\xCC\xE1\xCA\xBE"; /*  条未读的空间更新提示 */
constexpr const char* DOWNLOAD_DONE = "\xCF\xC2\xD4\xD8\xCD\xEA\xB3\xC9"; /* 下载完成 */
constexpr const char* UPLOAD_DONE = "\xC9\xCF\xB4\xAB\xCD\xEA\xB3\xC9"; /* 上传完成 */
constexpr const char* DOWNLOAD_FAILED = "\xCF\xC2\xD4\xD8\xCA\xA7\xB0\xDC"; /* 下载失败 */
constexpr const char* UPLOAD_FAILED = "\xC9\xCF\xB4\xAB\xCA\xA7\xB0\xDC"; /* 上传失败 */
constexpr const char* SPACE_CHANGED = "\xBF\xD5\xBC\xE4\xCE\xC4\xBC\xFE\xB8\xFC\xD0\xC2\xCC\xE1\xCA\xBE"; /* 空间文件更新提示 */
constexpr const char* TOGGLE_WINDOW = "\xCF\xD4\xCA\xBE/\xD2\xFE\xB2\xD8\xB4\xB0\xBF\xDA"; /* 显示/隐藏窗口 */
constexpr const char* QUIT = "\xCD\xCB\xB3\xF6"; /* 退出 */

constexpr int REFRESH_MS = 1000;

bool ended(core::TaskState state) { return state == core::TaskState::done || state == core::TaskState::failed; }

}  // namespace

// Only running and queued tasks count; done and failed ones are skipped. Example: one running at
// 50 of 200 bytes and one queued at 0 of 100 give 1 running, 1 waiting and 50*100/300 = 16%.
QString tray_status_text(const std::vector<core::TaskInfo>& tasks, int unread_notices) {
  int running = 0, waiting = 0;
  std::int64_t done = 0, total = 0;
  bool totals_known = true;
  for (const core::TaskInfo& t : tasks) {
    if (t.state == core::TaskState::running)
      ++running;
    else if (t.state == core::TaskState::queued)
      ++waiting;
    else
      continue;
    if (t.total > 0) {
      done += t.done;
      total += t.total;
    } else {
      // One task of unknown size is enough to drop the percentage for all of them, though the
      // counts are still shown.
      totals_known = false;
    }
  }
  QStringList lines;
  if (running + waiting > 0) {
    std::string line = std::string(RUNNING_HEAD) + std::to_string(running) + WAITING + std::to_string(waiting) + PIECES;
    // A share of bytes only when every size is known: a task of unknown size would
    // make the figure jump back once its size arrives.
    if (totals_known && total > 0) line += PROGRESS + std::to_string(done * 100 / total) + "%";
    lines << to_qt(line);
  }
  if (unread_notices > 0) lines << to_qt(std::to_string(unread_notices) + UNREAD_TAIL);
  // With nothing to say the list is empty and the result is "", which update_tooltip() takes as no
  // second line.
  return lines.join(QLatin1Char('\n'));
}

Tray::Tray(QWidget& window, const core::TransferEngine& engine, QObject* parent)
    : QObject(parent), window_(window), engine_(engine) {
  // Without a parent: the tray owns it, and it outlives no window it would belong to.
  menu_ = new QMenu();
  menu_->setObjectName(QStringLiteral("tray_menu"));
  toggle_ = menu_->addAction(to_qt(TOGGLE_WINDOW));
  menu_->addSeparator();
  quit_ = menu_->addAction(to_qt(QUIT));
  connect(toggle_, &QAction::triggered, this, &Tray::toggle_window);
  connect(quit_, &QAction::triggered, this, &Tray::quit_requested);

  // Without a tray icon_ stays null, and every later use of it checks for that.
  if (QSystemTrayIcon::isSystemTrayAvailable()) {
    QIcon picture = window_.windowIcon();
    if (picture.isNull()) picture = QIcon(QStringLiteral(":/buttons/download.svg"));
    icon_ = new QSystemTrayIcon(picture, this);
    icon_->setContextMenu(menu_);
    connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
      if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) toggle_window();
    });
    connect(icon_, &QSystemTrayIcon::messageClicked, this, [this] {
      // The click does not say which message it belongs to, so the flag set by the last announce()
      // decides.
      if (last_message_space_change_) emit space_notice_clicked();
    });
    icon_->show();
  }
  // Runs before the first tick with tasks_ still empty, so the tooltip starts as the caption
  // alone.
  update_tooltip();

  timer_ = new QTimer(this);
  timer_->setInterval(REFRESH_MS);
  connect(timer_, &QTimer::timeout, this, &Tray::refresh);
  timer_->start();
}

// Only the menu needs deleting here; the icon and the timer are children of this object.
Tray::~Tray() { delete menu_; }

void Tray::refresh() {
  tasks_ = engine_.tasks();
  for (const core::TaskInfo& t : tasks_) {
    if (!ended(t.state)) {
      // Running again (a retry): its next end is news again.
      announced_.erase(t.id);
      continue;
    }
    // An id leaves the set only when its task is seen again unfinished, so a task that ends and
    // then disappears from the list keeps its id in the set.
    if (announced_.count(t.id)) continue;
    announced_.insert(t.id);
    const bool download = t.kind == core::TaskKind::download;
    const bool done = t.state == core::TaskState::done;
    const char* title = done ? (download ? DOWNLOAD_DONE : UPLOAD_DONE) : (download ? DOWNLOAD_FAILED : UPLOAD_FAILED);
    QString text = to_qt(t.name);
    // A reason is appended only for a failure, and only when there is one.
    if (!done && !t.reason.empty()) text += QStringLiteral(" (") + QString::fromStdString(t.reason) + QLatin1Char(')');
    announce(to_qt(title), text, false);
  }
  update_tooltip();
}

void Tray::announce_space_change(const std::string& notice) {
  // An empty notice is dropped without any signal.
  if (notice.empty()) return;
  announce(to_qt(SPACE_CHANGED), to_qt(notice), true);
}

void Tray::set_unread_notices(int count) {
  unread_ = count;
  update_tooltip();
}

void Tray::toggle_window() {
  if (window_.isHidden() || window_.isMinimized()) {
    window_.showNormal();
    window_.raise();
    window_.activateWindow();
  } else {
    window_.hide();
  }
}

void Tray::announce(const QString& title, const QString& text, bool space_change) {
  if (icon_) {
    // The flag changes only when a message is actually shown, so without an icon it keeps its old
    // value.
    last_message_space_change_ = space_change;
    icon_->showMessage(title, text, QSystemTrayIcon::Information);
  }
  emit announced(title, text);
}

void Tray::update_tooltip() {
  const QString status = tray_status_text(tasks_, unread_);
  // The caption is always the first line, with the status appended only when it is not empty.
  tooltip_ = to_qt(ui_text::MAIN_CAPTION);
  if (!status.isEmpty()) tooltip_ += QLatin1Char('\n') + status;
  if (icon_) icon_->setToolTip(tooltip_);
}

}  // namespace corvane
