/*
 * Stores rows of GBK cell texts, with an icon and tooltips per row, and serves them to Qt views as
 * a flat table with a fixed column count. Titles and alignments are sized to columns_ in the
 * constructor, so any column below columns_ indexes them. Each mutator ignores an out-of-range row
 * or column and otherwise emits the matching reset, insert, remove or change signal. set_rows,
 * append_row and remove_row are virtual so a subclass can keep parallel data per row.
 */
#include "ui/list_model.h"

#include "ui/icons.h"
#include "ui/qt_text.h"
#include "ui/translation.h"

namespace corvane {

ListModel::ListModel(int columns, QObject* parent)
    : QAbstractTableModel(parent),
      columns_(columns),
      titles_(static_cast<std::size_t>(columns)),
      alignments_(static_cast<std::size_t>(columns), Qt::AlignLeft | Qt::AlignVCenter) {}

// Only the invisible root has rows, so the table never has children.
int ListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : row_count();
}

int ListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columns_; }

QVariant ListModel::data(const QModelIndex& index, int role) const {
  // An index can outlast a removal. Rows or columns beyond the current sizes give an empty
  // variant.
  if (!index.isValid() || index.row() >= row_count() || index.column() >= columns_) return {};
  const ListRow& row = rows_[static_cast<std::size_t>(index.row())];
  switch (role) {
    case Qt::DisplayRole:
      return to_qt(cell(index.row(), index.column()));
    case Qt::ToolTipRole: {
      const auto c = static_cast<std::size_t>(index.column());
      // A missing or empty tooltip falls back to the cell text, so set_tooltip with "" restores
      // the default.
      if (c < row.tooltips.size() && !row.tooltips[c].empty()) return to_qt(row.tooltips[c]);
      return to_qt(cell(index.row(), index.column()));
    }
    case Qt::DecorationRole:
      // Icons show only in the first column and only for icon >= 0.
      if (index.column() == 0 && row.icon >= 0) return list_icon(row.icon);
      return {};
    case Qt::TextAlignmentRole:
      // The column was checked against columns_ above, and alignments_ has columns_ entries.
      return QVariant::fromValue(alignments_[static_cast<std::size_t>(index.column())]);
    default:
      return {};
  }
}

QVariant ListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= columns_) return {};
  // A fixed title shows in the display language; a count title has no translation.
  if (role == Qt::DisplayRole) return display_text(titles_[static_cast<std::size_t>(section)]);
  if (role == Qt::TextAlignmentRole)
    return QVariant::fromValue(alignments_[static_cast<std::size_t>(section)]);
  return {};
}

// One reset covers any number of rows. Views re-read everything, and persistent indexes become
// invalid.
void ListModel::set_rows(std::vector<ListRow> rows) {
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

// Goes through the virtual set_rows, so a subclass override sees clearing as an empty list.
void ListModel::clear() { set_rows({}); }

int ListModel::append_row(ListRow row) {
  // The new row's index is the count before the append.
  const int at = row_count();
  beginInsertRows({}, at, at);
  rows_.push_back(std::move(row));
  endInsertRows();
  return at;
}

void ListModel::remove_row(int row) {
  if (row < 0 || row >= row_count()) return;
  beginRemoveRows({}, row, row);
  rows_.erase(rows_.begin() + row);
  endRemoveRows();
}

std::string ListModel::cell(int row, int column) const {
  // No upper bound on column is needed: a column past the row's cells reads as "".
  if (row < 0 || row >= row_count() || column < 0) return {};
  const auto& cells = rows_[static_cast<std::size_t>(row)].cells;
  return static_cast<std::size_t>(column) < cells.size() ? cells[static_cast<std::size_t>(column)]
                                                         : std::string();
}

void ListModel::set_cell(int row, int column, std::string text) {
  if (row < 0 || row >= row_count() || column < 0 || column >= columns_) return;
  auto& cells = rows_[static_cast<std::size_t>(row)].cells;
  // A short row grows with empty cells. Example: setting column 3 on a row of one cell gives four
  // cells, with 1 and 2 empty. The tooltip role is signalled too, because a tooltip may fall back
  // to the cell text.
  if (cells.size() <= static_cast<std::size_t>(column)) cells.resize(static_cast<std::size_t>(column) + 1);
  cells[static_cast<std::size_t>(column)] = std::move(text);
  const QModelIndex i = index(row, column);
  emit dataChanged(i, i, {Qt::DisplayRole, Qt::ToolTipRole});
}

int ListModel::icon(int row) const {
  // -1 for a row outside the list, the same value as "no icon".
  return row >= 0 && row < row_count() ? rows_[static_cast<std::size_t>(row)].icon : -1;
}

void ListModel::set_icon(int row, int icon) {
  if (row < 0 || row >= row_count()) return;
  rows_[static_cast<std::size_t>(row)].icon = icon;
  const QModelIndex i = index(row, 0);
  // Only column 0 shows icons, so only its decoration is signalled.
  emit dataChanged(i, i, {Qt::DecorationRole});
}

std::string ListModel::column_title(int column) const {
  return column >= 0 && column < columns_ ? titles_[static_cast<std::size_t>(column)] : std::string();
}

void ListModel::set_column_title(int column, std::string title) {
  if (column < 0 || column >= columns_) return;
  titles_[static_cast<std::size_t>(column)] = std::move(title);
  // Views re-read that header section.
  emit headerDataChanged(Qt::Horizontal, column, column);
}

void ListModel::set_column_alignment(int column, Qt::Alignment alignment) {
  if (column < 0 || column >= columns_) return;
  alignments_[static_cast<std::size_t>(column)] = alignment;
  emit headerDataChanged(Qt::Horizontal, column, column);
}

}  // namespace corvane

namespace corvane {

void ListModel::set_tooltip(int row, int column, std::string text) {
  if (row < 0 || row >= row_count() || column < 0 || column >= columns_) return;
  auto& tips = rows_[static_cast<std::size_t>(row)].tooltips;
  // Grows like set_cell but signals only the tooltip role.
  if (tips.size() <= static_cast<std::size_t>(column)) tips.resize(static_cast<std::size_t>(column) + 1);
  tips[static_cast<std::size_t>(column)] = std::move(text);
  const QModelIndex at = index(row, column);
  emit dataChanged(at, at, {Qt::ToolTipRole});
}

}  // namespace corvane
