/*
 * Builds the login dialog at fixed positions and turns a press of 按钮_登录, or Enter released in
 * 编辑框2, into one pass through on_login. That pass has three outcomes: a message in 状态条1 with the
 * dialog left open, an accepted visit, or an accepted login. The constructor wires 选择框_游客 so that
 * ticking it disables the password and remember boxes, but on_login reads the tick again rather
 * than relying on that state. The target boxes are written on the two accepted paths only, and the
 * settings file only on a login that is not a visit.
 */
#include "ui/dialogs/login_window.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/settings.h"
#include "ui/click_label.h"
#include "ui/qt_text.h"
#include "ui/status_bar.h"
#include "ui/ui_texts.h"
#include "ui/window_geometry.h"

namespace corvane {

namespace {

constexpr const char* VISIT = "\xD2\xD4\xD3\xCE\xBF\xCD\xC9\xED\xB7\xDD\xB7\xC3\xCE\xCA"; /* 以游客身份访问 */
constexpr const char* VISIT_SPACE_EMPTY =
    "\xC7\xEB\xCA\xE4\xC8\xEB\xD2\xAA\xB7\xC3\xCE\xCA\xB5\xC4\xBF\xD5\xBC\xE4\xC3\xFB"; /* 请输入要访问的空间名 */
constexpr const char* VISIT_SPACE_PLACEHOLDER =
    "\xD2\xAA\xB7\xC3\xCE\xCA\xB5\xC4\xBF\xD5\xBC\xE4\xC3\xFB"; /* 要访问的空间名 */

// The designed window and the row added below it for the visit choice.
constexpr int LOGIN_DESIGN_WIDTH = 334, LOGIN_DESIGN_HEIGHT = 163;
constexpr int VISIT_ROW_HEIGHT = 22;

}  // namespace

LoginWindow::LoginWindow(QLineEdit& account_target, QLineEdit& password_target, QWidget* parent)
    : QDialog(parent), account_target_(account_target), password_target_(password_target) {
  setObjectName(QStringLiteral("LoginWindow"));
  setWindowTitle(to_qt(ui_text::LOGIN_CAPTION));
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  // client_size turns the designed size, grown by the visit row to 334 by 185, into the fixed
  // size; 状态条1 is placed from this same size so that it sits on the bottom edge.
  const QSize size = client_size(LOGIN_DESIGN_WIDTH, LOGIN_DESIGN_HEIGHT + VISIT_ROW_HEIGHT);
  setFixedSize(size);
  move(50, 50);

  分组框1 = new QGroupBox(this);
  分组框1->setObjectName(QStringLiteral("分组框1"));
  分组框1->setGeometry(4, -1, 320, 81);
  标签1 = new QLabel(to_qt(ui_text::LOGIN_ACCOUNT_LABEL), 分组框1);
  标签1->setObjectName(QStringLiteral("标签1"));
  标签1->setGeometry(18, 15, 48, 24);
  编辑框1 = new QLineEdit(分组框1);
  编辑框1->setObjectName(QStringLiteral("编辑框1"));
  编辑框1->setGeometry(66, 17, 168, 20);
  标签2 = new QLabel(to_qt(ui_text::LOGIN_PASSWORD_LABEL), 分组框1);
  标签2->setObjectName(QStringLiteral("标签2"));
  标签2->setGeometry(18, 45, 48, 24);
  编辑框2 = new QLineEdit(分组框1);
  编辑框2->setObjectName(QStringLiteral("编辑框2"));
  编辑框2->setGeometry(66, 47, 168, 20);
  编辑框2->setEchoMode(QLineEdit::Password);
  // The dialog watches the password box's key events itself, in eventFilter.
  编辑框2->installEventFilter(this);
  标签3 = new ClickLabel(to_qt(ui_text::LOGIN_REGISTER), 分组框1);
  标签3->setObjectName(QStringLiteral("标签3"));
  标签3->setGeometry(243, 20, 60, 16);
  标签3->setCursor(Qt::PointingHandCursor);
  标签3->setStyleSheet(QStringLiteral("color: #1a5fb4;"));
  标签4 = new QLabel(to_qt(ui_text::LOGIN_RECOVER_PASSWORD), 分组框1);
  标签4->setObjectName(QStringLiteral("标签4"));
  标签4->setGeometry(249, 48, 60, 16);
  标签4->setStyleSheet(QStringLiteral("color: #1a5fb4;"));

  选择框1 = new QCheckBox(to_qt(ui_text::LOGIN_REMEMBER), this);
  选择框1->setObjectName(QStringLiteral("选择框1"));
  选择框1->setGeometry(6, 96, 120, 17);
  按钮_登录 = new QPushButton(to_qt(ui_text::LOGIN_BUTTON), this);
  按钮_登录->setObjectName(QStringLiteral("按钮_登录"));
  按钮_登录->setGeometry(204, 83, 119, 30);
  // Without auto-default this button never becomes the dialog's Enter target, so Enter logs in
  // only through the password box's filter.
  按钮_登录->setAutoDefault(false);
  // Below the designed controls, above the status bar that stays at the bottom.
  选择框_游客 = new QCheckBox(to_qt(VISIT), this);
  选择框_游客->setObjectName(QStringLiteral("选择框_游客"));
  选择框_游客->setGeometry(6, 117, 200, 17);
  // A single part that spans the whole width; on_login writes its messages to part 0.
  状态条1 = new PartStatusBar({size.width()}, this);
  状态条1->setObjectName(QStringLiteral("状态条1"));
  状态条1->setGeometry(0, size.height() - 20, size.width(), 20);

  connect(按钮_登录, &QPushButton::clicked, this, &LoginWindow::on_login);
  // The dialog only forwards the press; opening the registration window is left to whoever
  // listens.
  connect(标签3, &ClickLabel::pressed, this, &LoginWindow::register_requested);
  // A visit needs no password and is never remembered: those boxes rest meanwhile.
  connect(选择框_游客, &QCheckBox::toggled, this, [this](bool visit) {
    编辑框2->setEnabled(!visit);
    选择框1->setEnabled(!visit);
    编辑框1->setPlaceholderText(visit ? to_qt(VISIT_SPACE_PLACEHOLDER) : QString());
  });
  编辑框1->setFocus();
}

void LoginWindow::on_login() {
  const QString account = 编辑框1->text(), password = 编辑框2->text();
  // The visit path ignores 编辑框2 entirely, even when it still holds text typed before the box was
  // ticked.
  if (选择框_游客->isChecked()) {
    if (account.isEmpty()) {
      状态条1->set_part(0, VISIT_SPACE_EMPTY);
      return;
    }
    // The settings file keeps the owner's saved login: a visit is not one to repeat at
    // the next start.
    account_target_.setText(account);
    password_target_.clear();
    // Set before accept, so a caller that reads visitor_chosen after exec returns already sees it.
    visitor_chosen_ = true;
    accept();
    return;
  }
  if (account.isEmpty() || password.isEmpty()) {
    状态条1->set_part(0, ui_text::LOGIN_FIELDS_EMPTY);
    return;
  }
  const bool remember = 选择框1->isChecked();
  // An unticked remember box stores empty strings, so an earlier saved login is erased rather than
  // kept.
  write_setting(SETTING_USER, remember ? from_qt(account) : std::string());
  write_setting(SETTING_PASS, remember ? from_qt(password) : std::string());
  account_target_.setText(account);
  password_target_.setText(password);
  accept();
}

bool LoginWindow::eventFilter(QObject* watched, QEvent* event) {
  // Enter released in the password box logs in, as the login button does.
  if (watched == 编辑框2 && event->type() == QEvent::KeyRelease) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      on_login();
      // Returning true consumes the release. Any other key, and every other event, goes on to
      // QDialog's own filter.
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace corvane
