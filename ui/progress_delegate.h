#pragma once
// Paints a list cell as the style's own progress bar, so skins and themes apply. The
// bar's length comes from the model's PROGRESS_ROLE (a fraction 0..1), never from the
// cell's text, which the bar shows as it is ("已下载：37.5%"). A cell without a fraction
// is painted as plain text.
#include <QStyledItemDelegate>

namespace corvane {

// A double from 0 to 1 (values outside are clamped); invalid for "no bar".
inline constexpr int PROGRESS_ROLE = Qt::UserRole + 1;

class ProgressDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
};

}  // namespace corvane
