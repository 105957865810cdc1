// The skin on the real windows: the carried engine applies the carried skin when the
// main window is made, every window made afterwards carries it, and without an engine
// the windows open unskinned.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPalette>

#include "app/skin.h"
#include "tests/ui/ui_fixture.h"
#include "ui/skin_style.h"

namespace corvane::test {
namespace {

// Puts the application's look back as the other tests expect it.
class SkinnedWindowTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    palette_ = QApplication::palette();
    sheet_ = qApp->styleSheet();
  }
  void TearDown() override {
    GuiTest::TearDown();
    qApp->setStyleSheet(sheet_);
    QApplication::setPalette(palette_);
  }
  QPalette palette_;
  QString sheet_;
};

TEST_F(SkinnedWindowTest, CreationHandlerAppliesTheCarriedSkinToEveryWindow) {
  if (skin_engine_image().empty()) GTEST_SKIP() << "built without the cross compiler";
  ASSERT_TRUE(load_skin_engine());

  int result = SKIN_UNAVAILABLE;
  bool unskinned_before = false;
  MainWindow::Hooks hooks;
  hooks.apply_skin = [&] {
    // Called from the creation handler: the controls are there, the skin comes first.
    unskinned_before = qApp->styleSheet().isEmpty();
    result = apply_carried_skin();
  };
  window_ = std::make_unique<MainWindow>(*objects_, hooks);
  window_->show();

  EXPECT_TRUE(unskinned_before);
  EXPECT_EQ(result, SKIN_APPLIED);
  const QString sheet = qApp->styleSheet();
  // The sheet reaches the application with its GBK names intact.
  EXPECT_TRUE(sheet.contains(qt("#超级列表框"))) << sheet.left(200).toStdString();
  EXPECT_TRUE(sheet.contains(QStringLiteral("QStatusBar")));
  // The palette of the skin: its window colour, also on a window made afterwards.
  EXPECT_EQ(window_->palette().color(QPalette::Window), QColor(0xee, 0xf2, 0xf7));
  QDialog later;
  EXPECT_EQ(later.palette().color(QPalette::Window), QColor(0xee, 0xf2, 0xf7));
  EXPECT_EQ(later.palette().color(QPalette::Disabled, QPalette::Text), QColor(0x98, 0xa4, 0xb2));
}

TEST_F(SkinnedWindowTest, WithoutAnEngineTheWindowsOpenUnskinned) {
  MemoryModule empty;
  EXPECT_EQ(apply_skin(empty, skin_data(), std::nullopt, 0, 0, 0), SKIN_UNAVAILABLE);

  // The start-up leaves the skin hook empty when the engine did not load.
  open_window();
  EXPECT_EQ(qApp->styleSheet(), sheet_);
  EXPECT_EQ(window().palette().color(QPalette::Window), palette_.color(QPalette::Window));
  EXPECT_TRUE(window().isVisible());
}

TEST(SkinStyleTest, PaletteEntriesGoToTheirGroups) {
  const QPalette before = QApplication::palette();
  SkinStyle style;
  style.palette = {{QPalette::Base, SKIN_GROUP_ALL, 0x102030},
                   {QPalette::Text, SKIN_GROUP_DISABLED, 0x405060},
                   {QPalette::Highlight, SKIN_GROUP_INACTIVE, 0x708090},
                   {99, SKIN_GROUP_ALL, 0xffffff}};  // not a role: ignored
  apply_skin_style(style);
  const QPalette p = QApplication::palette();
  EXPECT_EQ(p.color(QPalette::Active, QPalette::Base), QColor(0x10, 0x20, 0x30));
  EXPECT_EQ(p.color(QPalette::Disabled, QPalette::Base), QColor(0x10, 0x20, 0x30));
  EXPECT_EQ(p.color(QPalette::Disabled, QPalette::Text), QColor(0x40, 0x50, 0x60));
  EXPECT_EQ(p.color(QPalette::Active, QPalette::Text), before.color(QPalette::Active, QPalette::Text));
  EXPECT_EQ(p.color(QPalette::Inactive, QPalette::Highlight), QColor(0x70, 0x80, 0x90));
  QApplication::setPalette(before);
  qApp->setStyleSheet({});
}

}  // namespace
}  // namespace corvane::test
