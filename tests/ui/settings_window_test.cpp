// The settings window: how it opens, what it keeps in the settings file, and that the
// transfer engine and the downloads follow it at once.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <filesystem>

#include "platform/paths.h"
#include "tests/ui/ui_fixture.h"
#include "ui/dialogs/settings_window.h"
#include "ui/main/rows.h"
#include "ui/translation.h"

namespace corvane::test {
namespace {

namespace fs = std::filesystem;

// The values a test gives the window, and what the window shows when opened.
struct Values {
  QString directory;
  int transfers = 0;
  int language = 0;  // row of the language box: system, Chinese, English
};

class SettingsWindowTest : public GuiTest {
 protected:
  void TearDown() override {
    GuiTest::TearDown();
    set_display_language(Language::chinese);
  }

  // Opens the window with the settings button; the handler sees it and closes it.
  void open_settings(std::function<void(SettingsWindow&)> handler) {
    ModalScript script;
    script.then([handler](QWidget* w) {
      auto* settings = qobject_cast<SettingsWindow*>(w);
      ASSERT_NE(settings, nullptr) << w->metaObject()->className();
      EXPECT_EQ(settings->objectName(), QStringLiteral("settings_window"));
      handler(*settings);
      if (settings->isVisible()) settings->cancel_button->click();
    });
    auto* button = child<QToolButton>(&window(), "settings_button");
    ASSERT_NE(button, nullptr);
    button->click();
    EXPECT_TRUE(script.done());
    EXPECT_TRUE(script.unexpected().empty());
  }

  Values shown() {
    Values v;
    open_settings([&v](SettingsWindow& s) {
      v.directory = s.download_directory_edit->text();
      v.transfers = s.transfers_box->value();
      v.language = s.language_box->currentIndex();
    });
    return v;
  }

  void choose(const Values& v) {
    open_settings([v](SettingsWindow& s) {
      s.download_directory_edit->setText(v.directory);
      s.transfers_box->setValue(v.transfers);
      s.language_box->setCurrentIndex(v.language);
      s.ok_button->click();
    });
  }

  TempDir home_;
  ScopedEnv home_env_{"HOME", home_.str()};
  TempDir chosen_;
};

TEST_F(SettingsWindowTest, OpensWithTheDefaultsAndChangesNothingOnCancel) {
  MainWindow& w = open_window();
  auto* button = child<QToolButton>(&w, "settings_button");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->text(), qt("设置"));
  // Beside the designed buttons, over none of them.
  for (PictureButton* b : w.findChildren<PictureButton*>()) EXPECT_FALSE(b->geometry().intersects(button->geometry()));

  const Values v = shown();
  EXPECT_EQ(v.directory, qt(home_.str() + "/云存储_Downloads"));
  EXPECT_EQ(v.transfers, 2);
  EXPECT_EQ(v.language, 0);

