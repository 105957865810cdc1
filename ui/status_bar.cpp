#include "ui/status_bar.h"

#include <QEvent>
#include <algorithm>

#include "ui/translation.h"

namespace corvane {

namespace {

// A part's label: shows as much of its text as fits and the whole text as tooltip
// when it is cut. Its minimum width is 0: QLabel's own minimum is the width of its
// text, which would let a long text widen the whole window.
class PartLabel : public QLabel {
 public:
  PartLabel(int width, QWidget* parent) : QLabel(parent), width_(width) {
    setTextFormat(Qt::PlainText);
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Sunken);
  }

  void set_full_text(const QString& text) {
    full_ = text;
    elide();
  }
  const QString& full_text() const { return full_; }

  QSize sizeHint() const override { return {width_, QLabel::sizeHint().height()}; }
  QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QLabel::resizeEvent(event);
    elide();
  }
  void changeEvent(QEvent* event) override {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) elide();
  }

 private:
  void elide() {
    const int room = contentsRect().width() - 2 * margin() - 2 * indent_room();
    const QString shown = fontMetrics().elidedText(full_, Qt::ElideRight, std::max(room, 0));
    if (shown != text()) setText(shown);
    const QString tip = shown == full_ ? QString() : full_;
    if (tip != toolTip()) setToolTip(tip);
  }
  // QLabel leaves half a character of room beside a framed text.
  int indent_room() const {
    return indent() >= 0 ? indent() : (frameWidth() > 0 ? fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2 : 0);
  }

  int width_;
  QString full_;
};

}  // namespace

PartStatusBar::PartStatusBar(const std::vector<int>& widths, QWidget* parent) : QStatusBar(parent) {
  setSizeGripEnabled(false);
  setContentsMargins(0, 0, 0, 0);
  // A minimum of our own keeps the bar's layout from imposing the sum of the part
  // widths on the window: narrower than that, the parts on the right are cut off
  // instead of the window refusing to shrink.
  setMinimumWidth(1);
  for (std::size_t i = 0; i < widths.size(); ++i) {
    auto* label = new PartLabel(widths[i], this);
    if (i + 1 == widths.size()) {
      // The last part gives way when the window is narrower than all parts together.
      label->setMaximumWidth(widths[i]);
      label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
      addWidget(label, 1);
    } else {
      label->setFixedWidth(widths[i]);
      addWidget(label, 0);
    }
    parts_.push_back(label);
  }
  texts_.resize(widths.size());
}

void PartStatusBar::set_part(int part, const std::string& text) {
  if (part < 0 || part >= part_count()) return;
  texts_[static_cast<std::size_t>(part)] = text;
  show_part(part);
}

void PartStatusBar::show_part(int part) {
  static_cast<PartLabel*>(parts_[static_cast<std::size_t>(part)])
      ->set_full_text(display_text(texts_[static_cast<std::size_t>(part)]));
}

std::string PartStatusBar::part(int part) const {
  return part >= 0 && part < part_count() ? texts_[static_cast<std::size_t>(part)] : std::string();
}

QLabel* PartStatusBar::part_label(int part) const {
  return part >= 0 && part < part_count() ? parts_[static_cast<std::size_t>(part)] : nullptr;
}

QString PartStatusBar::shown_text(int part) const {
  return part >= 0 && part < part_count()
             ? static_cast<const PartLabel*>(parts_[static_cast<std::size_t>(part)])->full_text()
             : QString();
}

void PartStatusBar::changeEvent(QEvent* event) {
  QStatusBar::changeEvent(event);
  if (event->type() == QEvent::LanguageChange)
    for (int i = 0; i < part_count(); ++i) show_part(i);
}

}  // namespace corvane
