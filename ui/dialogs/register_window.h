#pragma once
// The form that registers a new space. It opens beside the login dialog without blocking
// it; after a registration (or the service's refusal) it hands the typed account and
// password to the login dialog's boxes and closes. A cancelled captcha leaves it open.
#include <QPointer>
#include <QWidget>
#include <functional>
#include <string>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace corvane {

class RegisterWindow : public QWidget {
  Q_OBJECT

 public:
  // register_space(account, password, e-mail) runs the registration on the GUI thread
  // and returns its result, "" when the captcha was cancelled. The window is a separate
  // top-level window owned by parent (the login dialog) and deletes itself on closing.
  RegisterWindow(std::function<std::string(const std::string&, const std::string&, const std::string&)>
                     register_space,
                 QWidget* parent);

  QGroupBox* 分组框1;
  QLabel* 标签1;
  QLineEdit* 编辑框1;  // account name
  QLabel* 标签2;
  QLineEdit* 编辑框2;  // password, shown as typed
  QLabel* 标签3;
  QLineEdit* 编辑框3;  // e-mail
  QPushButton* 按钮1;  // "注 册"
  QPushButton* 按钮2;  // "取 消"

  // The login dialog whose 编辑框1 and 编辑框2 receive the account and password.
  void set_login_window(QWidget* login_window) { login_window_ = login_window; }

 public slots:
  void on_register_clicked();

 private:
  std::function<std::string(const std::string&, const std::string&, const std::string&)> register_space_;
  QPointer<QWidget> login_window_;
};

}  // namespace corvane
