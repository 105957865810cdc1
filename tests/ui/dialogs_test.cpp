// The three small dialogs as they open: captions, controls by name, texts, modes; the
// captcha dialog when its picture cannot be fetched, and its texts at a larger font.
#include <QBuffer>
#include <QCheckBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextLayout>
#include <mutex>

#include "service/captcha.h"
#include "tests/support/raw_server.h"

#include "tests/ui/ui_fixture.h"
#include "ui/click_label.h"
#include "ui/dialogs/access_password_window.h"
#include "ui/dialogs/captcha_window.h"
#include "ui/dialogs/login_window.h"
#include "ui/window_geometry.h"

namespace corvane::test {
namespace {

struct Text {
  const char* name;
  const char* text;
};

// Each named control shows its text (labels, buttons, check boxes).
void expect_texts(QWidget* window, std::initializer_list<Text> texts) {
  for (const Text& t : texts) {
    QWidget* w = window->findChild<QWidget*>(QString::fromUtf8(t.name));
    ASSERT_NE(w, nullptr) << t.name;
    QString shown;
    if (auto* label = qobject_cast<QLabel*>(w)) shown = label->text();
    else if (auto* button = qobject_cast<QAbstractButton*>(w)) shown = button->text();
    EXPECT_EQ(shown, qt(t.text)) << t.name;
  }
}

TEST(DialogsTest, LoginWindow) {
  QLineEdit account, password;
  LoginWindow w(account, password);
  EXPECT_EQ(w.windowTitle(), qt("云存储登录界面"));
  expect_texts(&w, {{"标签1", "云用户："}, {"标签2", "云密码："}, {"标签3", "注册云账号"},
                    {"标签4", "找回密码"}, {"选择框1", "下次是否自动登录"}, {"按钮_登录", "登 录"}});
  for (const char* name : {"分组框1", "编辑框1", "编辑框2", "状态条1"})
    EXPECT_NE(w.findChild<QWidget*>(QString::fromUtf8(name)), nullptr) << name;
  EXPECT_EQ(w.编辑框2->echoMode(), QLineEdit::Password);
  EXPECT_EQ(w.编辑框1->echoMode(), QLineEdit::Normal);
  EXPECT_FALSE(w.选择框1->isChecked());
  EXPECT_EQ(w.编辑框1->parentWidget(), w.分组框1);  // the group box holds the inputs

  // Pressing the registration label asks for the registration window; 标签4 does nothing.
  QSignalSpy register_requests(&w, &LoginWindow::register_requested);
  QTest::mousePress(w.标签3, Qt::LeftButton);
  QTest::mousePress(w.标签4, Qt::LeftButton);
  EXPECT_EQ(register_requests.count(), 1);
  QTest::mousePress(w.标签3, Qt::RightButton);
  EXPECT_EQ(register_requests.count(), 1);
}

TEST(DialogsTest, LoginWindowVisitChoice) {
  QLineEdit account, password;
  account.setText(qt("before"));
  password.setText(qt("secret"));
  LoginWindow w(account, password);
  w.show();
  EXPECT_EQ(w.选择框_游客->text(), qt("以游客身份访问"));
  EXPECT_FALSE(w.选择框_游客->isChecked());
  // Below the designed controls, above the status bar, which stays at the bottom.
  EXPECT_GE(w.选择框_游客->y(), w.选择框1->geometry().bottom());
  EXPECT_LE(w.选择框_游客->geometry().bottom(), w.状态条1->y());
  EXPECT_EQ(w.状态条1->geometry().bottom(), w.height() - 1);
  EXPECT_EQ(w.按钮_登录->geometry(), QRect(204, 83, 119, 30));

  w.选择框_游客->setChecked(true);
  EXPECT_FALSE(w.编辑框2->isEnabled());
  EXPECT_FALSE(w.选择框1->isEnabled());
  w.选择框_游客->setChecked(false);
  EXPECT_TRUE(w.编辑框2->isEnabled());
  EXPECT_TRUE(w.选择框1->isEnabled());

  // A visit hands over the space and no password.
  w.选择框_游客->setChecked(true);
  w.编辑框1->setText(qt("someone"));
  w.编辑框2->setText(qt("typed before ticking"));
  w.按钮_登录->click();
  EXPECT_EQ(w.result(), QDialog::Accepted);
  EXPECT_TRUE(w.visitor_chosen());
  EXPECT_EQ(account.text(), qt("someone"));
  EXPECT_TRUE(password.text().isEmpty());
}

TEST(DialogsTest, CaptchaWindowWithoutAKnownPurposeShowsNoPicture) {
  SessionState state;  // no captcha purpose: nothing is requested
  state.set_captcha_answer("keep");
  CaptchaWindow w(state);
  EXPECT_EQ(w.windowTitle(), qt(" 请输入验证码"));
  expect_texts(&w, {{"按钮1", "确定"}, {"按钮2", "取消"}});
  EXPECT_EQ(w.图片框1->size(), QSize(120, 45));
  EXPECT_TRUE(w.image_bytes().empty());
  // Only exactly four bytes are accepted; a double-byte character counts twice.
  struct Case {
    const char* typed;
    bool accepted;
  } cases[] = {{"abc", false}, {"abcde", false}, {"", false}, {"验证", true}, {"ab1Z", true}};
  for (const Case& c : cases) {
    w.编辑框1->setText(qt(c.typed));
    w.按钮1->click();
    EXPECT_EQ(w.result() == QDialog::Accepted, c.accepted) << c.typed;
    EXPECT_EQ(state.captcha_answer(), c.accepted ? gbk(c.typed) : "keep") << c.typed;
    w.setResult(QDialog::Rejected);
    state.set_captcha_answer("keep");
  }
  w.按钮2->click();
  EXPECT_EQ(state.captcha_answer(), "");
}

// A label shows all of its text: inside the window, tall enough for its wrapped lines.
void expect_label_whole(const QDialog& window, const QLabel& label) {
  EXPECT_TRUE(label.isVisible());
  EXPECT_TRUE(window.rect().contains(label.geometry())) << label.text().toStdString();
  EXPECT_GE(label.height(), label.heightForWidth(label.width())) << label.text().toStdString();
  // Laid out as a wrapped label lays it out, no line is wider than the label.
  QTextLayout layout(label.text(), label.font());
  QTextOption option;
  option.setWrapMode(QTextOption::WordWrap);
  layout.setTextOption(option);
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(label.width());
    EXPECT_LE(line.naturalTextWidth(), label.width()) << label.text().toStdString();
  }
  layout.endLayout();
}

TEST(DialogsTest, CaptchaWindowCaptionAndLengthHintFitAtEveryTextSize) {
  for (double scale : {1.0, 1.5}) {
    SCOPED_TRACE(scale);
    ScaledFont font(scale);
    SessionState state;
    CaptchaWindow w(state);
    w.show();
    // The caption in the title bar beside the window icon and the close button.
    const QFontMetrics metrics(w.font());
    EXPECT_GE(w.width(), metrics.horizontalAdvance(w.windowTitle()) + 3 * metrics.height());
    // The designed controls keep their places.
    EXPECT_EQ(w.图片框1->geometry(), QRect(5, 5, 120, 45));
    EXPECT_EQ(w.编辑框1->geometry(), QRect(5, 53, 120, 20));
    EXPECT_EQ(w.按钮1->geometry(), QRect(3, 76, 61, 25));
    EXPECT_EQ(w.按钮2->geometry(), QRect(66, 76, 61, 25));
    EXPECT_FALSE(w.标签_提示->isVisible());

    // Three characters: refused, and the dialog says how many it wants.
    w.编辑框1->setText(qt("abc"));
    w.按钮1->click();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.标签_提示->text(), qt("请输入4位验证码"));
    expect_label_whole(w, *w.标签_提示);
    EXPECT_FALSE(w.按钮_重试->isVisible()) << "nothing to retry";
    // Typing again takes the hint away.
    QTest::keyClick(w.编辑框1, Qt::Key_D);
    EXPECT_FALSE(w.标签_提示->isVisible());
    w.按钮1->click();
    EXPECT_EQ(state.captcha_answer(), "abcd");
  }
}

