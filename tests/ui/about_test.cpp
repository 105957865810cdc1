// The about box shows the one version of the programs, in either language, and opens
// from the settings window; the application icon is there without an installed theme;
// the desktop client's own options are read after Qt has taken its own.
#include <QCommandLineParser>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include "corvane/version.h"
#include "tests/ui/ui_fixture.h"
#include "ui/dialogs/about_window.h"
#include "ui/dialogs/settings_window.h"
#include "ui/gui_options.h"
#include "ui/icons.h"
#include "ui/translation.h"

namespace corvane::test {
namespace {

class AboutTest : public GuiTest {
 protected:
  void TearDown() override {
    GuiTest::TearDown();
    set_display_language(Language::chinese);
  }
  TempDir home_;
  ScopedEnv home_env_{"HOME", home_.str()};
};

TEST_F(AboutTest, OpensFromTheSettingsWindowWithTheVersionInEitherLanguage) {
  struct Case {
    Language language;
    const char* about_button;
    const char* version_prefix;
    const char* close;
  } cases[] = {
      {Language::chinese, "关于...", "版本：", "关闭"},
      {Language::english, "About...", "Version: ", "Close"},
  };
  MainWindow& w = open_window();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.about_button);
    set_display_language(c.language);
    QString shown_version, close_text;
    bool about_opened = false;
    ModalScript script;
    script.then([&](QWidget* opened) {
      auto* settings = qobject_cast<SettingsWindow*>(opened);
      ASSERT_NE(settings, nullptr) << opened->metaObject()->className();
      EXPECT_EQ(settings->about_button->text(), qt(c.about_button));
      // The about box is modal over the settings window. It opens from the settings
      // window's own loop, once this handler has returned: the script's timer does not
      // fire again while its handler runs.
      QTimer::singleShot(0, settings, [settings] {
        settings->about_button->click();
        EXPECT_TRUE(settings->isVisible());
        settings->cancel_button->click();
      });
    });
    script.then([&](QWidget* opened) {
      auto* about = qobject_cast<AboutWindow*>(opened);
      ASSERT_NE(about, nullptr) << opened->metaObject()->className();
      about_opened = true;
      EXPECT_EQ(about->objectName(), QStringLiteral("about_window"));
      shown_version = about->version_label->text();
      close_text = about->close_button->text();
      about->close_button->click();
    });
    auto* button = child<QToolButton>(&w, "settings_button");
    ASSERT_NE(button, nullptr);
    button->click();
    EXPECT_TRUE(script.done());
    EXPECT_TRUE(script.unexpected().empty());
    EXPECT_TRUE(about_opened);
    EXPECT_EQ(shown_version, qt(c.version_prefix) + QString::fromUtf8(version()));
    EXPECT_EQ(close_text, qt(c.close));
  }
}

TEST_F(AboutTest, TheVersionStartsWithTheProjectVersion) {
  const std::string v = version();
  EXPECT_EQ(v.rfind(PROJECT_VERSION, 0), 0u) << v;
  // Nothing but the release, or the release and what git says after a "+".
  const std::string rest = v.substr(std::string(PROJECT_VERSION).size());
  EXPECT_TRUE(rest.empty() || rest[0] == '+') << v;
}

TEST(ApplicationIcon, IsDrawnWithoutAnInstalledTheme) {
  init_pictures();
  const QIcon icon = application_icon();
  ASSERT_FALSE(icon.isNull());
  const QImage image = icon.pixmap(32, 32).toImage();
  ASSERT_FALSE(image.isNull());
  // The tile is blue and the corners are transparent: the picture was drawn, not blank.
  const QColor centre = image.pixelColor(image.width() / 2, image.height() - 6);
  EXPECT_GT(centre.alpha(), 200);
  EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
}

TEST(GuiOptions, ReadsItsOwnOptionsAndRefusesTheRest) {
  struct Case {
    const char* name;
    QStringList arguments;  // after the program's name, as QApplication leaves them
    bool ok;
    GuiOptions expected;
    const char* error_part;  // for a refused line: a part of the message
  } cases[] = {
      {"nothing", {}, true, {}, ""},
      {"demo", {"--demo"}, true, {true, false, "", "", ""}, ""},
      {"hosts as two words", {"--domain", "d.localhost:8080", "--main-host", "m", "--shortener-host", "s"},
       true, {false, false, "d.localhost:8080", "m", "s"}, ""},
      {"hosts with =", {"--domain=d", "--no-skin"}, true, {false, true, "d", "", ""}, ""},
      {"unknown option", {"--demo", "--bogus"}, false, {}, "bogus"},
      {"missing value", {"--domain"}, false, {}, "domain"},
      {"stray word", {"--demo", "extra"}, false, {}, "unexpected argument extra"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QCommandLineParser parser;
    add_gui_options(parser);
    GuiOptions got;
    QString error;
    const bool ok = parse_gui_options(parser, QStringList{"corvane"} + c.arguments, got, error);
    EXPECT_EQ(ok, c.ok) << error.toStdString();
    if (!c.ok) {
      EXPECT_TRUE(error.contains(QString::fromUtf8(c.error_part))) << error.toStdString();
      continue;
    }
    EXPECT_EQ(got.demo, c.expected.demo);
    EXPECT_EQ(got.unskinned, c.expected.unskinned);
    EXPECT_EQ(got.domain, c.expected.domain);
    EXPECT_EQ(got.main_host, c.expected.main_host);
    EXPECT_EQ(got.shortener_host, c.expected.shortener_host);
  }
}

TEST(GuiOptions, HelpAndVersionAreAnsweredWithoutTheWindowSystem) {
  struct Case {
    std::vector<const char*> argv;
    bool asks;
  } cases[] = {
      {{"corvane", "--version"}, true},
      {{"corvane", "-platform", "offscreen", "--help"}, true},
      {{"corvane", "-v"}, true},
      {{"corvane", "--demo"}, false},
      {{"corvane", "--", "--help"}, false},
      {{"corvane"}, false},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.argv.back());
    EXPECT_EQ(asks_for_help_or_version(static_cast<int>(c.argv.size()), const_cast<char**>(c.argv.data())),
              c.asks);
  }
}

}  // namespace
}  // namespace corvane::test
