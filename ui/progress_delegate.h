#pragma once
// Paints a list cell that holds a progress text (for instance "已下载：37.5%") as the
// style's own progress bar with that text on it, so skins and themes apply. The cell
// keeps its text: the bar's length is read from the percentage the text ends with, and
// a cell without one is painted as plain text.
#include <QStyledItemDelegate>
#include <optional>

namespace corvane {

// The percentage a progress text ends with ("...37.5%" gives 37.5), clamped to
// 0..100; none when the text does not end with a number and "%".
std::optional<double> progress_percent(const QString& text);

class ProgressDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
};

}  // namespace corvane
