// The toolbar and context-menu commands through the real main window against the local
// service's demo space: which menu items a row allows, delete, create, edit, copy
// address and the task-list switch. What reached the service is read back from the
// listings it gives afterwards.
#include <QClipboard>
#include <QFileDialog>
#include <filesystem>
#include <fstream>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>

#include "core/names.h"
#include "http/page_fetcher.h"
#include "ui/dialogs/edit_window.h"
#include "ui/main/rows.h"
#include "tests/ui/ui_fixture.h"

namespace corvane::test {
namespace {

class CommandsTest : public GuiTest {
 protected:
  void TearDown() override {
    if (window_) {
      EXPECT_TRUE(settle());
    }
    GuiTest::TearDown();
  }

  MainWindow& visitor_session() {
    MainWindow& w = open_window();
    EXPECT_EQ(objects_->service_client.login("demo", std::nullopt, std::nullopt, 1), login_result::VISITOR);
    w.set_status(STATUS_IDENTITY_PART, gbk("游客身份"));
    w.start_worker([&w] { w.load_directory_list(); });
    EXPECT_TRUE(wait_for_session());
    EXPECT_TRUE(settle());
    return w;
  }

  ListModel& list() const { return window().超级列表框->list(); }
  std::string cell(int row, int column) const { return utf8(list().cell(row, column)); }

  int row_of(const std::string& name) const {
    for (int r = 0; r < list().row_count(); ++r)
      if (cell(r, 0) == name) return r;
    return -1;
  }
  bool shows(const std::string& name) const { return row_of(name) >= 0; }

  // Selects the row named name (UTF-8); false when there is none.
  bool select(const std::string& name) {
    const int r = row_of(name);
    window().超级列表框->select_row(r);
    return r >= 0;
  }

  void mark_status() { window().状态条->set_part(STATUS_MESSAGE_PART, gbk("mark")); }

  // The text in status part 1 and no worker left.
  bool wait_for_status(const std::string& text) {
    return wait_until([&] { return status(STATUS_MESSAGE_PART) == text && window().running_workers() == 0; });
  }
  bool files_loaded() { return wait_for_status("文件获取完成"); }
  bool top_level_loaded() {
    return wait_until([&] { return status(STATUS_MESSAGE_PART) == "目录获取完成"; }) && settle();
  }

  // Activates a directory row and waits for its file list.
  bool open_directory(const std::string& name) {
    if (!select(name)) return false;
    mark_status();
    window().on_file_list_activated({});
    return files_loaded() && cell(0, 0) == "返回上一级";
  }

  bool open_subdirectory(const std::string& name) {
    if (!select(name)) return false;
    window().on_file_list_activated({});
    return wait_until([&] { return cell(0, 0) == "返回上一级." && window().running_workers() == 0; });
  }

  // Reloads what the list shows and waits for it.
  bool reload() {
    const bool top = objects_->state.current_directory().empty();
    mark_status();
    window().refresh_listing();
    return top ? top_level_loaded() : files_loaded();
  }

  // From a file list back to the top level.
  // The poller that the top-level load starts would learn of the test's last change at
  // once and refresh the directory that was shown: this session takes the news first.
  bool go_up() {
    if (!select("返回上一级")) return false;
    std::string space, notice;
    objects_->service_client.read_space_status(space, notice);
    mark_status();
    window().on_file_list_activated({});
    return top_level_loaded();
  }

  std::string address_line(int n) const { return address_of_row(objects_->state.download_addresses(), n); }

