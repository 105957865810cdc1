#include "ui/progress_delegate.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionProgressBar>
#include <algorithm>
#include <cmath>

namespace corvane {

std::optional<double> progress_percent(const QString& text) {
  const QString t = text.trimmed();
  if (!t.endsWith(QLatin1Char('%'))) return std::nullopt;
  qsizetype begin = t.size() - 1;
  while (begin > 0 && (t[begin - 1].isDigit() || t[begin - 1] == QLatin1Char('.'))) --begin;
  const QString number = t.mid(begin, t.size() - 1 - begin);
  if (number.isEmpty() || !number.front().isDigit()) return std::nullopt;
  bool ok = false;
  const double value = number.toDouble(&ok);
  if (!ok || !std::isfinite(value)) return std::nullopt;
  return std::clamp(value, 0.0, 100.0);
}

void ProgressDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
  const QString text = index.data(Qt::DisplayRole).toString();
  const std::optional<double> percent = progress_percent(text);
  if (!percent) {
    QStyledItemDelegate::paint(painter, option, index);
    return;
  }
  // Selection and focus as for any cell, then the bar inside it.
  QStyleOptionViewItem background = option;
  initStyleOption(&background, index);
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
  bar.progress = static_cast<int>(std::lround(*percent * 100.0));
  bar.text = text;
  bar.textVisible = true;
  bar.textAlignment = Qt::AlignCenter;
  bar.fontMetrics = option.fontMetrics;
  bar.palette = option.palette;
  style->drawControl(QStyle::CE_ProgressBar, &bar, painter, widget);
}

}  // namespace corvane
