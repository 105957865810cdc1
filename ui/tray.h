#pragma once
// The program's icon in the desktop's notification area: a tooltip that sums up the
// transfers, a notice when a transfer ends or the space changes, and a menu that shows
// or hides the main window and ends the program.
//
// The icon exists only where the desktop has a tray (QSystemTrayIcon::
// isSystemTrayAvailable); the rest (the tooltip text, what is announced) works without
// one, so a window on a desktop without a tray loses nothing but the icon. Everything
// here runs on the GUI thread: the transfers are read from the engine by a timer, never
// pushed from the engine's threads.
#include <QObject>
#include <QPointer>
#include <QString>
#include <set>
#include <string>
#include <vector>

#include "core/transfer_engine.h"

class QAction;
class QMenu;
class QSystemTrayIcon;
class QTimer;
class QWidget;

namespace corvane {

// The tooltip for these tasks and unread notices (without the program's name line):
// how many transfers run and wait with their overall progress, and the unread count;
// "" when there is nothing to say.
QString tray_status_text(const std::vector<core::TaskInfo>& tasks, int unread_notices);

class Tray : public QObject {
  Q_OBJECT

 public:
  // window is shown and hidden by the menu; engine's tasks make the tooltip. Both must
  // outlive the tray.
  Tray(QWidget& window, const core::TransferEngine& engine, QObject* parent = nullptr);
  ~Tray() override;

  // The icon, null where the desktop has no tray.
  QSystemTrayIcon* icon() const { return icon_; }
  QMenu* menu() const { return menu_; }
  QAction* toggle_action() const { return toggle_; }  // "显示/隐藏窗口"
  QAction* quit_action() const { return quit_; }      // "退出"
  QString tooltip() const { return tooltip_; }

  // Reads the engine's tasks: refreshes the tooltip and announces every transfer that
  // finished or failed since the last look, each once. The tray's timer calls it every
  // second.
  void refresh();
  // Announces a change of the space (a notice of the status poll, GBK).
  void announce_space_change(const std::string& notice);
  // The unread notices of the update log, for the tooltip.
  void set_unread_notices(int count);
  // Shows the window in front when it is hidden or minimised, else hides it.
  void toggle_window();

 signals:
  // A notice for the person (also shown by the icon, when there is one).
  void announced(const QString& title, const QString& text);
  // "退出" was chosen: the window asks as its exit button does.
  void quit_requested();
  // The notice of a space change was clicked: the update log should come up.
  void space_notice_clicked();

 private:
  void announce(const QString& title, const QString& text, bool space_change);
  void update_tooltip();

  QWidget& window_;
  const core::TransferEngine& engine_;
  QSystemTrayIcon* icon_ = nullptr;
  QMenu* menu_ = nullptr;
  QAction* toggle_ = nullptr;
  QAction* quit_ = nullptr;
  QTimer* timer_ = nullptr;
  std::set<int> announced_;
  std::vector<core::TaskInfo> tasks_;
  int unread_ = 0;
  QString tooltip_;
  // Whether the icon's last message was a space change (its click opens the update log).
  bool last_message_space_change_ = false;
};

}  // namespace corvane