  // A small local file to upload (UTF-8 name); returns its path.
  std::string local_file(const std::string& name) {
    const std::filesystem::path path = std::filesystem::path(temp_.str()) / name;
    write_file(path, "content of " + name);
    return path.string();
  }
  // The number of rows named name.
  int rows_named(const std::string& name) const {
    int n = 0;
    for (int r = 0; r < list().row_count(); ++r) n += cell(r, 0) == name;
    return n;
  }
  // Waits until an upload's reload shows name in the view and nothing runs.
  bool upload_shown(const std::string& name) {
    return wait_until([&] { return shows(name) && window().running_workers() == 0; });
  }
};

// The answers for an EditWindow: check what it shows, then act on it.
std::function<void(QWidget*)> on_edit_window(std::function<void(EditWindow&)> act) {
  return [act](QWidget* w) {
    auto* dialog = qobject_cast<EditWindow*>(w);
    ASSERT_NE(dialog, nullptr) << w->metaObject()->className();
    act(*dialog);
  };
}

struct MenuState {
  bool remove, edit, copy;
};

void expect_menu(MainWindow& w, const MenuState& expected) {
  w.update_context_menu();
  EXPECT_TRUE(w.菜单_刷新目录->isEnabled());
  EXPECT_EQ(w.菜单_删除->isEnabled(), expected.remove);
  EXPECT_EQ(w.菜单_编辑->isEnabled(), expected.edit);
  EXPECT_EQ(w.菜单_复制地址->isEnabled(), expected.copy);
}

// The items the menu allows on each kind of row, for the owner and for a visitor, who
// never gets "删    除".
class CommandsIdentityTest : public CommandsTest, public ::testing::WithParamInterface<bool> {
 protected:
  bool owner() const { return GetParam(); }
  MainWindow& session() { return owner() ? owner_session() : visitor_session(); }
};

INSTANTIATE_TEST_SUITE_P(OwnerAndVisitor, CommandsIdentityTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) { return std::string(p.param ? "Owner" : "Visitor"); });

TEST_P(CommandsIdentityTest, ContextMenuFollowsTheRowAndTheIdentity) {
  {
    const bool owner = this->owner();
    MainWindow& w = session();
    auto expect_row = [&](const char* name, MenuState as_owner) {
      SCOPED_TRACE(name);
      if (*name) {
        ASSERT_TRUE(select(name));
      } else {
        w.超级列表框->select_row(-1);
      }
      expect_menu(w, {as_owner.remove && owner, as_owner.edit, as_owner.copy});
    };
    expect_row("", {false, false, false});
    expect_row("文档", {true, true, false});
    expect_row("私密", {true, true, false});
    ASSERT_TRUE(open_directory("文档"));
    expect_row("", {false, false, false});
    expect_row("返回上一级", {false, false, false});
    expect_row("2023年", {true, true, false});
    expect_row("说明.txt", {true, true, true});
    ASSERT_TRUE(open_subdirectory("2023年"));
    expect_row("返回上一级.", {false, false, false});
    expect_row("会议记录.txt", {true, true, true});

    // The right click pops the menu up where the mouse is, with the same items.
    const QPoint at = w.超级列表框->viewport()->mapToGlobal(QPoint(5, 5));
    w.on_file_list_context_menu(at);
    EXPECT_TRUE(w.右键菜单->isVisible());
    EXPECT_EQ(w.右键菜单->pos(), at);
    EXPECT_TRUE(w.菜单_复制地址->isEnabled());
    EXPECT_EQ(w.菜单_删除->isEnabled(), owner);
    w.右键菜单->hide();
  }
}

TEST_F(CommandsTest, ToolbarDeleteIgnoresNoSelectionAndRefusesGoUpRows) {
  MainWindow& w = owner_session();
  ModalScript script;  // no question may open
  mark_status();
  w.超级列表框->select_row(-1);
  w.图形按钮_删除->click();
  EXPECT_EQ(status(STATUS_MESSAGE_PART), "mark");

  ASSERT_TRUE(open_directory("文档"));
  for (const char* go_up : {"返回上一级", "返回上一级."}) {
    SCOPED_TRACE(go_up);
    if (std::string(go_up) == "返回上一级.") {
      ASSERT_TRUE(open_subdirectory("2023年"));
    }
    ASSERT_TRUE(select(go_up));
    mark_status();
    w.图形按钮_删除->click();
    EXPECT_EQ(status(STATUS_MESSAGE_PART), "这个你都敢删除啊");
  }
  EXPECT_TRUE(script.unexpected().empty());

  // On any other row it asks first, and No ends it.
  script.then(answer_question("确定要删除\"会议记录.txt\"文件吗？", false));
  ASSERT_TRUE(select("会议记录.txt"));
  mark_status();
  w.图形按钮_删除->click();
  EXPECT_TRUE(script.done());
  EXPECT_EQ(status(STATUS_MESSAGE_PART), "mark");
  EXPECT_TRUE(shows("会议记录.txt"));
}

// Yes deletes and reloads the view the row came from; No sends nothing, which the
// next listing confirms.
TEST_F(CommandsTest, DeleteAsksThenDeletesAndReloads) {
  struct Case {
    const char* name;
    const char* directory;  // "" for the top level
    const char* row;
    const char* question;
    bool yes;
  } cases[] = {
      {"directory, no", "", "软件", "确定要删除\"软件\"目录吗？", false},
      {"directory, yes", "", "软件", "确定要删除\"软件\"目录吗？", true},
      {"file in a directory, no", "照片", "风景.bmp", "确定要删除\"风景.bmp\"文件吗？", false},
      {"file in a directory, yes", "照片", "风景.bmp", "确定要删除\"风景.bmp\"文件吗？", true},
      // The key z_<directory>_<name>_i names the sub-directory; the reload shows it went.
      {"sub-directory, no", "文档", "2023年", "确定要删除\"2023年\"目录吗？", false},
      {"sub-directory, yes", "文档", "2023年", "确定要删除\"2023年\"目录吗？", true},
  };
  MainWindow& w = owner_session();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!objects_->state.current_directory().empty()) {
      ASSERT_TRUE(go_up());
    }
    if (*c.directory) {
      ASSERT_TRUE(open_directory(c.directory));
    }
    ASSERT_TRUE(select(c.row));
    const int rows_before = list().row_count();
    ModalScript script;
    script.then(answer_question(c.question, c.yes));
    mark_status();
    w.on_menu_delete();
    EXPECT_TRUE(script.done());
    EXPECT_TRUE(script.unexpected().empty());
    if (!c.yes) {
      EXPECT_EQ(status(STATUS_MESSAGE_PART), "mark");
      ASSERT_TRUE(reload());
      EXPECT_TRUE(shows(c.row));
      EXPECT_EQ(list().row_count(), rows_before);
      continue;
    }
    EXPECT_EQ(status(STATUS_MESSAGE_PART), "文件删除成功");
    ASSERT_TRUE(*c.directory ? files_loaded() : top_level_loaded());
    EXPECT_FALSE(shows(c.row));
    EXPECT_EQ(list().row_count(), rows_before - 1);
    EXPECT_EQ(utf8(objects_->state.current_directory()).empty(), *c.directory == 0);
  }
}

