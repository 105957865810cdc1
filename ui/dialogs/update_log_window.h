#pragma once
// The running log of the space's change notices. It lives as long as the session's main
// window (a logout makes a new, empty one) and starts hidden. A notice does not bring it
// up over the user's work: notices that arrive while it is hidden are counted as
// unread (the main window shows the count on a button), and showing it reads them.
#include <QWidget>
#include <string>

class QListWidget;
class QPushButton;

namespace corvane {

class UpdateLogWindow : public QWidget {
  Q_OBJECT

 public:
  explicit UpdateLogWindow(QWidget* parent = nullptr);

  QListWidget* 列表框_更新日志;
  QPushButton* 按钮2;  // "清空记录"
  QPushButton* 按钮1;  // "关 闭": hides, the lines stay

  // GUI thread. Appends notice (GBK) and scrolls so that the newest line is the top
  // visible one; while the window is hidden the notice also counts as unread.
  void add_notice(const std::string& notice);
  int line_count() const;
  std::string line(int index) const;  // GBK, "" outside the list
  // Notices added while the window was hidden since it was last shown.
  int unread_count() const { return unread_; }
  // Shows the window in front (every line kept) and clears the unread count.
  void show_notices();

 signals:
  void unread_changed(int count);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void set_unread(int count);

  int unread_ = 0;
};

}  // namespace corvane
