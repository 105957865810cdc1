#include "ui/dialogs/captcha_window.h"

#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <algorithm>

#include "http/transport_status.h"
#include "service/captcha.h"
#include "ui/click_label.h"
#include "ui/dispatcher.h"
#include "ui/qt_text.h"
#include "ui/ui_texts.h"
#include "ui/window_geometry.h"

namespace corvane {

namespace {

constexpr const char* LENGTH_HINT_HEAD = "\xC7\xEB\xCA\xE4\xC8\xEB"; /* 请输入 */
constexpr const char* LENGTH_HINT_TAIL = "\xCE\xBB\xD1\xE9\xD6\xA4\xC2\xEB"; /* 位验证码 */
constexpr const char* IMAGE_FAILED =
    "\xD1\xE9\xD6\xA4\xC2\xEB\xCD\xBC\xC6\xAC\xBB\xF1\xC8\xA1\xCA\xA7\xB0\xDC\xA3\xBA"; /* 验证码图片获取失败： */
constexpr const char* CLICK_TO_RETRY = "\xB5\xE3\xBB\xF7\xD6\xD8\xCA\xD4"; /* 点击重试 */
constexpr const char* RETRY = "\xD6\xD8\xCA\xD4"; /* 重试 */

constexpr int CAPTCHA_DESIGN_WIDTH = 136, CAPTCHA_DESIGN_HEIGHT = 129;
// The designed controls end here; what is added goes below.
constexpr int ADDED_TOP = 104;

// The client width a title bar needs to show caption whole: the text, the window icon
// and the close button (about a line height each, the button wider), and the margins.
// The title bar's font follows the system's scaling as the dialog's font does.
int caption_width(const QWidget& window, const QString& caption) {
  const QFontMetrics metrics(window.font());
  return metrics.horizontalAdvance(caption) + 5 * metrics.height();
}

// Why no picture came, for people: the transport's reason, or what was wrong with an
// answer that did come (ASCII).
std::string failure_reason(const TransportStatus& transport, const std::string& bytes) {
  if (!transport.ok()) return describe(transport);
  return bytes.empty() ? "empty answer" : "the answer is not a picture";
}

}  // namespace

CaptchaWindow::CaptchaWindow(SessionState& state, QWidget* parent) : QDialog(parent), state_(state) {
  setObjectName(QStringLiteral("CaptchaWindow"));
  setWindowTitle(to_qt(ui_text::CAPTCHA_CAPTION));
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  client_width_ = std::max(client_size(CAPTCHA_DESIGN_WIDTH, CAPTCHA_DESIGN_HEIGHT).width(),
                           caption_width(*this, windowTitle()));
  move(50, 50);

  图片框1 = new ClickLabel(this);
  图片框1->setObjectName(QStringLiteral("图片框1"));
  图片框1->setGeometry(5, 5, 120, 45);
  图片框1->setScaledContents(true);
  图片框1->setFrameShape(QFrame::StyledPanel);
  图片框1->setCursor(Qt::PointingHandCursor);
  图片框1->setAlignment(Qt::AlignCenter);
  编辑框1 = new QLineEdit(this);
  编辑框1->setObjectName(QStringLiteral("编辑框1"));
  编辑框1->setGeometry(5, 53, 120, 20);
  按钮1 = new QPushButton(to_qt(ui_text::OK), this);
  按钮1->setObjectName(QStringLiteral("按钮1"));
  按钮1->setGeometry(3, 76, 61, 25);
  按钮2 = new QPushButton(to_qt(ui_text::CANCEL), this);
  按钮2->setObjectName(QStringLiteral("按钮2"));
  按钮2->setGeometry(66, 76, 61, 25);
  标签_提示 = new QLabel(this);
  标签_提示->setObjectName(QStringLiteral("标签_提示"));
  标签_提示->setWordWrap(true);
  标签_提示->setTextFormat(Qt::PlainText);
  标签_提示->setStyleSheet(QStringLiteral("color: #c01c28;"));
  标签_提示->hide();
  按钮_重试 = new QPushButton(to_qt(RETRY), this);
  按钮_重试->setObjectName(QStringLiteral("按钮_重试"));
  按钮_重试->hide();
  for (QPushButton* b : {按钮1, 按钮2, 按钮_重试}) b->setAutoDefault(false);
  fit_window();

  connect(图片框1, &ClickLabel::pressed, this, &CaptchaWindow::load_captcha_image);
  connect(按钮_重试, &QPushButton::clicked, this, &CaptchaWindow::load_captcha_image);
  connect(按钮1, &QPushButton::clicked, this, &CaptchaWindow::on_ok);
  connect(按钮2, &QPushButton::clicked, this, &CaptchaWindow::on_cancel);
  // The length hint goes once the answer is being corrected.
  connect(编辑框1, &QLineEdit::textEdited, this, [this] {
    if (!image_failed_) show_message("", false);
  });

  load_captcha_image();
  编辑框1->setFocus();
}

void CaptchaWindow::load_captcha_image() {
  bool requested = false;
  std::string bytes;
  TransportStatus transport;
  run_keeping_ui_alive([&] {
    requested = !captcha_image_url(state_).empty();
    bytes = corvane::load_captcha_image(state_);
    // The record is the fetching thread's own: read it there.
    transport = last_transport_status();
  });
  // No picture for this purpose: nothing was asked, the picture box stays as it is.
  if (!requested) return;

  QPixmap picture;
  if (!bytes.empty())
    picture.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<uint>(bytes.size()));
  if (picture.isNull()) {
    // An error page or nothing at all: an empty box would only look like a captcha
    // that failed to draw. Say why, and that a click (or the button) tries again.
    image_.clear();
    image_failed_ = true;
    图片框1->setPixmap(QPixmap());
    图片框1->setText(to_qt(CLICK_TO_RETRY));
    show_message(std::string(IMAGE_FAILED) + failure_reason(transport, bytes), true);
    return;
  }
  image_ = std::move(bytes);
  image_failed_ = false;
  图片框1->setText(QString());
  图片框1->setPixmap(picture);
  show_message("", false);
}

void CaptchaWindow::on_ok() {
  const std::string code = from_qt(编辑框1->text());
  if (code.size() != static_cast<std::size_t>(CAPTCHA_ANSWER_BYTES)) {
    show_message(std::string(LENGTH_HINT_HEAD) + std::to_string(CAPTCHA_ANSWER_BYTES) + LENGTH_HINT_TAIL,
                 image_failed_);
    return;
  }
  state_.set_captcha_answer(code);
  accept();
}

void CaptchaWindow::on_cancel() {
  state_.set_captcha_answer("");
  reject();
}

void CaptchaWindow::show_message(const std::string& text, bool offer_retry) {
  标签_提示->setText(to_qt(text));
  标签_提示->setVisible(!text.empty());
  按钮_重试->setVisible(offer_retry);
  fit_window();
}

void CaptchaWindow::fit_window() {
  int bottom = client_size(CAPTCHA_DESIGN_WIDTH, CAPTCHA_DESIGN_HEIGHT).height();
  int y = ADDED_TOP;
  if (!标签_提示->isHidden()) {
    const int width = client_width_ - 10;
    const int height = 标签_提示->heightForWidth(width);
    标签_提示->setGeometry(5, y, width, height);
    y += height + 3;
  }
  if (!按钮_重试->isHidden()) {
    按钮_重试->setGeometry(3, y, 61, 25);
    y += 25 + 3;
  }
  bottom = std::max(bottom, y);
  setFixedSize(client_width_, bottom);
}

}  // namespace corvane