// A sub-directory view is built from the parent's listing: the deleted file's row goes
// without a new listing, and its address line with it, so the rows below keep theirs.
TEST_F(CommandsTest, DeletingInASubdirectoryViewRemovesTheRowAndItsAddress) {
  MainWindow& w = owner_session();
  ASSERT_TRUE(open_directory("照片"));
  ASSERT_TRUE(open_subdirectory("截图"));
  ASSERT_EQ(list().row_count(), 3);
  const std::string first = cell(1, 0), second = cell(2, 0);
  const std::string second_address = address_line(2);
  ASSERT_FALSE(second_address.empty());
  ASSERT_NE(address_line(1), second_address);

  ModalScript script;
  script.then(answer_question("确定要删除\"" + first + "\"文件吗？", true));
  ASSERT_TRUE(select(first));
  w.on_menu_delete();
  EXPECT_TRUE(script.done());
  EXPECT_EQ(status(STATUS_MESSAGE_PART), "文件删除成功");
  ASSERT_EQ(list().row_count(), 2);
  EXPECT_EQ(cell(0, 0), "返回上一级.");
  EXPECT_EQ(cell(1, 0), second);
  EXPECT_EQ(address_line(1), second_address);
  EXPECT_EQ(address_line(2), "");
  EXPECT_EQ(w.running_workers(), 0);  // no reload was started

  // The service deleted it: the parent's next listing holds one file in 截图.
  ASSERT_TRUE(select("返回上一级."));
  mark_status();
  w.on_file_list_activated({});
  ASSERT_TRUE(files_loaded());
  ASSERT_TRUE(open_subdirectory("截图"));
  EXPECT_EQ(list().row_count(), 2);
  EXPECT_EQ(cell(1, 0), second);
}

TEST_F(CommandsTest, CreateDirectory) {
  struct Case {
    const char* name;
    const char* stale_name;  // edit_name left by an earlier command
    const char* typed_name;
    const char* password;
    enum { ok, cancel, close_box } how;
    const char* status;  // "mark": nothing happened
    const char* column4;
  } cases[] = {
      {"with a password", "", "加密新目录", "pw1", Case::ok, "目录创建成功", "加密文件夹"},
      {"without a password", "", "新目录", "", Case::ok, "目录创建成功", "-"},
      {"refused name", "", "a/b", "", Case::ok, "目录创建失败 (名称含有不允许的字符)", nullptr},
      {"name too long", "", "长名字长名字长名字长名字长名字长名字长名字长名字长名字长名字长名字长名字长名字长名字长名字长名字长名字1",
       "", Case::ok, "目录创建失败 (名称过长)", nullptr},
      {"name taken", "", "文档", "", Case::ok, "目录创建失败 (目录名称已存在)", nullptr},
      {"cancelled", "", "不要的目录", "", Case::cancel, "mark", nullptr},
      // Closing the dialog creates nothing, also when an earlier edit left a name.
      {"close box after an edit", "旧名字", "不要的目录", "", Case::close_box, "mark", nullptr},
  };
  MainWindow& w = owner_session();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    objects_->state.set_edit_name(gbk(c.stale_name));
    const int rows_before = list().row_count();
    const int named_before = rows_named(c.typed_name);
    ModalScript script;
    script.then(on_edit_window([&](EditWindow& d) {
      EXPECT_EQ(d.windowTitle(), qt("请输入创建目录名称"));
      EXPECT_EQ(utf8(objects_->state.edit_mode()), "创建目录");
      EXPECT_TRUE(d.编辑框1->text().isEmpty());
      d.编辑框1->setText(qt(c.typed_name));
      d.编辑框2->setText(qt(c.password));
      if (c.how == Case::ok) d.按钮1->click();
      else if (c.how == Case::cancel) d.按钮2->click();
      else d.close();
    }));
    mark_status();
    w.图形按钮_新建目录->click();
    EXPECT_TRUE(script.done());
    EXPECT_TRUE(script.unexpected().empty());
    EXPECT_EQ(status(STATUS_MESSAGE_PART), c.status);
    // The top-level create command leaves the exchange values empty.
    EXPECT_EQ(objects_->state.edit_name(), "");
    EXPECT_EQ(objects_->state.edit_value(), "");
    EXPECT_EQ(objects_->state.edit_caption(), "");
    if (c.column4) {
      ASSERT_TRUE(top_level_loaded());
      const int r = row_of(c.typed_name);
      ASSERT_GE(r, 0);
      EXPECT_EQ(cell(r, 4), c.column4);
    } else {
      ASSERT_TRUE(reload());
      EXPECT_EQ(rows_named(c.typed_name), named_before);
      EXPECT_EQ(list().row_count(), rows_before);
    }
  }
}

