#pragma once
// The captcha dialog: the picture for the state's captcha purpose and a box for its four
// characters. Writes captcha_answer: the typed text, or "" for cancel.
//
// Around the designed controls: a line below the buttons that says why an answer was
// not taken (its length) or why there is no picture (the transport's reason), and a
// retry button while the picture could not be fetched. The window is as wide as its
// caption needs, so the caption is not cut short in the title bar.
#include <QDialog>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

namespace corvane {

class ClickLabel;
class SessionState;

// The length of a captcha answer the service takes, in GBK bytes (a double-byte
// character counts twice).
inline constexpr int CAPTCHA_ANSWER_BYTES = 4;

class CaptchaWindow : public QDialog {
  Q_OBJECT

 public:
  explicit CaptchaWindow(SessionState& state, QWidget* parent = nullptr);

  ClickLabel* 图片框1;
  QLineEdit* 编辑框1;
  QPushButton* 按钮1;
  QPushButton* 按钮2;
  // Added: the message line and the retry button (hidden while there is nothing to say).
  QLabel* 标签_提示;
  QPushButton* 按钮_重试;

  // Fetches a new picture (without freezing the windows) and shows it; a failed fetch
  // shows the reason and offers to try again.
  void load_captcha_image();
  // The bytes of the picture shown, "" when none.
  const std::string& image_bytes() const { return image_; }
  // Whether the last fetch failed (no picture to read).
  bool image_failed() const { return image_failed_; }

 public slots:
  void on_ok();
  void on_cancel();

 private:
  // Shows text (GBK) on the message line, or hides the line for ""; the window grows
  // or shrinks below the designed controls to hold it.
  void show_message(const std::string& text, bool offer_retry);
  void fit_window();

  SessionState& state_;
  std::string image_;
  bool image_failed_ = false;
  int client_width_ = 0;
};

}  // namespace corvane
