// English beside Chinese: what the widgets show follows the display language, while the
// texts the code keeps, compares and sends stay the Chinese GBK ones.
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QTabWidget>

#include "tests/ui/ui_fixture.h"
#include "ui/message_box.h"
#include "ui/translation.h"

namespace corvane::test {
namespace {

// set_display_language is not tied to a window (the message-box test calls it with none open), so
// a language a test leaves set would carry into the next test; TearDown therefore puts Chinese
// back after the base teardown.
class TranslationTest : public GuiTest {
 protected:
  void TearDown() override {
    GuiTest::TearDown();
    set_display_language(Language::chinese);
  }
};

// status() gives the kept source text, while the part's label shows the translation; a text with
// no entry, composed or sent by the service, is shown unchanged in both languages.
TEST_F(TranslationTest, StatusPartsShowTheLanguageAndKeepTheSource) {
  MainWindow& w = open_window();
  struct Case {
    const char* name;
    const char* source;  // UTF-8 of the GBK text set
    const char* english;
  } cases[] = {
      {"fixed part", " 提示信息:", " Info:"},
      {"result text", "登录成功", "Logged in"},
      {"visitor", "游客身份", "Visitor"},
      {"abandoned", "放弃登录", "Login abandoned"},
      {"no translation", "文件：a.rar    开始下载...", "文件：a.rar    开始下载..."},
      {"service text", "空间:12.5M 剩余:987.5M 在线:3人", "空间:12.5M 剩余:987.5M 在线:3人"},
  };
  // English runs first and Chinese last, so the second pass also checks that the same labels show
  // the source again after a switch back.
  for (Language language : {Language::english, Language::chinese}) {
    set_display_language(language);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (language == Language::english ? " en" : " zh"));
      w.状态条->set_part(STATUS_MESSAGE_PART, gbk(c.source));
      EXPECT_EQ(status(STATUS_MESSAGE_PART), c.source);
      EXPECT_EQ(w.状态条->part_label(STATUS_MESSAGE_PART)->text(),
                qt(language == Language::english ? c.english : c.source));
    }
  }
}

// Switching the language redraws the texts of an already open window in place: its title, status
// label, tab, menu and column header.
TEST_F(TranslationTest, ALanguageChangeShowsTheOpenWindowAgain) {
  MainWindow& w = open_window();
  set_display_language(Language::english);
  EXPECT_EQ(w.windowTitle(), qt("Corvane Personal Cloud Disk Client"));
  EXPECT_EQ(w.状态条->part_label(STATUS_HINT_PART)->text(), qt(" Info:"));
  EXPECT_EQ(status(STATUS_HINT_PART), " 提示信息:");
  EXPECT_EQ(w.选择夹1->tabText(0), qt("Cloud folders"));
  EXPECT_EQ(w.菜单_删除->text(), qt("Delete"));
  EXPECT_EQ(w.超级列表框->model()->headerData(0, Qt::Horizontal).toString(), qt("File name"));
  // The translated header comes through the model's headerData, while column_title still returns
  // the GBK source.
  EXPECT_EQ(w.超级列表框->list().column_title(0), gbk("文件名称"));
  // The login button keeps its Chinese look, which the click handler compares.
  EXPECT_EQ(w.图形按钮_登录->text(), qt("Log in"));
  EXPECT_EQ(w.图形按钮_登录->look(), login_look());
  EXPECT_EQ(w.图形按钮_登录->look().caption, qt("登录"));
  EXPECT_FALSE(w.session_open());

  // Switching back restores every Chinese text, so the English texts replaced only what is shown
  // and not the kept values.
  set_display_language(Language::chinese);
  EXPECT_EQ(w.windowTitle(), qt("Corvane个人云网盘客户端版"));
  EXPECT_EQ(w.状态条->part_label(STATUS_HINT_PART)->text(), qt(" 提示信息:"));
  EXPECT_EQ(w.图形按钮_登录->text(), qt("登录"));
  EXPECT_EQ(w.超级列表框->model()->headerData(0, Qt::Horizontal).toString(), qt("文件名称"));
}

// ask_yes_no with a null parent translates its text, title and standard buttons; clicking No makes
// it return false.
TEST_F(TranslationTest, MessageBoxesShowTheLanguage) {
  set_display_language(Language::english);
  ModalScript script;
  script.then([](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), qt("Do you really want to quit?"));
    EXPECT_EQ(box->windowTitle(), qt("Information"));
    // The button text keeps the ampersand that marks its shortcut letter.
    EXPECT_EQ(box->button(QMessageBox::Yes)->text(), qt("&Yes"));
    box->button(QMessageBox::No)->click();
  });
  EXPECT_FALSE(ask_yes_no(nullptr, gbk("是否确定要退出?")));
  // A composed question has no translation and is shown as it is.
  script.then(answer_question("您确定要注销'demo'用户吗?", true));
  EXPECT_TRUE(ask_yes_no(nullptr, gbk("您确定要注销'demo'用户吗?")));
  EXPECT_TRUE(script.done());
}

// The locale variables are consulted in the order LC_ALL, LC_MESSAGES, LANG; only an English value
// gives English, and the C locale or any other language gives Chinese.
TEST(LanguageChoiceTest, TheSystemLanguageFollowsTheLocale) {
  struct Case {
    const char* name;
    const char* lc_all;
    const char* lc_messages;
    const char* lang;
    Language expected;
  } cases[] = {
      {"english lang", nullptr, nullptr, "en_US.UTF-8", Language::english},
      {"plain en", nullptr, nullptr, "en", Language::english},
      {"chinese lang", nullptr, nullptr, "zh_CN.UTF-8", Language::chinese},
      {"lc_all wins", "zh_CN.UTF-8", nullptr, "en_GB.UTF-8", Language::chinese},
      {"lc_all english", "en_GB.UTF-8", nullptr, "zh_CN.UTF-8", Language::english},
      {"lc_messages before lang", nullptr, "en_US.UTF-8", "zh_CN.GBK", Language::english},
      {"c locale", nullptr, nullptr, "C.UTF-8", Language::chinese},
      {"not english", nullptr, nullptr, "eo", Language::chinese},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A variable that is absent from a case is set to an empty string, which must count as unset:
    // in "lc_messages before lang", LC_ALL is empty and LC_MESSAGES en_US.UTF-8 wins over LANG
    // zh_CN.GBK.
    ScopedEnv all("LC_ALL", c.lc_all ? c.lc_all : ""), messages("LC_MESSAGES", c.lc_messages ? c.lc_messages : ""),
        lang("LANG", c.lang ? c.lang : "");
    EXPECT_EQ(system_language(), c.expected);
    // Only the system choice reads the locale; the two fixed choices give their own language
    // whatever it is.
    EXPECT_EQ(resolve_language(LanguageChoice::system), c.expected);
    EXPECT_EQ(resolve_language(LanguageChoice::chinese), Language::chinese);
    EXPECT_EQ(resolve_language(LanguageChoice::english), Language::english);
  }
  // Each choice survives a trip through its setting string, and an unknown string such as "fr"
  // falls back to the system choice.
  for (LanguageChoice choice : {LanguageChoice::system, LanguageChoice::chinese, LanguageChoice::english})
    EXPECT_EQ(language_choice_from_setting(language_setting(choice)), choice);
  EXPECT_EQ(language_choice_from_setting("fr"), LanguageChoice::system);
}

}  // namespace
}  // namespace corvane::test
