// Visiting a space through the real main window against the local service: the login
// dialog's visit choice, the visitor's identity and commands, and the protected
// directory that asks for its access password.
#include <QCheckBox>
#include <QPushButton>

#include "tests/ui/ui_fixture.h"
#include "ui/dialogs/access_password_window.h"
#include "ui/dialogs/login_window.h"
#include "ui/status_bar.h"

namespace corvane::test {
namespace {

// Ticks the visit choice, names the space and presses the login button.
std::function<void(QWidget*)> visit(std::string space) {
  return [space](QWidget* w) {
    auto* dialog = qobject_cast<LoginWindow*>(w);
    ASSERT_NE(dialog, nullptr) << w->metaObject()->className();
    EXPECT_EQ(dialog->选择框_游客->text(), qt("以游客身份访问"));
    dialog->选择框_游客->setChecked(true);
    EXPECT_FALSE(dialog->编辑框2->isEnabled()) << "no password for a visit";
    EXPECT_FALSE(dialog->选择框1->isEnabled()) << "a visit is not remembered";
    dialog->编辑框1->setText(qt(space));
    dialog->按钮_登录->click();
  };
}

// Answers the access-password dialog with password, or cancels it for nullptr.
std::function<void(QWidget*)> access_password(const char* password) {
  return [password](QWidget* w) {
    auto* dialog = qobject_cast<AccessPasswordWindow*>(w);
    ASSERT_NE(dialog, nullptr) << w->metaObject()->className();
    if (!password) {
      dialog->按钮2->click();
      return;
    }
    dialog->编辑框1->setText(qt(password));
    dialog->按钮1->click();
  };
}

class VisitorTest : public GuiTest {
 protected:
  void TearDown() override {
    if (window_) window_->end_status_poller();
    GuiTest::TearDown();
  }

  // Opens a visitor session on the demo space through the login dialog.
  void visit_demo() {
    MainWindow& w = open_window();
    ModalScript script;
    script.then(visit("demo"));
    w.图形按钮_登录->click();
    ASSERT_TRUE(script.done());
    ASSERT_TRUE(wait_for_session());
    EXPECT_TRUE(script.unexpected().empty());
  }

  // The list as the view shows it (its own model, whatever sorts or filters it).
  QAbstractItemModel& shown() const { return *window().超级列表框->model(); }
  QString shown_cell(int row, int column) const { return shown().index(row, column).data().toString(); }
  int row_named(const std::string& utf8_name) const {
    for (int r = 0; r < shown().rowCount(); ++r)
      if (shown_cell(r, 0) == qt(utf8_name)) return r;
    return -1;
  }