// A picture the service does not give: the dialog says why instead of showing an empty
// box, and a retry fetches it once the service answers.
TEST(DialogsTest, CaptchaWindowSaysWhyThereIsNoPictureAndTriesAgain) {
  std::mutex mutex;
  std::string answer;
  RawServer server([&](const RawRequest&) {
    std::lock_guard lock(mutex);
    return answer;
  });
  RawServer stopped([](const RawRequest&) { return std::string(); });
  stopped.stop();

  QImage image(60, 20, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(image.save(&buffer, "PNG"));
  const std::string picture(png.constData(), static_cast<std::size_t>(png.size()));

  struct Case {
    const char* name;
    int port;
    std::string answer;
    const char* reason;
  } cases[] = {
      {"nothing listens", stopped.port(), "", "connection refused"},
      {"an error page", server.port(),
       RawServer::response("<html>busy</html>", "", "503 Service Unavailable"), "HTTP 503"},
      {"a page instead of a picture", server.port(), RawServer::response("<html>login first</html>"),
       "the answer is not a picture"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      std::lock_guard lock(mutex);
      answer = c.answer;
    }
    set_endpoints({"corvane.localhost", "127.0.0.1:" + std::to_string(c.port), "s.corvane.localhost"});
    SessionState state;
    state.set_captcha_purpose(CAPTCHA_BACKEND_LOGIN);
    CaptchaWindow w(state);
    w.show();
    EXPECT_TRUE(w.image_failed());
    EXPECT_TRUE(w.image_bytes().empty());
    EXPECT_EQ(w.图片框1->text(), qt("点击重试"));
    EXPECT_EQ(w.标签_提示->text(), qt("验证码图片获取失败：") + QString::fromLatin1(c.reason));
    expect_label_whole(w, *w.标签_提示);
    ASSERT_TRUE(w.按钮_重试->isVisible());
    EXPECT_TRUE(w.rect().contains(w.按钮_重试->geometry()));
    EXPECT_TRUE(w.按钮2->isEnabled()) << "cancel stays offered";

    // The service answers again: the retry shows the picture and the message goes.
    set_endpoints({"corvane.localhost", "127.0.0.1:" + std::to_string(server.port()), "s.corvane.localhost"});
    {
      std::lock_guard lock(mutex);
      answer = RawServer::response(picture, "Content-Type: image/png\r\n");
    }
    w.按钮_重试->click();
    EXPECT_FALSE(w.image_failed());
    EXPECT_EQ(w.image_bytes(), picture);
    EXPECT_TRUE(w.图片框1->text().isEmpty());
    EXPECT_FALSE(w.标签_提示->isVisible());
    EXPECT_FALSE(w.按钮_重试->isVisible());
    EXPECT_EQ(w.height(), client_size(136, 129).height());
    w.按钮2->click();
    EXPECT_EQ(state.captcha_answer(), "");
  }
  set_endpoints(default_endpoints());
}

TEST(DialogsTest, AccessPasswordWindow) {
  SessionState state;
  AccessPasswordWindow w(state);
  EXPECT_EQ(w.windowTitle(), qt(" 请输入访问密码"));
  expect_texts(&w, {{"按钮1", "确定"}, {"按钮2", "取消"}});
  EXPECT_NE(w.findChild<QGroupBox*>(QString::fromUtf8("分组框1")), nullptr);
  EXPECT_EQ(w.编辑框1->echoMode(), QLineEdit::Normal);
}

}  // namespace
}  // namespace corvane::test
