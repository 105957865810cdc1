/*
 * Builds the about dialog and the application icon. application_icon() takes the icon theme's icon
 * under APPLICATION_ID and otherwise uses carried_icon(), which renders the embedded SVG into
 * pixmaps of seven square sizes. The dialog puts the icon beside a column of name, description,
 * version and licence, with the close button at the right below them. All translated texts are set
 * only in show_texts(), which runs once from the constructor and again on every LanguageChange, so
 * a new text belongs there to follow a language switch.
 */
#include "ui/dialogs/about_window.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSvgRenderer>
#include <QVBoxLayout>

#include "corvane/version.h"
#include "ui/translation.h"
#include "ui/ui_texts.h"

namespace corvane {

namespace {

inline constexpr const char* APPLICATION_ID = "org.corvane.Corvane";

// The carried SVG drawn at the sizes a window manager asks for: a QIcon straight from
// the SVG would need Qt's SVG icon plugin, which a minimal installation may lack.
QIcon carried_icon() {
  QIcon icon;
  QSvgRenderer renderer(QStringLiteral(":/application/org.corvane.Corvane.svg"));
  // An SVG that cannot be read gives an empty icon, and the dialog then shows no picture unless
  // the theme has one.
  if (!renderer.isValid()) return icon;
  // Each pass scales the whole SVG into a square of that size, so the icon holds 16 up to 256
  // pixels.
  for (int size : {16, 24, 32, 48, 64, 128, 256}) {
    QPixmap pixmap(size, size);
    // A new pixmap's contents are undefined, so it is cleared first and the SVG's uncovered areas
    // stay see-through.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    // Ends painting before the pixmap is handed to the icon.
    painter.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

}  // namespace

QIcon application_icon() {
  // The fallback argument is built on every call, even when the theme has the icon.
  return QIcon::fromTheme(QString::fromLatin1(APPLICATION_ID), carried_icon());
}

AboutWindow::AboutWindow(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("about_window"));
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

  auto* picture = new QLabel(this);
  picture->setObjectName(QStringLiteral("about_icon"));
  picture->setPixmap(application_icon().pixmap(64, 64));
  auto* name = new QLabel(QStringLiteral("<b>Corvane</b>"), this);
  name->setObjectName(QStringLiteral("about_name"));
  description_label_ = new QLabel(this);
  version_label = new QLabel(this);
  version_label->setObjectName(QStringLiteral("about_version"));
  // The version can be copied into a bug report.
  version_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  licence_label_ = new QLabel(this);
  licence_label_->setObjectName(QStringLiteral("about_licence"));
  licence_label_->setWordWrap(true);
  licence_label_->setMinimumWidth(320);
  close_button = new QPushButton(this);
  close_button->setObjectName(QStringLiteral("close_button"));
  close_button->setDefault(true);

  auto* texts = new QVBoxLayout;
  texts->addWidget(name);
  texts->addWidget(description_label_);
  texts->addWidget(version_label);
  texts->addSpacing(8);
  texts->addWidget(licence_label_);
  auto* top = new QHBoxLayout;
  top->addWidget(picture, 0, Qt::AlignTop);
  top->addLayout(texts, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(close_button);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(buttons);
  // Must follow the creation of every label and the button, since show_texts() writes to all of
  // them.
  show_texts();

  connect(close_button, &QPushButton::clicked, this, &QDialog::accept);
}

void AboutWindow::show_texts() {
  setWindowTitle(display_text(ui_text::ABOUT_CAPTION));
  description_label_->setText(display_text(ui_text::ABOUT_DESCRIPTION));
  version_label->setText(display_text(ui_text::ABOUT_VERSION) + QString::fromUtf8(version()));
  licence_label_->setText(display_text(ui_text::ABOUT_LICENCE));
  close_button->setText(display_text(ui_text::ABOUT_CLOSE));
}

void AboutWindow::changeEvent(QEvent* event) {
  // The base class handles the event first; only a language change refreshes the texts.
  QDialog::changeEvent(event);
  if (event->type() == QEvent::LanguageChange) show_texts();
}

}  // namespace corvane
