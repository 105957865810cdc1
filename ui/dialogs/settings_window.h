#pragma once
// The settings window: where downloads go, how many transfers run at once and the
// language of the windows. The values live in the preferences section of the settings
// file; OK stores them and shows the new language at once, Cancel changes nothing.
#include <QDialog>
#include <string>

#include "ui/translation.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace corvane {

inline constexpr int MIN_TRANSFERS = 1;
inline constexpr int MAX_TRANSFERS = 5;

// The stored number of transfers at once, 0 when none is stored (or it is out of range).
int stored_transfer_count();
LanguageChoice stored_language_choice();

class SettingsWindow : public QDialog {
  Q_OBJECT

 public:
  // transfers: the number the transfer engine runs now, shown when none is stored.
  explicit SettingsWindow(int transfers, QWidget* parent = nullptr);

  QLineEdit* download_directory_edit;
  QPushButton* browse_button;
  QSpinBox* transfers_box;
  QComboBox* language_box;
  QPushButton* ok_button;
  QPushButton* cancel_button;
  QPushButton* about_button;  // the about box: version and licence

  // After OK: the number of transfers at once chosen.
  int transfers() const;

 public slots:
  void on_ok();
  void on_browse();
  void on_about();

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void show_texts();

  QWidget* labels_[3] = {};
};

}  // namespace corvane
