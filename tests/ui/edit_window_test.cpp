// The create and edit dialog on its own: what each mode shows, the directory choice,
// and what its buttons and its close box hand back through the session values.
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include "tests/ui/ui_fixture.h"
#include "ui/dialogs/edit_window.h"

namespace corvane::test {
namespace {

// The session values a command sets before it opens the dialog (UTF-8 here).
struct Presets {
  // Only `caption` and `mode` must be given; the other values default to empty and the index to no
  // entries.
  const char* caption;
  const char* mode;
  const char* name = "";
  const char* value = "";
  const char* password_preset = "";
  std::vector<std::string> index = {};
};

// Each value is converted to GBK before it is stored, as a command would store it, so tests
// compare through `utf8`.
void preset(SessionState& state, const Presets& p) {
  state.set_edit_caption(gbk(p.caption));
  state.set_edit_mode(gbk(p.mode));
  state.set_edit_name(gbk(p.name));
  state.set_edit_value(gbk(p.value));
  state.set_edit_password_preset(gbk(p.password_preset));
  TextList index;
  for (const std::string& entry : p.index) index.push_back(gbk(entry));
  state.set_directory_index(index);
}

// Each entry is "name|number|"; the combo box lists only the names, e.g. "音乐视频" for "音乐视频|3|".
const std::vector<std::string> DEMO_INDEX = {"文档|1|", "照片|2|", "音乐视频|3|"};

TEST(EditWindowTest, FormControlsAndGeometry) {
  SessionState state;
  preset(state, {"请输入创建目录名称", "创建目录"});
  EditWindow w(state);
  EXPECT_EQ(w.objectName(), QStringLiteral("EditWindow"));
  EXPECT_EQ(w.size(), QSize(267, 145));  // 273 x 169 with its frame
  EXPECT_EQ(w.分组框1->geometry(), QRect(5, 1, 256, 135));
  // All eight controls sit in the group box, so their geometries below are relative to it.
  for (QWidget* c : std::initializer_list<QWidget*>{w.标签1, w.编辑框1, w.标签2, w.编辑框2, w.组合框1,
                                                    w.标签3, w.按钮1, w.按钮2})
    EXPECT_EQ(c->parentWidget(), w.分组框1) << c->objectName().toStdString();
  EXPECT_EQ(w.编辑框1->geometry(), QRect(78, 19, 160, 20));
  EXPECT_EQ(w.编辑框2->geometry(), QRect(78, 55, 160, 20));
  EXPECT_EQ(w.组合框1->geometry(), w.编辑框2->geometry());  // the two share one place
  EXPECT_EQ(w.按钮1->geometry(), QRect(31, 97, 80, 28));
  EXPECT_EQ(w.按钮2->geometry(), QRect(140, 97, 80, 28));
  EXPECT_EQ(w.按钮1->text(), qt("确 定"));
  EXPECT_EQ(w.按钮2->text(), qt("取 消"));
  EXPECT_EQ(w.标签3->text(), qt("提示：密码可以为空"));
  EXPECT_EQ(w.编辑框2->echoMode(), QLineEdit::Password);
}

// Only the file and sub-directory edits show the combo box in place of the password box; only
// creating a sub-directory disables the second box; only creating a directory, or an unknown mode,
// shows the hint.
TEST(EditWindowTest, EachModeShowsItsLabelsAndInputs) {
  struct Case {
    Presets presets;
    const char *label1, *label2, *box1, *box2;
    bool choice;        // 组合框1 instead of 编辑框2
    bool box2_enabled;
    bool hint;          // 标签3
  } cases[] = {
      {{"请输入创建目录名称", "创建目录", "old name"}, "目录名称", "目录密码", "", "", false, true, true},
      {{"请输入创建子目录名称", "创建子目录", "old name"}, "子目录名称", "子目录名称", "", "", false, false, false},
      {{"编辑目录数据", "目录重命名", "私密", "", "~~~~~~"}, "目录名称", "目录密码", "私密", "~~~~~~", false, true, false},
      {{"编辑目录数据", "目录重命名", "文档", "", ""}, "目录名称", "目录密码", "文档", "", false, true, false},
      {{"编辑文件数据", "文件重命名", "说明.txt", "2", "", DEMO_INDEX}, "文件名称", "更改目录", "说明.txt", "", true, true, false},
      {{"编辑子目录数据", "编辑子目录", "2023年", "1", "", DEMO_INDEX}, "子目录名称", "更改子目录", "2023年", "", true, true, false},
      // An unknown mode keeps the form as loaded, apart from the caption.
      {{"其他", "别的模式", "x"}, "目录名称：", "目录密码：", "", "", false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.presets.mode);
    SessionState state;
    preset(state, c.presets);
    EditWindow w(state);
    EXPECT_EQ(w.windowTitle(), qt(c.presets.caption));
    EXPECT_EQ(w.标签1->text(), qt(c.label1));
    EXPECT_EQ(w.标签2->text(), qt(c.label2));
    EXPECT_EQ(w.编辑框1->text(), qt(c.box1));
    EXPECT_EQ(w.编辑框2->text(), qt(c.box2));
    EXPECT_EQ(w.编辑框2->isEnabled(), c.box2_enabled);
    // `isHidden` is used because the window is never shown, so `isVisible` would be false for
    // every child.
    EXPECT_EQ(!w.组合框1->isHidden(), c.choice);
    EXPECT_EQ(!w.编辑框2->isHidden(), !c.choice);
    EXPECT_EQ(!w.标签3->isHidden(), c.hint);
    if (c.choice) {
      // The combo box lies over the password box: later in the stacking order.
      const QObjectList& order = w.分组框1->children();
      // Later siblings paint above earlier ones, so the combo box must follow the password box in
      // `children()`.
      EXPECT_GT(order.indexOf(w.组合框1), order.indexOf(w.编辑框2));
      ASSERT_EQ(w.组合框1->count(), 3);
      EXPECT_EQ(w.组合框1->itemText(0), qt("文档"));
      EXPECT_EQ(w.组合框1->itemText(2), qt("音乐视频"));
    } else {
      // Modes without a choice leave the combo box empty even when an index was set.
      EXPECT_EQ(w.组合框1->count(), 0);
    }
  }
}

// The current directory is preselected by its whole number: directory 2 must not pick
// the entry of directory 12 that merely contains "2" (confirming would move the item).
TEST(EditWindowTest, DirectoryChoicePreselectsTheEntryWithTheSameNumber) {
  // Entries numbered 12, 2, 21 and 3: a substring match on "2" would pick 旧档 (12) or Abc (21)
  // instead of 照片.
  const std::vector<std::string> index = {"旧档|12|", "照片|2|", "Abc|21|", "软件|3|"};
  struct Case {
    const char* name;
    std::vector<std::string> index;
    const char* current;
    int selected;
    const char* confirmed_value;  // edit_value after 确 定 without a change
  } cases[] = {
      {"number contained in an earlier one", index, "2", 1, "2"},
      {"first entry", index, "12", 0, "12"},
      {"number that is a prefix of none", index, "3", 3, "3"},
      {"no entry has it: nothing selected, kept", index, "7", -1, "7"},
      {"part of a name is no number", {"d12x|5|", "z|12|"}, "12", 1, "12"},
      {"empty index", {}, "2", -1, "2"},
  };
  // With current "7", nothing is selected (-1) and OK keeps "7"; with "d12x|5|", the "12" inside
  // the name is ignored and "z|12|" at index 1 is chosen.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both modes that show the directory choice must preselect in the same way.
    for (const char* mode : {"文件重命名", "编辑子目录"}) {
      SCOPED_TRACE(mode);
      SessionState state;
      preset(state, {"编辑文件数据", mode, "a.txt", c.current, "", c.index});
      EditWindow w(state);
      EXPECT_EQ(w.组合框1->count(), static_cast<int>(c.index.size()));
      EXPECT_EQ(w.组合框1->currentIndex(), c.selected);
      w.按钮1->click();
      EXPECT_EQ(utf8(state.edit_value()), c.confirmed_value);
      EXPECT_EQ(utf8(state.edit_name()), "a.txt");
    }
  }
}

TEST(EditWindowTest, ChoosingAnotherDirectoryGivesItsNumber) {
  SessionState state;
  preset(state, {"编辑文件数据", "文件重命名", "a.txt", "2", "", {"旧档|12|", "照片|2|", "私密|5|"}});
  EditWindow w(state);
  // Index 2 is 私密, so OK must store its number "5" in `edit_value` together with the typed name.
  w.组合框1->setCurrentIndex(2);
  w.编辑框1->setText(qt("新名字.txt"));
  w.按钮1->click();
  EXPECT_EQ(w.result(), QDialog::Accepted);
  EXPECT_EQ(utf8(state.edit_value()), "5");
  EXPECT_EQ(utf8(state.edit_name()), "新名字.txt");
}

// 确 定 writes both values, 取 消 writes "" and "取消了", the close box writes neither;
// the other exchange values stay as the command set them.
TEST(EditWindowTest, ButtonsAndCloseBoxHandBackTheirValues) {
  // Escape and the close box both leave the preset name and value untouched; only `cancel` writes
  // "" and "取消了".
  enum class Close { ok, cancel, close_box, escape };
  struct Case {
    const char* name;
    Presets presets;
    const char* typed_name;      // nullptr: left as shown
    const char* typed_password;  // nullptr: left as shown
    Close how;
    const char *name_after, *value_after;
  } cases[] = {
      {"create, confirmed", {"请输入创建目录名称", "创建目录", "", "before"}, "新目录", "pw", Close::ok, "新目录", "pw"},
      {"create, empty password", {"请输入创建目录名称", "创建目录", "", "before"}, "新目录", nullptr, Close::ok, "新目录", ""},
      {"create, cancelled", {"请输入创建目录名称", "创建目录", "", "before"}, "新目录", "pw", Close::cancel, "", "取消了"},
      {"create, close box", {"请输入创建目录名称", "创建目录", "", "before"}, "新目录", "pw", Close::close_box, "", "before"},
      {"create sub-directory, confirmed", {"请输入创建子目录名称", "创建子目录", "", "1"}, "子目录", nullptr, Close::ok, "子目录", ""},
      {"rename protected directory unchanged", {"编辑目录数据", "目录重命名", "私密", "~~~~~~", "~~~~~~"}, nullptr, nullptr, Close::ok, "私密", "~~~~~~"},
      {"rename directory, cancelled", {"编辑目录数据", "目录重命名", "私密", "~~~~~~", "~~~~~~"}, "x", "y", Close::cancel, "", "取消了"},
      {"rename file, close box", {"编辑文件数据", "文件重命名", "a.txt", "2", "", DEMO_INDEX}, "b.txt", nullptr, Close::close_box, "a.txt", "2"},
      {"rename file, escape", {"编辑文件数据", "文件重命名", "a.txt", "2", "", DEMO_INDEX}, "b.txt", nullptr, Close::escape, "a.txt", "2"},
      {"rename sub-directory, cancelled", {"编辑子目录数据", "编辑子目录", "2023年", "1", "", DEMO_INDEX}, "2024", nullptr, Close::cancel, "", "取消了"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SessionState state;
    preset(state, c.presets);
    EditWindow w(state);
    ModalScript script;
    script.then([&](QWidget* shown) {
      // The script must act on this very dialog, not on some other modal window.
      ASSERT_EQ(shown, &w);
      if (c.typed_name) w.编辑框1->setText(qt(c.typed_name));
      if (c.typed_password) w.编辑框2->setText(qt(c.typed_password));
      switch (c.how) {
        case Close::ok: w.按钮1->click(); break;
        case Close::cancel: w.按钮2->click(); break;
        case Close::close_box: w.close(); break;
        case Close::escape: QTest::keyClick(&w, Qt::Key_Escape); break;
      }
    });
    // `exec` returns only after the scripted step has closed the dialog.
    w.exec();
    EXPECT_TRUE(script.done());
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(utf8(state.edit_name()), c.name_after);
    EXPECT_EQ(utf8(state.edit_value()), c.value_after);
    // Caption, mode and password preset are never written back, whichever way the dialog closes.
    EXPECT_EQ(utf8(state.edit_caption()), c.presets.caption);
    EXPECT_EQ(utf8(state.edit_mode()), c.presets.mode);
    EXPECT_EQ(utf8(state.edit_password_preset()), c.presets.password_preset);
    EXPECT_TRUE(script.unexpected().empty());
  }
}

// Only the text between the first bar and a closing bar counts: "docs|12|" gives "12", while a
// missing closing bar or an empty number gives "".
TEST(EditWindowTest, DirectoryNumberOfEntry) {
  struct Case {
    const char *entry, *number;
  } cases[] = {{"docs|12|", "12"}, {"|3|", "3"}, {"docs|12", ""}, {"docs", ""}, {"a||", ""}, {"", ""}};
  for (const Case& c : cases) EXPECT_EQ(directory_number_of_entry(c.entry), c.number) << c.entry;
}

}  // namespace
}  // namespace corvane::test
