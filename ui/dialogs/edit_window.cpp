#include "ui/dialogs/edit_window.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/session_state.h"
#include "text/gbk_text.h"
#include "ui/qt_text.h"
#include "ui/window_geometry.h"

namespace corvane {

namespace {

// The form as loaded; the mode replaces most of it at creation.
constexpr const char* FORM_CAPTION = "\xB1\xEA\xCC\xE2";                                     /* 标题 */
constexpr const char* FORM_LABEL_1 = "\xC4\xBF\xC2\xBC\xC3\xFB\xB3\xC6\xA3\xBA";             /* 目录名称： */
constexpr const char* FORM_LABEL_2 = "\xC4\xBF\xC2\xBC\xC3\xDC\xC2\xEB\xA3\xBA";             /* 目录密码： */
constexpr const char* HINT_EMPTY_PASSWORD =
    "\xCC\xE1\xCA\xBE\xA3\xBA\xC3\xDC\xC2\xEB\xBF\xC9\xD2\xD4\xCE\xAA\xBF\xD5"; /* 提示：密码可以为空 */
constexpr const char* BUTTON_OK = "\xC8\xB7 \xB6\xA8";     /* 确 定 */
constexpr const char* BUTTON_CANCEL = "\xC8\xA1 \xCF\xFB"; /* 取 消 */

constexpr const char* DIRECTORY_NAME = "\xC4\xBF\xC2\xBC\xC3\xFB\xB3\xC6";             /* 目录名称 */
constexpr const char* DIRECTORY_PASSWORD = "\xC4\xBF\xC2\xBC\xC3\xDC\xC2\xEB";         /* 目录密码 */
constexpr const char* SUBDIRECTORY_NAME = "\xD7\xD3\xC4\xBF\xC2\xBC\xC3\xFB\xB3\xC6";  /* 子目录名称 */
constexpr const char* FILE_NAME = "\xCE\xC4\xBC\xFE\xC3\xFB\xB3\xC6";                  /* 文件名称 */
constexpr const char* MOVE_TO_DIRECTORY = "\xB8\xFC\xB8\xC4\xC4\xBF\xC2\xBC";          /* 更改目录 */
constexpr const char* MOVE_SUBDIRECTORY = "\xB8\xFC\xB8\xC4\xD7\xD3\xC4\xBF\xC2\xBC";  /* 更改子目录 */

}  // namespace

std::string directory_number_of_entry(const std::string& entry) {
  const std::size_t first = entry.find('|');
  if (first == std::string::npos) return {};
  const std::size_t second = entry.find('|', first + 1);
  if (second == std::string::npos) return {};
  return entry.substr(first + 1, second - first - 1);
}

EditWindow::EditWindow(SessionState& state, QWidget* parent)
    : QDialog(parent), state_(state), mode_(state.edit_mode()) {
  setObjectName(QStringLiteral("EditWindow"));
  setWindowTitle(to_qt(FORM_CAPTION));
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  setFixedSize(client_size(273, 169));

  分组框1 = new QGroupBox(this);
  分组框1->setObjectName(QStringLiteral("分组框1"));
  分组框1->setGeometry(5, 1, 256, 135);
  标签1 = new QLabel(to_qt(FORM_LABEL_1), 分组框1);
  标签1->setObjectName(QStringLiteral("标签1"));
  标签1->move(11, 18);
  编辑框1 = new QLineEdit(分组框1);
  编辑框1->setObjectName(QStringLiteral("编辑框1"));
  编辑框1->setGeometry(78, 19, 160, 20);
  标签2 = new QLabel(to_qt(FORM_LABEL_2), 分组框1);
  标签2->setObjectName(QStringLiteral("标签2"));
  标签2->move(11, 54);
  // The combo box shares the password box's place; made first, so the password box is
  // the one in front until a mode that chooses a directory raises the combo box.
  组合框1 = new QComboBox(分组框1);
  组合框1->setObjectName(QStringLiteral("组合框1"));
  组合框1->setGeometry(78, 55, 160, 20);
  编辑框2 = new QLineEdit(分组框1);
  编辑框2->setObjectName(QStringLiteral("编辑框2"));
  编辑框2->setGeometry(78, 55, 160, 20);
  编辑框2->setEchoMode(QLineEdit::Password);
  标签3 = new QLabel(to_qt(HINT_EMPTY_PASSWORD), 分组框1);
  标签3->setObjectName(QStringLiteral("标签3"));
  标签3->move(78, 77);
  按钮1 = new QPushButton(to_qt(BUTTON_OK), 分组框1);
  按钮1->setObjectName(QStringLiteral("按钮1"));
  按钮1->setGeometry(31, 97, 80, 28);
  按钮2 = new QPushButton(to_qt(BUTTON_CANCEL), 分组框1);
  按钮2->setObjectName(QStringLiteral("按钮2"));
  按钮2->setGeometry(140, 97, 80, 28);
  for (QPushButton* b : {按钮1, 按钮2}) b->setAutoDefault(false);
  for (QLabel* l : {标签1, 标签2, 标签3}) {
    l->setTextFormat(Qt::PlainText);
    l->adjustSize();
  }
  connect(按钮1, &QPushButton::clicked, this, &EditWindow::on_ok);
  connect(按钮2, &QPushButton::clicked, this, &EditWindow::on_cancel);

  setWindowTitle(to_qt(state_.edit_caption()));

  auto set_labels = [this](const char* first, const char* second, bool hint) {
    标签1->setText(to_qt(first));
    标签2->setText(to_qt(second));
    标签1->adjustSize();
    标签2->adjustSize();
    标签3->setVisible(hint);
  };
  if (mode_ == edit_mode::CREATE_DIRECTORY) {
    set_labels(DIRECTORY_NAME, DIRECTORY_PASSWORD, true);
  } else if (mode_ == edit_mode::CREATE_SUBDIRECTORY) {
    // Both labels read the same here; the second stands beside the disabled box.
    set_labels(SUBDIRECTORY_NAME, SUBDIRECTORY_NAME, false);
    编辑框2->setEnabled(false);
  } else if (mode_ == edit_mode::RENAME_DIRECTORY) {
    set_labels(DIRECTORY_NAME, DIRECTORY_PASSWORD, false);
    编辑框1->setText(to_qt(state_.edit_name()));
    编辑框2->setText(to_qt(state_.edit_password_preset()));
  } else if (mode_ == edit_mode::RENAME_FILE) {
    set_labels(FILE_NAME, MOVE_TO_DIRECTORY, false);
    编辑框1->setText(to_qt(state_.edit_name()));
    fill_directory_choice();
  } else if (mode_ == edit_mode::EDIT_SUBDIRECTORY) {
    set_labels(SUBDIRECTORY_NAME, MOVE_SUBDIRECTORY, false);
    编辑框1->setText(to_qt(state_.edit_name()));
    fill_directory_choice();
  }
  // Only one of the two inputs in the shared place may take the keyboard.
  组合框1->setVisible(chooses_directory());
  编辑框2->setVisible(!chooses_directory());
  编辑框1->setFocus();
}

bool EditWindow::chooses_directory() const {
  return mode_ == edit_mode::RENAME_FILE || mode_ == edit_mode::EDIT_SUBDIRECTORY;
}

void EditWindow::fill_directory_choice() {
  组合框1->raise();
  const std::string current = state_.edit_value();
  int preselected = -1;
  // Kept as offered: a reload of the root list meanwhile must not shift the choice.
  index_ = state_.directory_index();
  const TextList& index = index_;
  for (std::size_t i = 0; i < index.size(); ++i) {
    组合框1->addItem(to_qt(text_before(index[i], "|")));
    // The number must match as a whole: directory 2 is not the entry of directory 12,
    // and confirming a wrong preselection would move the item there.
    if (preselected < 0 && !current.empty() && directory_number_of_entry(index[i]) == current)
      preselected = static_cast<int>(i);
  }
  组合框1->setCurrentIndex(preselected);
}

void EditWindow::on_ok() {
  state_.set_edit_name(from_qt(编辑框1->text()));
  if (chooses_directory()) {
    const TextList& index = index_;
    const int chosen = 组合框1->currentIndex();
    // No directory chosen: edit_value keeps its preset, the current directory, so the
    // item stays where it is.
    if (chosen >= 0 && static_cast<std::size_t>(chosen) < index.size())
      state_.set_edit_value(directory_number_of_entry(index[static_cast<std::size_t>(chosen)]));
  } else {
    state_.set_edit_value(from_qt(编辑框2->text()));
  }
  accept();
}

void EditWindow::on_cancel() {
  state_.set_edit_name("");
  state_.set_edit_value(EDIT_CANCELLED);
  reject();
}

}  // namespace corvane