TEST_F(CommandsTest, CreateInsideADirectoryAsksForTheSubdirectoryAndItsUpload) {
  MainWindow& w = owner_session();
  ASSERT_TRUE(open_directory("文档"));
  const int rows_before = list().row_count();

  // Answering No to the upload question starts nothing; the name stays for later.
  {
    ModalScript script;
    script.then(on_edit_window([](EditWindow& d) {
      EXPECT_EQ(d.windowTitle(), qt("请输入创建子目录名称"));
      EXPECT_FALSE(d.编辑框2->isEnabled());
      d.编辑框1->setText(qt("新子目录"));
      d.按钮1->click();
    }));
    script.then(answer_question("创建子目录必须要有文件存在，是否上传文件？", false));
    mark_status();
    w.图形按钮_新建目录->click();
    EXPECT_TRUE(script.done());
    EXPECT_TRUE(script.unexpected().empty());
    EXPECT_EQ(status(STATUS_MESSAGE_PART), "mark");
    EXPECT_EQ(utf8(objects_->state.edit_name()), "新子目录");
    EXPECT_EQ(w.running_workers(), 0);
    EXPECT_EQ(w.超级列表框_任务列表->list().row_count(), 0);
  }
  // Cancelled or closed: no question at all, although the name from above is still set.
  for (bool cancel : {true, false}) {
    SCOPED_TRACE(cancel ? "cancel" : "close box");
    ModalScript script;
    script.then(on_edit_window([cancel](EditWindow& d) {
      d.编辑框1->setText(qt("不要"));
      if (cancel) d.按钮2->click();
      else d.close();
    }));
    w.图形按钮_新建目录->click();
    EXPECT_TRUE(script.done());
    EXPECT_TRUE(script.unexpected().empty());
  }
  ASSERT_TRUE(reload());
  EXPECT_EQ(list().row_count(), rows_before);

  // In a sub-directory view there is no deeper level: no dialog opens.
  ASSERT_TRUE(open_subdirectory("2023年"));
  ModalScript none;
  w.图形按钮_新建目录->click();
  EXPECT_EQ(status(STATUS_MESSAGE_PART), "子目录下是不能在创建子目录的");
  EXPECT_TRUE(none.unexpected().empty());
}

// Yes to the upload question: the chosen file goes up into the new sub-directory, which
// the service creates with it.
TEST_F(CommandsTest, CreatedSubdirectoryComesWithItsFirstUpload) {
  MainWindow& w = owner_session();
  ASSERT_TRUE(open_directory("软件"));
  const std::string path = temp_.str() + "/first.txt";
  {
    std::ofstream out(path, std::ios::binary);
    out << "first file\r\n";
  }
  ModalScript script;
  script.then(on_edit_window([](EditWindow& d) {
    d.编辑框1->setText(qt("新子目录"));
    d.按钮1->click();
  }));
  script.then(answer_question("创建子目录必须要有文件存在，是否上传文件？", true));
  script.then([path](QWidget* d) {
    auto* dialog = qobject_cast<QFileDialog*>(d);
    ASSERT_NE(dialog, nullptr) << d->metaObject()->className();
    dialog->setDirectory(QString::fromStdString(std::filesystem::path(path).parent_path().string()));
    dialog->selectFile(QString::fromStdString(path));
    static_cast<QDialog*>(dialog)->done(QDialog::Accepted);
  });
  w.图形按钮_新建目录->click();
  EXPECT_TRUE(script.done());
  ASSERT_TRUE(wait_until([&] { return shows("新子目录") && w.running_workers() == 0; }));
  EXPECT_TRUE(script.unexpected().empty());
  ASSERT_TRUE(open_subdirectory("新子目录"));
  EXPECT_TRUE(shows("first.txt"));
}

