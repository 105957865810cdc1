#pragma once
// The small modal dialog that asks for a name and a second value: a directory password,
// or the directory a file or sub-directory moves to. The command that opens it sets
// edit_caption, edit_mode, edit_name, edit_value and edit_password_preset in the session
// values and reads edit_name and edit_value back when the dialog has closed; the dialog
// itself sends no request.
//
// "确 定" writes edit_name and edit_value, "取 消" writes "" and "取消了", and the close
// box (or Escape) writes neither, so the command then sees the values it preset.
#include <QDialog>
#include <string>
#include <vector>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace corvane {

class SessionState;

// The five values of edit_mode.
namespace edit_mode {
inline constexpr const char* CREATE_DIRECTORY = "\xB4\xB4\xBD\xA8\xC4\xBF\xC2\xBC";               /* 创建目录 */
inline constexpr const char* CREATE_SUBDIRECTORY = "\xB4\xB4\xBD\xA8\xD7\xD3\xC4\xBF\xC2\xBC";    /* 创建子目录 */
inline constexpr const char* RENAME_DIRECTORY = "\xC4\xBF\xC2\xBC\xD6\xD8\xC3\xFC\xC3\xFB";       /* 目录重命名 */
inline constexpr const char* RENAME_FILE = "\xCE\xC4\xBC\xFE\xD6\xD8\xC3\xFC\xC3\xFB";            /* 文件重命名 */
inline constexpr const char* EDIT_SUBDIRECTORY = "\xB1\xE0\xBC\xAD\xD7\xD3\xC4\xBF\xC2\xBC";      /* 编辑子目录 */
}  // namespace edit_mode

// What "取 消" leaves in edit_value.
inline constexpr const char* EDIT_CANCELLED = "\xC8\xA1\xCF\xFB\xC1\xCB"; /* 取消了 */

// The number field of a directory_index entry ("name|number|"): the text between the
// first and the second vertical bar, "" when the entry has no such field.
std::string directory_number_of_entry(const std::string& entry);

class EditWindow : public QDialog {
  Q_OBJECT

 public:
  explicit EditWindow(SessionState& state, QWidget* parent = nullptr);

  QGroupBox* 分组框1;
  QLabel* 标签1;
  QLineEdit* 编辑框1;
  QLabel* 标签2;
  QLineEdit* 编辑框2;
  QComboBox* 组合框1;
  QLabel* 标签3;
  QPushButton* 按钮1;
  QPushButton* 按钮2;

 public slots:
  void on_ok();
  void on_cancel();

 private:
  // The modes that offer the directories of directory_index in 组合框1.
  bool chooses_directory() const;
  void fill_directory_choice();

  SessionState& state_;
  std::string mode_;
  std::vector<std::string> index_;  // the directory_index entries offered in 组合框1
};

}  // namespace corvane