  open_settings([](SettingsWindow& s) {
    s.transfers_box->setValue(5);
    s.cancel_button->click();
  });
  EXPECT_EQ(shown().transfers, 2);
  EXPECT_EQ(read_preference(PREFERENCE_TRANSFERS), "");
}

TEST_F(SettingsWindowTest, ChangedValuesAreKeptBesideTheSavedLogin) {
  save_login("demo", "demo");
  write_setting(SETTING_USER, "");  // no automatic login, but the section stays as it was
  open_window();
  ASSERT_NO_FATAL_FAILURE(choose({qt(chosen_.str() + "/下载"), 4, 2}));
  EXPECT_EQ(objects_->transfer_options.max_running, 4);
  EXPECT_EQ(display_language(), Language::english);

  const Values v = shown();
  EXPECT_EQ(v.directory, qt(chosen_.str() + "/下载"));
  EXPECT_EQ(v.transfers, 4);
  EXPECT_EQ(v.language, 2);
  EXPECT_EQ(download_directory(), platform::gbk_from_native(chosen_.path() / "下载"));
  EXPECT_EQ(saved(SETTING_PASS), "demo");

  // The next start finds the same values; the default folder is stored as no choice.
  ASSERT_NO_FATAL_FAILURE(choose({qt(home_.str() + "/云存储_Downloads/"), 1, 1}));
  EXPECT_EQ(display_language(), Language::chinese);
  EXPECT_EQ(read_preference(PREFERENCE_DOWNLOAD_DIRECTORY), "");
  EXPECT_EQ(read_preference(PREFERENCE_TRANSFERS), "1");
  EXPECT_EQ(read_preference(PREFERENCE_LANGUAGE), "zh");
}

TEST_F(SettingsWindowTest, StoredTransfersReachTheEngineAtTheStart) {
  write_preference(PREFERENCE_TRANSFERS, "3");
  open_window();
  EXPECT_EQ(objects_->transfer_options.max_running, 3);
  EXPECT_EQ(shown().transfers, 3);
  for (const char* stored : {"0", "6", "x", "3x"}) {
    SCOPED_TRACE(stored);
    write_preference(PREFERENCE_TRANSFERS, stored);
    EXPECT_EQ(stored_transfer_count(), 0);
  }
}

TEST_F(SettingsWindowTest, ANameWithoutAGbkFormIsRefused) {
  open_window();
  const QString emoji = qt(chosen_.str() + "/\xF0\x9F\x98\x80");
  ModalScript script;
  bool refused = false;
  script.then([&](QWidget* w) {
    auto* s = qobject_cast<SettingsWindow*>(w);
    ASSERT_NE(s, nullptr);
    s->download_directory_edit->setText(emoji);
    // OK opens a message box over the window; clicked from the event loop, so that this
    // handler returns and the script can answer that box.
    QTimer::singleShot(0, s->ok_button, &QPushButton::click);
  });
  script.then([&](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), qt("下载目录名称含有无法保存的字符"));
    refused = true;
    box->accept();
    // Back in the settings window, which is still open.
    QTimer::singleShot(0, [] {
      if (auto* s = qobject_cast<SettingsWindow*>(QApplication::activeModalWidget())) s->cancel_button->click();
    });
  });
  child<QToolButton>(&window(), "settings_button")->click();
  EXPECT_TRUE(refused);
  EXPECT_TRUE(script.done());
  EXPECT_EQ(read_preference(PREFERENCE_DOWNLOAD_DIRECTORY), "");
}

TEST_F(SettingsWindowTest, ControlCommaOpensIt) {
  MainWindow& w = open_window();
  QApplication::setActiveWindow(&w);
  ASSERT_TRUE(wait_until([&] { return QApplication::activeWindow() == &w; }));
  ModalScript script;
  bool opened = false;
  script.then([&](QWidget* d) {
    opened = d->objectName() == QStringLiteral("settings_window");
    static_cast<QDialog*>(d)->reject();
  });
  QTest::keyClick(&w, Qt::Key_Comma, Qt::ControlModifier);
  EXPECT_TRUE(wait_until([&] { return script.done(); }));
  EXPECT_TRUE(opened);
}

TEST_F(SettingsWindowTest, DownloadsLandInTheChosenFolder) {
  MainWindow& w = owner_session();
  ASSERT_NO_FATAL_FAILURE(choose({qt(chosen_.str() + "/到这里"), 2, 1}));

  ListModel& files = w.超级列表框->list();
  std::string number;
  for (int r = 0; r < files.row_count() && number.empty(); ++r)
    if (files.cell(r, 4) == "-") number = files.cell(r, 3);
  ASSERT_FALSE(number.empty());
  w.start_worker([&w, number] { w.load_file_list(number); });
  ASSERT_TRUE(wait_until([&] { return status(1) == "文件获取完成"; }));
  int row = -1;
  for (int r = 1; r < files.row_count() && row < 0; ++r)
    if (files.cell(r, 1) != "-") row = r;
  ASSERT_GT(row, 0);
  const fs::path expected = chosen_.path() / "到这里" / platform::native_path(files.cell(row, 0));

  w.超级列表框->select_row(row);
  w.on_download_clicked();
  ASSERT_TRUE(wait_until([&] { return fs::exists(expected) && w.running_workers() == 0; }));
  EXPECT_FALSE(fs::exists(home_.path() / "云存储_Downloads" / expected.filename()));
}

}  // namespace
}  // namespace corvane::test
