/*
 * Presets the settings dialog from the stored preferences and, on OK, checks the directory and
 * writes all three preferences before switching the display language. The two free functions parse
 * the stored transfer count and language, and the constructor uses them to choose the initial
 * control values. Widgets are created with empty texts, and show_texts fills in every caption. It
 * runs again on each LanguageChange, so the dialog relabels itself in place. The language box's
 * rows, LANGUAGE_ROWS and LANGUAGE_NAMES are linked only by index, so the three must keep the same
 * order and length.
 */
#include "ui/dialogs/settings_window.h"

#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <charconv>
#include <iterator>

#include "app/settings.h"
#include "platform/paths.h"
#include "ui/dialogs/about_window.h"
#include "ui/main/rows.h"
#include "ui/message_box.h"
#include "ui/qt_text.h"
#include "ui/ui_texts.h"

namespace corvane {

namespace {

// The language box's rows, in this order.
constexpr LanguageChoice LANGUAGE_ROWS[] = {LanguageChoice::system, LanguageChoice::chinese,
                                            LanguageChoice::english};
// Entry i labels row i of LANGUAGE_ROWS.
constexpr const char* LANGUAGE_NAMES[] = {ui_text::LANGUAGE_SYSTEM, ui_text::LANGUAGE_CHINESE,
                                          ui_text::LANGUAGE_ENGLISH};

}  // namespace

int stored_transfer_count() {
  const std::string text = read_preference(PREFERENCE_TRANSFERS);
  int n = 0;
  // The whole text must be a number. "3" gives 3, while "" and "3x" fail this check and give 0.
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (error != std::errc() || end != text.data() + text.size()) return 0;
  // A value that parses but lies outside the range, such as "9", also gives 0, the same as nothing
  // stored.
  return n >= MIN_TRANSFERS && n <= MAX_TRANSFERS ? n : 0;
}

LanguageChoice stored_language_choice() {
  return language_choice_from_setting(read_preference(PREFERENCE_LANGUAGE));
}

SettingsWindow::SettingsWindow(int transfers, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("settings_window"));
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

  download_directory_edit = new QLineEdit(this);
  download_directory_edit->setObjectName(QStringLiteral("download_directory_edit"));
  download_directory_edit->setMinimumWidth(260);
  download_directory_edit->setText(to_qt(download_directory()));
  browse_button = new QPushButton(this);
  browse_button->setObjectName(QStringLiteral("browse_button"));
  browse_button->setAutoDefault(false);

  transfers_box = new QSpinBox(this);
  transfers_box->setObjectName(QStringLiteral("transfers_box"));
  transfers_box->setRange(MIN_TRANSFERS, MAX_TRANSFERS);
  const int stored = stored_transfer_count();
  // A stored count wins. Otherwise the engine's current count is clamped into range, so 8 shows as
  // 5 and 0 as 1.
  transfers_box->setValue(stored ? stored : std::clamp(transfers, MIN_TRANSFERS, MAX_TRANSFERS));

  language_box = new QComboBox(this);
  language_box->setObjectName(QStringLiteral("language_box"));
  // Rows are added without text; show_texts names them, so they can be relabelled later without
  // rebuilding the box.
  for (std::size_t i = 0; i < std::size(LANGUAGE_ROWS); ++i) language_box->addItem(QString());
  const LanguageChoice choice = stored_language_choice();
  // When no row matches, the box keeps row 0, which became current when the first item was added.
  for (std::size_t i = 0; i < std::size(LANGUAGE_ROWS); ++i)
    if (LANGUAGE_ROWS[i] == choice) language_box->setCurrentIndex(static_cast<int>(i));

  ok_button = new QPushButton(this);
  ok_button->setObjectName(QStringLiteral("ok_button"));
  // Enter presses OK; the other buttons opt out of auto-default so that focusing them does not
  // take Enter away from OK.
  ok_button->setDefault(true);
  cancel_button = new QPushButton(this);
  cancel_button->setObjectName(QStringLiteral("cancel_button"));
  cancel_button->setAutoDefault(false);
  about_button = new QPushButton(this);
  about_button->setObjectName(QStringLiteral("about_button"));
  about_button->setAutoDefault(false);

