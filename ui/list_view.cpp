/*
 * Sets up report-style tree views and maps between view rows and model rows when a sorting or
 * filtering proxy sits between them. ListView takes its ListModel as a child object and fills
 * column titles and alignments from ListColumn before setting the model. It forwards right clicks
 * as global positions. Every row number it takes or gives is a source-model row; row_of and
 * view_index translate through proxy_ when one is set.
 */
#include "ui/list_view.h"

#include <QAbstractProxyModel>
#include <QHeaderView>
#include <algorithm>

namespace corvane {

void set_up_report_view(QTreeView& view, const std::vector<int>& widths) {
  view.setRootIsDecorated(false);
  view.setItemsExpandable(false);
  view.setUniformRowHeights(true);  // keeps 10,000 rows cheap to lay out
  view.setAllColumnsShowFocus(true);
  view.setSelectionBehavior(QAbstractItemView::SelectRows);
  view.setEditTriggers(QAbstractItemView::NoEditTriggers);
  view.setIconSize(QSize(16, 16));
  view.setTextElideMode(Qt::ElideRight);
  QHeaderView* header = view.header();
  // Without stretching, the last column keeps its given width.
  header->setStretchLastSection(false);
  header->setSectionsMovable(false);
  header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // Only as many columns as there are widths get a mode and width; later columns keep the header's
  // defaults.
  for (std::size_t c = 0; c < widths.size(); ++c) {
    header->setSectionResizeMode(static_cast<int>(c), QHeaderView::Interactive);
    header->resizeSection(static_cast<int>(c), widths[c]);
  }
  view.setContextMenuPolicy(Qt::CustomContextMenu);
}

ListView::ListView(const std::vector<ListColumn>& columns, QWidget* parent)
    : ListView(columns, new ListModel(static_cast<int>(columns.size())), parent) {}

ListView::ListView(const std::vector<ListColumn>& columns, ListModel* model, QWidget* parent)
    : QTreeView(parent), model_(model) {
  // As the model's QObject parent, the view deletes it with itself.
  model_->setParent(this);
  set_up(columns);
}

void ListView::set_up(const std::vector<ListColumn>& columns) {
  for (std::size_t c = 0; c < columns.size(); ++c) {
    model_->set_column_title(static_cast<int>(c), columns[c].title);
    model_->set_column_alignment(static_cast<int>(c), columns[c].alignment | Qt::AlignVCenter);
  }
  // The model is set before set_up_report_view, because resizeSection needs the header's sections,
  // which exist only once the view has a model with columns.
  setModel(model_);
  std::vector<int> widths;
  for (const ListColumn& column : columns) widths.push_back(column.width);
  set_up_report_view(*this, widths);
  setSelectionMode(QAbstractItemView::SingleSelection);
  // The signal carries viewport coordinates, so they are mapped to global ones for the menu.
  connect(this, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { emit context_menu_requested(viewport()->mapToGlobal(at)); });
}

void ListView::set_proxy(QAbstractProxyModel* proxy) {
  proxy_ = proxy;
  // A null proxy shows model_ directly. setModel installs a new selection model, so the selection
  // is lost.
  setModel(proxy_ ? static_cast<QAbstractItemModel*>(proxy_) : model_);
}

int ListView::row_of(const QModelIndex& view_index) const {
  if (!view_index.isValid()) return -1;
  return proxy_ ? proxy_->mapToSource(view_index).row() : view_index.row();
}

QModelIndex ListView::view_index(int row) const {
  const QModelIndex source = model_->index(row, 0);
  // A row hidden by the filter maps to an invalid index.
  return proxy_ ? proxy_->mapFromSource(source) : source;
}

std::vector<int> ListView::selected_rows() const {
  std::vector<int> rows;
  // Each selected row is mapped to its source row, then sorted into model order, with duplicates
  // removed.
  for (const QModelIndex& i : selectionModel()->selectedRows()) rows.push_back(row_of(i));
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  return rows;
}

int ListView::selected_row() const {
  const QModelIndexList rows = selectionModel()->selectedRows();
  if (rows.isEmpty()) return -1;
  const QModelIndex current = currentIndex();
  // The current row wins when it is selected. Otherwise the first selected row in model order is
  // used.
  if (current.isValid() && selectionModel()->isRowSelected(current.row(), current.parent())) return row_of(current);
  return selected_rows().front();
}

void ListView::select_row(int row) {
  // A row outside the model, or one filtered out, clears the selection instead.
  const QModelIndex at = row >= 0 && row < model_->row_count() ? view_index(row) : QModelIndex();
  if (!at.isValid()) {  // outside the list, or filtered out
    clearSelection();
    return;
  }
  setCurrentIndex(at);
  // Rows selects every column of the row, replacing any earlier selection.
  selectionModel()->select(at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// With nothing selected the row is -1, and cell returns "".
std::string ListView::selected_cell(int column) const { return model_->cell(selected_row(), column); }

}  // namespace corvane
