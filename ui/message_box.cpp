#include "ui/message_box.h"

#include <QMessageBox>
#include <QPushButton>

#include "service/prompter.h"
#include "ui/translation.h"
#include "ui/ui_texts.h"

namespace corvane {

namespace {

int run_box(QWidget* parent, const std::string& text, const std::string& title, bool question) {
  // Fixed texts are shown in the display language; a composed one (a question that
  // names a file) has no translation and is shown as it is.
  QMessageBox box(question ? QMessageBox::Question : QMessageBox::Information,
                  display_text(title.empty() ? std::string(DEFAULT_MESSAGE_TITLE) : title),
                  display_text(text), QMessageBox::NoButton, parent);
  box.setWindowModality(Qt::ApplicationModal);
  if (question) {
    box.addButton(QMessageBox::Yes)->setText(display_text(ui_text::MESSAGE_YES));
    box.addButton(QMessageBox::No)->setText(display_text(ui_text::MESSAGE_NO));
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::No);
  } else {
    box.addButton(QMessageBox::Ok)->setText(display_text(ui_text::OK));
  }
  return box.exec();
}

}  // namespace

bool ask_yes_no(QWidget* parent, const std::string& text, const std::string& title) {
  return run_box(parent, text, title, true) == QMessageBox::Yes;
}

void show_message_box(QWidget* parent, const std::string& text, const std::string& title) {
  run_box(parent, text, title, false);
}

}  // namespace corvane
