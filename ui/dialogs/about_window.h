#pragma once
// The about box: the program's name, icon, version (the same text as corvane --version)
// and licence. Opened from the settings window.
#include <QDialog>
#include <QIcon>

class QLabel;
class QPushButton;

namespace corvane {

// The application icon: the icon theme's (the installed hicolor icons), else the one
// carried in the program.
QIcon application_icon();

class AboutWindow : public QDialog {
  Q_OBJECT

 public:
  explicit AboutWindow(QWidget* parent = nullptr);

  QLabel* version_label;
  QPushButton* close_button;

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void show_texts();

  QLabel* description_label_ = nullptr;
  QLabel* licence_label_ = nullptr;
};

}  // namespace corvane