  auto* directory_row = new QHBoxLayout;
  directory_row->addWidget(download_directory_edit, 1);
  directory_row->addWidget(browse_button);
  auto* form = new QFormLayout;
  // Kept as QWidget* and cast back to QLabel in show_texts; indices 0 to 2 follow the form rows
  // below.
  for (QWidget*& label : labels_) label = new QLabel(this);
  form->addRow(labels_[0], directory_row);
  form->addRow(labels_[1], transfers_box);
  form->addRow(labels_[2], language_box);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(about_button);
  buttons->addStretch(1);
  buttons->addWidget(ok_button);
  buttons->addWidget(cancel_button);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(buttons);
  // Must run after every widget above exists, because it sets a text on each of them.
  show_texts();

  connect(browse_button, &QPushButton::clicked, this, &SettingsWindow::on_browse);
  connect(ok_button, &QPushButton::clicked, this, &SettingsWindow::on_ok);
  connect(cancel_button, &QPushButton::clicked, this, &QDialog::reject);
  connect(about_button, &QPushButton::clicked, this, &SettingsWindow::on_about);
}

int SettingsWindow::transfers() const { return transfers_box->value(); }

void SettingsWindow::show_texts() {
  setWindowTitle(display_text(ui_text::SETTINGS_CAPTION));
  static_cast<QLabel*>(labels_[0])->setText(display_text(ui_text::SETTINGS_DOWNLOAD_DIRECTORY));
  static_cast<QLabel*>(labels_[1])->setText(display_text(ui_text::SETTINGS_TRANSFERS));
  static_cast<QLabel*>(labels_[2])->setText(display_text(ui_text::SETTINGS_LANGUAGE));
  browse_button->setText(display_text(ui_text::SETTINGS_BROWSE));
  ok_button->setText(display_text(ui_text::OK));
  cancel_button->setText(display_text(ui_text::CANCEL));
  about_button->setText(display_text(ui_text::ABOUT_BUTTON));
  for (std::size_t i = 0; i < std::size(LANGUAGE_NAMES); ++i)
    language_box->setItemText(static_cast<int>(i), display_text(LANGUAGE_NAMES[i]));
}

void SettingsWindow::changeEvent(QEvent* event) {
  // The base handler runs first. A LanguageChange then rewrites every text through display_text,
  // and set_display_language in on_ok makes those texts the new language.
  QDialog::changeEvent(event);
  if (event->type() == QEvent::LanguageChange) show_texts();
}

void SettingsWindow::on_browse() {
  const QString chosen = QFileDialog::getExistingDirectory(
      this, display_text(ui_text::SETTINGS_CHOOSE_DIRECTORY), download_directory_edit->text());
  // An empty result means the chooser was cancelled, so the typed path stays as it was.
  if (!chosen.isEmpty()) download_directory_edit->setText(chosen);
}

void SettingsWindow::on_about() {
  AboutWindow about(this);
  about.exec();
}

void SettingsWindow::on_ok() {
  QString directory = download_directory_edit->text().trimmed();
  // Trailing separators are cut but one character always remains: "C:\dl\\" becomes "C:\dl", and
  // "/" stays "/".
  while (directory.size() > 1 && (directory.endsWith(QLatin1Char('/')) || directory.endsWith(QLatin1Char('\\'))))
    directory.chop(1);
  // Paths are GBK inside the program: a name without a GBK form would lead somewhere
  // else ("?" in its place), so it is refused here rather than at the first download.
  const std::string gbk = from_qt(directory);
  if (to_qt(gbk) != directory) {
    show_message_box(this, ui_text::SETTINGS_DIRECTORY_UNUSABLE);
    return;
  }
  // The default is stored as no choice, so it follows the user's home if that moves.
  const bool is_default = gbk.empty() || gbk == platform::download_root(ui_text::DOWNLOAD_FOLDER_NAME);
  // An empty box counts as the default too, so clearing the box returns the directory to the
  // default.
  write_preference(PREFERENCE_DOWNLOAD_DIRECTORY, is_default ? std::string() : gbk);
  write_preference(PREFERENCE_TRANSFERS, std::to_string(transfers_box->value()));
  // The clamp keeps the index within the three rows, so -1 (no current row) reads as the system
  // choice.
  const LanguageChoice choice = LANGUAGE_ROWS[std::clamp(language_box->currentIndex(), 0, 2)];
  write_preference(PREFERENCE_LANGUAGE, language_setting(choice));
  // The stored choice is resolved to a concrete language before it is applied, and only after all
  // three values have been written.
  set_display_language(resolve_language(choice));
  accept();
}

}  // namespace corvane
