#include "ui/dialogs/register_window.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "ui/message_box.h"
#include "ui/qt_text.h"
#include "ui/window_geometry.h"

namespace corvane {

namespace {

// The box of that name in window itself; this window is owned by the login dialog, so its
// own boxes of the same names are among the dialog's descendants too.
void copy_into(QWidget* window, const char* box_name, const QString& text) {
  if (!window) return;
  for (QLineEdit* box : window->findChildren<QLineEdit*>(QString::fromUtf8(box_name)))
    if (box->window() == window) {
      box->setText(text);
      return;
    }
}

}  // namespace

RegisterWindow::RegisterWindow(
    std::function<std::string(const std::string&, const std::string&, const std::string&)> register_space,
    QWidget* parent)
    : QWidget(parent, Qt::Window), register_space_(std::move(register_space)) {
  setObjectName(QStringLiteral("RegisterWindow"));
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(to_qt(" \xD7\xA2\xB2\xE1" /*  注册 */));
  const QSize size = client_size(279, 190);
  setFixedSize(size);

  分组框1 = new QGroupBox(this);
  分组框1->setObjectName(QStringLiteral("分组框1"));
  分组框1->setGeometry(4, -1, size.width() - 8, 114);
  auto row = [this](QLabel*& label, const char* label_name, const char* caption, QLineEdit*& box,
                    const char* box_name, int y) {
    label = new QLabel(to_qt(caption), 分组框1);
    label->setObjectName(QString::fromUtf8(label_name));
    label->setGeometry(10, y, 44, 22);
    box = new QLineEdit(分组框1);
    box->setObjectName(QString::fromUtf8(box_name));
    box->setGeometry(54, y, 200, 22);
  };
  row(标签1, "标签1", "\xD3\xC3\xBB\xA7\xA3\xBA" /* 用户： */, 编辑框1, "编辑框1", 20);
  row(标签2, "标签2", "\xC3\xDC\xC2\xEB\xA3\xBA" /* 密码： */, 编辑框2, "编辑框2", 52);
  row(标签3, "标签3", "\xD3\xCA\xCF\xE4\xA3\xBA" /* 邮箱： */, 编辑框3, "编辑框3", 84);

  按钮1 = new QPushButton(to_qt("\xD7\xA2 \xB2\xE1" /* 注 册 */), this);
  按钮1->setObjectName(QStringLiteral("按钮1"));
  按钮1->setGeometry(30, 119, 80, 32);
  按钮2 = new QPushButton(to_qt("\xC8\xA1 \xCF\xFB" /* 取 消 */), this);
  按钮2->setObjectName(QStringLiteral("按钮2"));
  按钮2->setGeometry(150, 119, 80, 32);

  connect(按钮1, &QPushButton::clicked, this, &RegisterWindow::on_register_clicked);
  connect(按钮2, &QPushButton::clicked, this, &QWidget::close);
}

void RegisterWindow::on_register_clicked() {
  const QString account = 编辑框1->text(), password = 编辑框2->text();
  const std::string result =
      register_space_ ? register_space_(from_qt(account), from_qt(password), from_qt(编辑框3->text()))
                      : std::string();
  if (result.empty()) return;  // captcha cancelled: the form stays as typed
  show_message_box(this, result);
  // Any answer of the service, a refusal included, hands the typed values over.
  copy_into(login_window_, "编辑框1", account);
  copy_into(login_window_, "编辑框2", password);
  close();
}

}  // namespace corvane
