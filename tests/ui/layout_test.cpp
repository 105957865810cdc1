// The main window's size and place: it can be narrowed whatever the status bar shows,
// a status text cut short shows whole as tooltip, and the window stays on the screen
// where it is remembered.
#include <QGuiApplication>
#include <QScreen>

#include "tests/ui/ui_fixture.h"
#include "ui/window_geometry.h"

namespace corvane::test {
namespace {

class LayoutTest : public GuiTest {
 protected:
  QRect available() const { return QGuiApplication::primaryScreen()->availableGeometry(); }
  // The window with the designed frame around its client area lies on the screen.
  void expect_on_screen(const MainWindow& w) const {
    EXPECT_TRUE(available().contains(QRect(w.pos(), w.size().grownBy(WINDOW_FRAME))))
        << w.x() << "," << w.y() << " " << w.width() << "x" << w.height();
  }
};

TEST_F(LayoutTest, TheWindowNarrowsAfterALogin) {
  save_login("demo", "demo");
  MainWindow& w = open_window();
  ASSERT_TRUE(wait_for_session());
  // The status poller's figures are the longest text the bar shows.
  ASSERT_TRUE(wait_until([&] { return status(4).find("---") == std::string::npos; }));
  QApplication::processEvents();
  const int designed = w.width();
  EXPECT_LE(w.minimumSizeHint().width(), 400);
  EXPECT_LE(w.minimumWidth(), 400);
  w.resize(400, w.height());
  QApplication::processEvents();
  EXPECT_EQ(w.width(), 400);
  // Long texts in the narrowed window do not widen it again.
  w.set_status(STATUS_MESSAGE_PART, std::string(300, 'x'));
  w.set_status(STATUS_SPACE_PART, std::string(300, 'y'));
  QApplication::processEvents();
  EXPECT_EQ(w.width(), 400);
  w.resize(designed, w.height());
  QApplication::processEvents();
  EXPECT_EQ(w.width(), designed);
}

TEST_F(LayoutTest, ACutStatusTextIsWholeInItsTooltip) {
  MainWindow& w = open_window();
  QApplication::processEvents();
  struct Case {
    const char* name;
    int part;
    std::string text;  // UTF-8
    bool cut;
  } cases[] = {
      {"short message", STATUS_MESSAGE_PART, "目录获取完成", false},
      {"long message", STATUS_MESSAGE_PART, "文件：" + std::string(120, 'a') + ".rar    开始下载...", true},
      {"long space figures", STATUS_SPACE_PART, "空间:1234567.89M 剩余:1234567.89M 在线:123456789人", true},
      {"short again", STATUS_MESSAGE_PART, "登录成功", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    w.状态条->set_part(c.part, gbk(c.text));
    QLabel* label = w.状态条->part_label(c.part);
    EXPECT_EQ(status(c.part), c.text);  // the text itself is kept whole
    EXPECT_EQ(w.状态条->shown_text(c.part), qt(c.text));
    if (c.cut) {
      EXPECT_NE(label->text(), qt(c.text));
      EXPECT_TRUE(label->text().endsWith(QChar(0x2026))) << label->text().toStdString();
      EXPECT_EQ(label->toolTip(), qt(c.text));
      EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width());
    } else {
      EXPECT_EQ(label->text(), qt(c.text));
      EXPECT_TRUE(label->toolTip().isEmpty());
    }
  }
  // A text that fits again takes the tooltip away.
  w.状态条->set_part(STATUS_SPACE_PART, gbk("空间:1M"));
  EXPECT_TRUE(w.状态条->part_label(STATUS_SPACE_PART)->toolTip().isEmpty());
}

TEST_F(LayoutTest, TheDesignedPlaceIsKeptOnTheScreen) {
  MainWindow& w = open_window();
  QApplication::processEvents();
  expect_on_screen(w);
  EXPECT_EQ(w.y(), 50);
  // As far left of 50 as the screen needs: the exit button is on the screen.
  EXPECT_EQ(w.x(), std::min(50, available().right() + 1 - (w.width() + WINDOW_FRAME_WIDTH)));
  EXPECT_EQ(w.size(), client_size(800, 470));
}

TEST_F(LayoutTest, ARememberedPlaceComesBackOnTheScreen) {
  const QRect screen = available();
  struct Case {
    const char* name;
    QRect stored;
    QRect expected;  // frame position and client size after the start
  } cases[] = {
      {"inside", QRect(100, 80, 500, 300), QRect(100, 80, 500, 300)},
      {"off to the right and below", QRect(screen.right() + 500, screen.bottom() + 400, 500, 300),
       QRect(screen.right() + 1 - 506, screen.bottom() + 1 - 324, 500, 300)},
      {"off to the left and above", QRect(-900, -700, 500, 300), QRect(screen.topLeft(), QSize(500, 300))},
      {"larger than the screen", QRect(0, 0, screen.width() + 400, screen.height() + 400),
       QRect(screen.topLeft(), QSize(screen.width() - 6, screen.height() - 24))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_preference(PREFERENCE_WINDOW, geometry_setting(c.stored));
    MainWindow& w = open_window();
    QApplication::processEvents();
    EXPECT_EQ(QRect(w.pos(), w.size()), c.expected);
    expect_on_screen(w);
    window_.reset();
  }
}

TEST_F(LayoutTest, ConfirmedCloseRemembersThePlace) {
  MainWindow& w = open_window();
  w.move(120, 90);
  w.resize(600, 400);
  QApplication::processEvents();
  ModalScript script;
  script.then(answer_question("是否确定要退出?", true));
  w.close();
  EXPECT_TRUE(script.done());
  EXPECT_EQ(read_preference(PREFERENCE_WINDOW), "120,90,600,400");
  EXPECT_EQ(geometry_from_setting("120,90,600,400"), QRect(120, 90, 600, 400));
  for (const char* bad : {"", "1,2,3", "1,2,3,4,5", "a,b,c,d", "1,2,0,4", "1,2,-3,4", "1,,3,4"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(geometry_from_setting(bad).has_value());
  }
}

}  // namespace
}  // namespace corvane::test
