/*
 * Paints a task list cell as a progress bar when its PROGRESS_ROLE value is a finite number: first
 * the cell's ordinary background, selection and focus with no text, then a style-drawn bar inset
 * one pixel with the cell's display text centred on it.
 */
#include "ui/progress_delegate.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionProgressBar>
#include <algorithm>
#include <cmath>

namespace corvane {

void ProgressDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
  const QVariant value = index.data(PROGRESS_ROLE);
  bool ok = false;
  const double fraction = value.isValid() ? value.toDouble(&ok) : 0.0;
  // A missing, non-numeric, NaN or infinite value falls back to the plain cell painting.
  if (!ok || !std::isfinite(fraction)) {
    QStyledItemDelegate::paint(painter, option, index);
    return;
  }
  // Selection and focus as for any cell, then the bar inside it.
  QStyleOptionViewItem background = option;
  initStyleOption(&background, index);
  // Cleared so the display text is drawn only once, inside the bar.
  background.text.clear();
  const QWidget* widget = option.widget;
  QStyle* style = widget ? widget->style() : QApplication::style();
  style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);

  QStyleOptionProgressBar bar;
  if (widget) bar.initFrom(widget);
  bar.state = option.state | QStyle::State_Horizontal;
  bar.rect = option.rect.adjusted(1, 1, -1, -1);
  bar.minimum = 0;
  bar.maximum = 10000;  // hundredths of a percent, as precise as the text
  // Clamped first, so 0.4567 gives 4567 and 1.3 gives a full bar.
  bar.progress = static_cast<int>(std::lround(std::clamp(fraction, 0.0, 1.0) * 10000.0));
  bar.text = index.data(Qt::DisplayRole).toString();
  bar.textVisible = true;
  bar.textAlignment = Qt::AlignCenter;
  bar.fontMetrics = option.fontMetrics;
  bar.palette = option.palette;
  style->drawControl(QStyle::CE_ProgressBar, &bar, painter, widget);
}

}  // namespace corvane
