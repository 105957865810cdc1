#pragma once
// The running log of the space's change notices. It lives as long as the session's main
// window (a logout makes a new, empty one), starts hidden, and shows itself again with
// every line kept whenever a notice arrives after it was closed.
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

  // GUI thread. Shows the window when hidden, appends notice (GBK) and scrolls so that
  // the newest line is the top visible one.
  void add_notice(const std::string& notice);
  int line_count() const;
  std::string line(int index) const;  // GBK, "" outside the list
};

}  // namespace corvane