  // Opens the shown row as Enter on it does; the listing (and the dialogs it asks
  // through) has ended when this returns.
  void open_row(int row) {
    QAbstractItemView& view = *window().超级列表框;
    view.setCurrentIndex(shown().index(row, 0));
    QTest::keyClick(&view, Qt::Key_Return);
  }
};

TEST_F(VisitorTest, AVisitBrowsesWithTheVisitorsCommandsOnly) {
  save_login("owner", "");  // the owner's remembered account, no automatic login
  ASSERT_NO_FATAL_FAILURE(visit_demo());
  MainWindow& w = window();
  EXPECT_EQ(status(3), "游客身份");
  EXPECT_EQ(w.透明标签_用户显示->text(), qt("demo"));
  EXPECT_EQ(objects_->service_client.visitor.get(), 1);
  for (QWidget* c : std::initializer_list<QWidget*>{w.超级列表框, w.图形按钮_登录, w.图形按钮_下载, w.图形按钮_刷新,
                                                    w.图形按钮_任务列表, w.图形按钮_在线列表})
    EXPECT_TRUE(c->isEnabled()) << c->objectName().toStdString();
  for (QWidget* c : std::initializer_list<QWidget*>{w.图形按钮_上传, w.图形按钮_删除, w.图形按钮_新建目录,
                                                    w.图形按钮_下载记录, w.图形按钮_恢复删除文件})
    EXPECT_FALSE(c->isEnabled()) << c->objectName().toStdString();
  EXPECT_GT(shown().rowCount(), 0);
  EXPECT_GE(row_named("文档"), 0);
  // The visit wrote nothing into the settings file.
  EXPECT_EQ(saved(SETTING_USER), "owner");
  EXPECT_EQ(saved(SETTING_PASS), "");
}

TEST_F(VisitorTest, AProtectedDirectoryAsksForItsAccessPassword) {
  ASSERT_NO_FATAL_FAILURE(visit_demo());
  MainWindow& w = window();
  const int root_rows = shown().rowCount();
  const int protected_row = row_named("私密");
  ASSERT_GE(protected_row, 0);
  EXPECT_EQ(shown_cell(protected_row, 4), qt("加密文件夹"));
  const std::string number = from_qt(shown_cell(protected_row, 3));

  struct Attempt {
    const char* name;
    const char* password;  // nullptr: the dialog is cancelled
    const char* status;
    bool opened;
  } attempts[] = {
      // Neighbours differ in their status text: each attempt is seen to end.
      {"cancelled", nullptr, "操作已取消", false},
      {"wrong password", "0000", "访问密码错误", false},
      {"empty password", "", "操作已取消", false},
      {"right password", "1234", "文件获取完成", true},
  };
  for (const Attempt& a : attempts) {
    SCOPED_TRACE(a.name);
    ModalScript script;
    script.then(access_password(a.password));
    open_row(protected_row);
    EXPECT_TRUE(script.done()) << "the dialog was asked";
    EXPECT_TRUE(script.unexpected().empty());
    ASSERT_TRUE(wait_until([&] { return status(1) == a.status; })) << status(1);
    if (!a.opened) {
      // The view stays on the root directories.
      EXPECT_EQ(shown().rowCount(), root_rows);
      EXPECT_EQ(row_named("私密"), protected_row);
      EXPECT_EQ(objects_->state.current_directory(), "");
    }
  }
  EXPECT_GE(row_named("日记.txt"), 0);
  EXPECT_EQ(objects_->state.current_directory(), number);
  // The owner's commands stay disabled inside the directory too.
  for (QWidget* c : std::initializer_list<QWidget*>{w.图形按钮_上传, w.图形按钮_删除, w.图形按钮_新建目录})
    EXPECT_FALSE(c->isEnabled()) << c->objectName().toStdString();
}

TEST_F(VisitorTest, AVisitNeedsASpaceAndFailsForOneThatIsNotThere) {
  save_login("owner", "");
  MainWindow& w = open_window();
  {
    // One script at a time: a script without handlers closes any dialog it sees.
    ModalScript script;
    script.then([](QWidget* d) {
      auto* dialog = qobject_cast<LoginWindow*>(d);
      ASSERT_NE(dialog, nullptr);
      dialog->选择框_游客->setChecked(true);
      dialog->按钮_登录->click();  // no space named
      EXPECT_TRUE(dialog->isVisible());
      EXPECT_EQ(utf8(dialog->状态条1->part(0)), "请输入要访问的空间名");
      dialog->编辑框1->setText(qt("nobody"));
      dialog->按钮_登录->click();
    });
    w.图形按钮_登录->click();
    ASSERT_TRUE(script.done());
    ASSERT_TRUE(wait_for_login_end());
    EXPECT_EQ(status(1), "账号不存在");
    EXPECT_FALSE(w.session_open());
    EXPECT_EQ(saved(SETTING_USER), "owner") << "a failed visit keeps the owner's saved login";
  }

  // The dialog closed with its close box: the visit is tried again.
  ModalScript again;
  again.then([](QWidget* d) { d->close(); });
  w.图形按钮_登录->click();
  ASSERT_TRUE(again.done());
  ASSERT_TRUE(wait_for_login_end());
  EXPECT_EQ(status(1), "账号不存在");

  // Both boxes filled by the window itself (a saved login put back once the service
  // answers again): that is the owner's login, not a visit.
  w.编辑框_隐藏账号->setText(qt("demo"));
  w.编辑框_隐藏密码->setText(qt("demo"));
  w.图形按钮_登录->setEnabled(false);
  w.start_login_flow();
  ASSERT_TRUE(wait_for_session());
  EXPECT_EQ(status(3), "管理员身份");
  EXPECT_EQ(objects_->service_client.visitor.get(), 0);
}

}  // namespace
}  // namespace corvane::test