// A plain upload goes into the directory shown, whatever name an earlier command left
// behind: an edit's confirmed name, or a sub-directory whose creation was given up at
// the file dialog.
TEST_F(CommandsTest, PlainUploadsGoWhereTheUserIs) {
  MainWindow& w = owner_session();
  ASSERT_TRUE(open_directory("文档"));
  struct Case {
    const char* name;
    std::function<void(ModalScript&)> before;  // leaves a name behind
    const char* stale;                         // the name it left
    const char* upload;
  } cases[] = {
      {"after an edit",
       [&](ModalScript& script) {
         script.then(on_edit_window([](EditWindow& d) { d.按钮1->click(); }));
         ASSERT_TRUE(select("说明.txt"));
         w.on_menu_edit();
         ASSERT_EQ(status(STATUS_MESSAGE_PART), "文件编辑成功");
         ASSERT_TRUE(files_loaded());
       },
       "说明.txt", "after-edit.txt"},
      {"after a sub-directory given up at the file dialog",
       [&](ModalScript& script) {
         script.then(on_edit_window([](EditWindow& d) {
           d.编辑框1->setText(qt("ghost"));
           d.按钮1->click();
         }));
         script.then(answer_question("创建子目录必须要有文件存在，是否上传文件？", true));
         script.then(choose_file(""));
         w.图形按钮_新建目录->click();
       },
       "ghost", "after-ghost.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModalScript script;
    c.before(script);
    EXPECT_TRUE(script.done());
    EXPECT_EQ(utf8(objects_->state.edit_name()), c.stale);
    const int tasks_before = w.超级列表框_任务列表->model()->rowCount();

    script.then(choose_file(local_file(c.upload)));
    w.图形按钮_上传->click();
    EXPECT_TRUE(script.done());
    ASSERT_TRUE(upload_shown(c.upload));
    EXPECT_TRUE(script.unexpected().empty());
    EXPECT_EQ(w.超级列表框_任务列表->model()->rowCount(), tasks_before + 1);
    // A file row of the directory itself, and no sub-directory of the stale name.
    EXPECT_EQ(cell(0, 0), "返回上一级");
    EXPECT_NE(cell(row_of(c.upload), 1), "-");
    EXPECT_EQ(rows_named(c.stale), std::string(c.stale) == "说明.txt" ? 1 : 0);
    if (std::string(c.stale) == "说明.txt") {
      EXPECT_NE(cell(row_of(c.stale), 1), "-");  // still the file, not a sub-directory
    }
  }
}

// In a sub-directory view an upload goes into that sub-directory, and refreshing (as
// the status poller does on a change) keeps the view; a sub-directory gone meanwhile
// leaves its parent's files.
TEST_F(CommandsTest, SubdirectoryViewTakesUploadsAndSurvivesRefreshes) {
  MainWindow& w = owner_session();
  ASSERT_TRUE(open_directory("文档"));
  const std::string documents = objects_->state.current_directory();
  ASSERT_TRUE(open_subdirectory("2023年"));
  EXPECT_EQ(utf8(w.shown_subdirectory()), "2023年");

  ModalScript script;
  script.then(choose_file(local_file("into-2023.txt")));
  w.图形按钮_上传->click();
  EXPECT_TRUE(script.done());
  ASSERT_TRUE(upload_shown("into-2023.txt"));
  EXPECT_EQ(cell(0, 0), "返回上一级.");
  EXPECT_TRUE(shows("会议记录.txt"));
  // The file's address line is the one of its row.
  const std::string address = address_line(row_of("into-2023.txt"));
  EXPECT_NE(address.find("into-2023.txt"), std::string::npos) << address;

  // A refresh lists the parent again and shows the same sub-directory from it.
  ASSERT_TRUE(reload());
  EXPECT_EQ(cell(0, 0), "返回上一级.");
  EXPECT_TRUE(shows("into-2023.txt"));
  EXPECT_TRUE(shows("会议记录.txt"));
  EXPECT_EQ(objects_->state.current_directory(), documents);

  // The directory's own file list does not hold the file.
  ASSERT_TRUE(select("返回上一级."));
  mark_status();
  w.on_file_list_activated({});
  ASSERT_TRUE(files_loaded());
  EXPECT_FALSE(shows("into-2023.txt"));
  EXPECT_EQ(w.shown_subdirectory(), "");

  // Gone meanwhile: the refresh shows the parent's files.
  ASSERT_TRUE(open_subdirectory("2023年"));
  ASSERT_TRUE(objects_->service_client.delete_file("z_" + documents + "_" + gbk("2023年") + "_i", documents));
  ASSERT_TRUE(reload());
  EXPECT_EQ(cell(0, 0), "返回上一级");
  EXPECT_FALSE(shows("2023年"));
  EXPECT_TRUE(shows("说明.txt"));
  EXPECT_EQ(w.shown_subdirectory(), "");
}

// Names the service refuses are not sent; the status says why after the usual text.
TEST_F(CommandsTest, RefusedNamesSayWhy) {
  MainWindow& w = owner_session();
  const std::string long_name = std::string(97, 'n') + ".txt";  // 101 bytes
  ASSERT_EQ(long_name.size(), core::MAX_NAME_BYTES + 1);

  // An upload of a file whose name is too long: no task.
  ASSERT_TRUE(open_directory("软件"));
  const int tasks_before = w.超级列表框_任务列表->model()->rowCount();
  {
    ModalScript script;
    script.then(choose_file(local_file(long_name)));
    w.图形按钮_上传->click();
    EXPECT_TRUE(script.done());
    EXPECT_EQ(status(STATUS_MESSAGE_PART), "文件上传失败 (名称过长)");
    EXPECT_EQ(w.超级列表框_任务列表->model()->rowCount(), tasks_before);
    EXPECT_EQ(w.running_workers(), 0);
  }
  // A sub-directory name with "_" (it would split the ids that name it): no question.
  {
    ModalScript script;
    script.then(on_edit_window([](EditWindow& d) {
      d.编辑框1->setText(qt("a_b"));
      d.按钮1->click();
    }));
    w.图形按钮_新建目录->click();
    EXPECT_TRUE(script.done());
    EXPECT_TRUE(script.unexpected().empty());
    EXPECT_EQ(status(STATUS_MESSAGE_PART), "目录创建失败 (名称含有不允许的字符)");
  }
  // A file renamed to a name that is too long.
  {
    ModalScript script;
    script.then(on_edit_window([&](EditWindow& d) {
      d.编辑框1->setText(qt(long_name));
      d.按钮1->click();
    }));
    ASSERT_TRUE(select("README"));
    w.on_menu_edit();
    EXPECT_TRUE(script.done());
    EXPECT_EQ(status(STATUS_MESSAGE_PART), "文件编辑失败 (名称过长)");
    ASSERT_TRUE(reload());
    EXPECT_TRUE(shows("README"));
  }
  // A directory renamed to the name of another.
  ASSERT_TRUE(go_up());
  {
    ModalScript script;
    script.then(on_edit_window([](EditWindow& d) {
      d.编辑框1->setText(qt("照片"));
      d.按钮1->click();
    }));
    ASSERT_TRUE(select("软件"));
    w.on_menu_edit();
    EXPECT_TRUE(script.done());
    EXPECT_EQ(status(STATUS_MESSAGE_PART), "目录编辑失败 (目录名称已存在)");
  }
}

TEST(NameRules, WhatTheServiceRefuses) {
  struct Case {
    const char* name;  // UTF-8
    core::NameProblem plain, subdirectory;
  } cases[] = {
      {"说明.txt", core::NameProblem::none, core::NameProblem::none},
      {"", core::NameProblem::empty, core::NameProblem::empty},
      {" lead", core::NameProblem::bad_character, core::NameProblem::bad_character},
      {"trail ", core::NameProblem::bad_character, core::NameProblem::bad_character},
      {"a/b", core::NameProblem::bad_character, core::NameProblem::bad_character},
      {"a:b", core::NameProblem::bad_character, core::NameProblem::bad_character},
      {"a\tb", core::NameProblem::bad_character, core::NameProblem::bad_character},
      {"a_b", core::NameProblem::none, core::NameProblem::bad_character},
      // 表 is B1 ED in GBK; 怠 is B5 A1, harmless; 乗 is 81 5C: a trail byte of "\".
      {"表格", core::NameProblem::none, core::NameProblem::none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(core::name_problem(gbk(c.name)), c.plain);
    EXPECT_EQ(core::subdirectory_name_problem(gbk(c.name)), c.subdirectory);
  }
  // A trail byte that reads as "\" belongs to its character.
  EXPECT_EQ(core::name_problem("\x81\x5C.txt"), core::NameProblem::none);
  // A lead byte without its trail byte.
  EXPECT_EQ(core::name_problem("a\x81"), core::NameProblem::bad_character);
  EXPECT_EQ(core::name_problem(std::string(100, 'x')), core::NameProblem::none);
  EXPECT_EQ(core::name_problem(std::string(101, 'x')), core::NameProblem::too_long);
}

TEST_F(CommandsTest, EditRenamesAndMovesFiles) {
  MainWindow& w = owner_session();
  ASSERT_TRUE(open_directory("文档"));
  const std::string documents = objects_->state.current_directory();

  // Rename in place: the current directory is preselected.
  ModalScript script;
  script.then(on_edit_window([](EditWindow& d) {
    EXPECT_EQ(d.windowTitle(), qt("编辑文件数据"));
    EXPECT_EQ(d.编辑框1->text(), qt("notes.txt"));
    EXPECT_EQ(d.组合框1->currentText(), qt("文档"));
    d.编辑框1->setText(qt("笔记.txt"));
    d.按钮1->click();
  }));
  ASSERT_TRUE(select("notes.txt"));
  w.on_menu_edit();
  EXPECT_TRUE(script.done());
  EXPECT_EQ(status(STATUS_MESSAGE_PART), "文件编辑成功");
  EXPECT_EQ(utf8(objects_->state.edit_name()), "笔记.txt");  // kept after the command
  ASSERT_TRUE(files_loaded());
  EXPECT_TRUE(shows("笔记.txt"));
  EXPECT_FALSE(shows("notes.txt"));
  EXPECT_EQ(objects_->state.current_directory(), documents);

  // Moved to another directory through 组合框1.
  script.then(on_edit_window([](EditWindow& d) {
    d.组合框1->setCurrentIndex(d.组合框1->findText(qt("软件")));
    d.按钮1->click();
  }));
  ASSERT_TRUE(select("说明.txt"));
  w.on_menu_edit();
  EXPECT_TRUE(script.done());
  EXPECT_EQ(status(STATUS_MESSAGE_PART), "文件编辑成功");
  ASSERT_TRUE(files_loaded());
  EXPECT_FALSE(shows("说明.txt"));
  ASSERT_TRUE(go_up());
  ASSERT_TRUE(open_directory("软件"));
  EXPECT_TRUE(shows("说明.txt"));
  EXPECT_TRUE(script.unexpected().empty());
}

TEST_F(CommandsTest, EditRenamesSubdirectoriesAndDirectories) {
  MainWindow& w = owner_session();
  ModalScript script;

  // The protected directory: six tildes keep its password, confirmed or closed.
  for (bool close_box : {false, true}) {
    SCOPED_TRACE(close_box ? "close box" : "confirmed");
    // Renamed first, then the renamed one closed without a change.
    const std::string before = close_box ? "私密档" : "私密";
    const std::string after = "私密档";
    script.then(on_edit_window([&](EditWindow& d) {
      EXPECT_EQ(d.windowTitle(), qt("编辑目录数据"));
      EXPECT_EQ(d.编辑框1->text(), qt(before));
      EXPECT_EQ(d.编辑框2->text(), qt("~~~~~~"));
      if (close_box) {
        d.编辑框2->setText(QString());  // typed but not confirmed
        d.close();
        return;
      }
      d.编辑框1->setText(qt(after));
      d.按钮1->click();
    }));
    ASSERT_TRUE(select(before));
    w.on_menu_edit();
    EXPECT_TRUE(script.done());
    EXPECT_EQ(status(STATUS_MESSAGE_PART), "目录编辑成功");
    ASSERT_TRUE(top_level_loaded());
    const int r = row_of(after);
    ASSERT_GE(r, 0);
    EXPECT_EQ(cell(r, 4), "加密文件夹");
  }

  // An open directory starts with an empty password box; a new password protects it.
  script.then(on_edit_window([](EditWindow& d) {
    EXPECT_TRUE(d.编辑框2->text().isEmpty());
    d.编辑框2->setText(qt("5678"));
    d.按钮1->click();
  }));
  ASSERT_TRUE(select("音乐视频"));
  w.on_menu_edit();
  EXPECT_TRUE(script.done());
  EXPECT_EQ(status(STATUS_MESSAGE_PART), "目录编辑成功");
  ASSERT_TRUE(top_level_loaded());
  EXPECT_EQ(cell(row_of("音乐视频"), 4), "加密文件夹");

  // A sub-directory: renamed where it is.
  ASSERT_TRUE(open_directory("文档"));
  script.then(on_edit_window([](EditWindow& d) {
    EXPECT_EQ(d.windowTitle(), qt("编辑子目录数据"));
    EXPECT_EQ(d.标签2->text(), qt("更改子目录"));
    EXPECT_EQ(d.编辑框1->text(), qt("2023年"));
    EXPECT_EQ(d.组合框1->currentText(), qt("文档"));
    d.编辑框1->setText(qt("2024年"));
    d.按钮1->click();
  }));
  ASSERT_TRUE(select("2023年"));
  w.on_menu_edit();
  EXPECT_TRUE(script.done());
  EXPECT_EQ(status(STATUS_MESSAGE_PART), "子目录编辑成功");
  ASSERT_TRUE(files_loaded());
  EXPECT_TRUE(shows("2024年"));
  EXPECT_FALSE(shows("2023年"));
  EXPECT_TRUE(script.unexpected().empty());
}

// 取 消 ends every edit without a request and without a status text.
TEST_F(CommandsTest, CancelledEditSendsNothing) {
  MainWindow& w = owner_session();
  struct Case {
    const char* directory;
    const char* row;
  } cases[] = {{"", "文档"}, {"文档", "说明.txt"}, {"文档", "2023年"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    if (*c.directory && objects_->state.current_directory().empty()) {
      ASSERT_TRUE(open_directory(c.directory));
    }
    ModalScript script;
    script.then(on_edit_window([](EditWindow& d) {
      d.编辑框1->setText(qt("改了"));
      d.按钮2->click();
    }));
    ASSERT_TRUE(select(c.row));
    mark_status();
    w.on_menu_edit();
    EXPECT_TRUE(script.done());
    EXPECT_EQ(status(STATUS_MESSAGE_PART), "mark");
    EXPECT_EQ(w.running_workers(), 0);  // no reload either
    ASSERT_TRUE(reload());
    EXPECT_TRUE(shows(c.row));
    EXPECT_FALSE(shows("改了"));
  }
}

TEST_F(CommandsTest, VisitorEditIsRefusedByTheService) {
  MainWindow& w = visitor_session();
  ASSERT_TRUE(open_directory("软件"));
  ModalScript script;
  script.then(on_edit_window([](EditWindow& d) {
    d.编辑框1->setText(qt("mine.txt"));
    d.按钮1->click();
  }));
  ASSERT_TRUE(select("README"));
  w.on_menu_edit();
  EXPECT_TRUE(script.done());
  EXPECT_EQ(status(STATUS_MESSAGE_PART), "文件编辑失败");
  EXPECT_EQ(w.running_workers(), 0);
}

// The clipboard gets the shortener's short address of the row's download address: it
// leads back to that address.
TEST_F(CommandsTest, CopyAddressPutsTheShortAddressOnTheClipboard) {
  MainWindow& w = owner_session();
  ASSERT_TRUE(open_directory("文档"));
  struct Case {
    const char* subdirectory;  // "" for the directory's own file list
    const char* row;
  } cases[] = {{"", "说明.txt"}, {"2023年", "报表.xls"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    if (*c.subdirectory) {
      ASSERT_TRUE(open_subdirectory(c.subdirectory));
    }
    ASSERT_TRUE(select(c.row));
    const std::string address = address_line(row_of(c.row));
    ASSERT_FALSE(address.empty());
    QGuiApplication::clipboard()->clear();
    w.on_menu_copy_address();
    EXPECT_EQ(status(STATUS_MESSAGE_PART), "正在生成下载地址...");
    ASSERT_TRUE(wait_for_status("下载地址已复制到剪辑版"));
    const std::string copied = from_qt(QGuiApplication::clipboard()->text());
    EXPECT_EQ(copied.rfind("http://" + service_->shortener_host() + "/", 0), 0u) << copied;

    std::string location;
    FetchOptions options;
    options.no_redirect = true;
    options.redirect_location = &location;
    fetch_page(copied, options);
    EXPECT_EQ(location, address);
  }
}

// The task-list button and the tab headers switch the lists alike; whichever way the
// tab changes, the button's look and the toolbar follow it, and the toolbar keeps what
// the identity allows: a visitor never gets the owner's commands.
TEST_P(CommandsIdentityTest, TaskListSwitchAndTabHeadersKeepTheToolbarInStep) {
  MainWindow& w = session();
  const bool owner = this->owner();
  struct Button {
    QWidget* button;
    bool owner_only;
  };
  const Button buttons[] = {{w.图形按钮_上传, true}, {w.图形按钮_下载, false}, {w.图形按钮_刷新, false},
                            {w.图形按钮_新建目录, true}, {w.图形按钮_删除, true}};
  auto expect_files_shown = [&](bool files) {
    EXPECT_EQ(w.选择夹1->currentIndex(), files ? 0 : 1);
    EXPECT_EQ(w.图形按钮_任务列表->look(), files ? file_list_look() : task_list_look());
    for (const Button& b : buttons)
      EXPECT_EQ(b.button->isEnabled(), files && (owner || !b.owner_only)) << b.button->objectName().toStdString();
  };
  QTabBar* tabs = w.选择夹1->tabBar();
  auto click_tab = [&](int index) { QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(index).center()); };
  struct Step {
    const char* how;
    std::function<void()> act;
    bool files_after;
  } steps[] = {
      {"button to the tasks", [&] { w.图形按钮_任务列表->click(); }, false},
      {"button back", [&] { w.图形按钮_任务列表->click(); }, true},
      {"tab header to the tasks", [&] { click_tab(1); }, false},
      {"tab header back", [&] { click_tab(0); }, true},
      {"tab header to the tasks, button back", [&] { click_tab(1); }, false},
      {"button back after a tab header", [&] { w.图形按钮_任务列表->click(); }, true},
      {"button to the tasks again", [&] { w.图形按钮_任务列表->click(); }, false},
      {"tab header back after the button", [&] { click_tab(0); }, true},
  };
  expect_files_shown(true);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.how);
    step.act();
    expect_files_shown(step.files_after);
  }
}

// Without a session the tabs still switch, and the file commands stay disabled.
TEST_F(CommandsTest, TabsWithoutASessionLeaveTheCommandsDisabled) {
  MainWindow& w = open_window();
  ASSERT_FALSE(w.session_open());
  for (int index : {1, 0, 1}) {
    SCOPED_TRACE(index);
    w.选择夹1->setCurrentIndex(index);
    EXPECT_EQ(w.图形按钮_任务列表->look(), index == 0 ? file_list_look() : task_list_look());
    for (QWidget* b : {w.图形按钮_上传, w.图形按钮_下载, w.图形按钮_刷新, w.图形按钮_新建目录, w.图形按钮_删除})
      EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
  }
}

// A login that ends while the task list is shown leaves the file commands for the
// switch back.
TEST_F(CommandsTest, LoginEndingOverTheTaskListLeavesTheToolbarForTheSwitchBack) {
  save_login("demo", "demo");
  MainWindow& w = open_window();
  w.选择夹1->setCurrentIndex(1);
  ASSERT_TRUE(wait_for_session());
  ASSERT_TRUE(settle());
  EXPECT_EQ(w.选择夹1->currentIndex(), 1);
  for (QWidget* b : {w.图形按钮_上传, w.图形按钮_下载, w.图形按钮_刷新, w.图形按钮_新建目录, w.图形按钮_删除})
    EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
  w.选择夹1->setCurrentIndex(0);
  for (QWidget* b : {w.图形按钮_上传, w.图形按钮_下载, w.图形按钮_刷新, w.图形按钮_新建目录, w.图形按钮_删除})
    EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
}

TEST_F(CommandsTest, RefreshButtonAndMenuItemReloadTheList) {
  MainWindow& w = owner_session();
  for (int in_directory = 0; in_directory < 2; ++in_directory) {
    if (in_directory) {
      ASSERT_TRUE(open_directory("照片"));
    }
    auto loaded = [&] { return in_directory ? files_loaded() : top_level_loaded(); };
    mark_status();
    w.图形按钮_刷新->click();
    ASSERT_TRUE(loaded());
    mark_status();
    w.菜单_刷新目录->trigger();
    ASSERT_TRUE(loaded());
  }
  EXPECT_TRUE(shows("风景.bmp"));
}

}  // namespace
}  // namespace corvane::test
