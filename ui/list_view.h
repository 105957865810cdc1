#pragma once
// A report-style list view over a ListModel: fixed columns with titles and widths, whole
// rows selected, item activation (double-click or Enter) and right click.
//
// The view may show its model through a sorting or filtering proxy; rows are always
// named by their place in the model (the source), whatever order the view shows them
// in, so the commands' row numbers keep matching the listing's records.
#include <QTreeView>
#include <string>
#include <vector>

#include "ui/list_model.h"

class QAbstractProxyModel;

namespace corvane {

struct ListColumn {
  std::string title;  // GBK
  int width;
  Qt::Alignment alignment = Qt::AlignLeft;
};

// The look every report-style list of the program shares: whole rows, no tree
// decoration or editing, 16-pixel icons, columns of the given widths that keep their
// order and can be resized, right clicks for a context menu. The selection mode is the
// caller's.
void set_up_report_view(QTreeView& view, const std::vector<int>& widths);

class ListView : public QTreeView {
  Q_OBJECT

 public:
  ListView(const std::vector<ListColumn>& columns, QWidget* parent = nullptr);
  // Over a model of the caller's (made with as many columns; the view takes it over).
  ListView(const std::vector<ListColumn>& columns, ListModel* model, QWidget* parent = nullptr);

  ListModel& list() const { return *model_; }
  // Shows the list through proxy (whose source must be list()); null shows it directly.
  void set_proxy(QAbstractProxyModel* proxy);

  // The selected row, -1 when none; of several, the current one when it is selected,
  // else the first.
  int selected_row() const;
  // Every selected row, in model order.
  std::vector<int> selected_rows() const;
  void select_row(int row);
  // A cell of the selected row, "" when nothing is selected.
  std::string selected_cell(int column) const;
  // The model row of an index of the view.
  int row_of(const QModelIndex& view_index) const;

 signals:
  // Right click: the position in viewport coordinates (global for the menu).
  void context_menu_requested(const QPoint& global_position);

 private:
  void set_up(const std::vector<ListColumn>& columns);
  QModelIndex view_index(int row) const;

  ListModel* model_;
  QAbstractProxyModel* proxy_ = nullptr;
};

}  // namespace corvane
