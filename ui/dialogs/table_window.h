#pragma once
// The common shape of the modal information windows: one list view 超级列表框1 that
// shows rows made from parallel lists, and a close button 按钮1 that ends the window.
// The opening command has the lists ready before the window is made; the window only
// shows them.
#include <QDialog>
#include <QRect>
#include <string>
#include <vector>

#include "app/session_state.h"
#include "ui/list_view.h"

class QPushButton;

namespace corvane {

struct TableWindowForm {
  const char* object_name;
  const char* caption;  // GBK
  QSize outer_size;     // designed size of the whole window
  QRect list_geometry;
  std::vector<ListColumn> columns;
  const char* close_caption;  // GBK
  QRect close_geometry;
  // Columns that widen to their longest cell (the times: a date and a time of day do
  // not fit the designed widths in every font); they never get narrower than designed.
  std::vector<int> fit_columns = {};
};

class TableWindow : public QDialog {
  Q_OBJECT

 public:
  TableWindow(const TableWindowForm& form, QWidget* parent);

  ListView* 超级列表框1;
  QPushButton* 按钮1;

  // One row per element of the first list; cell c of row k is element k of lists[c],
  // "" where a list is shorter than the first. With numbered, column 0 holds k (from 1)
  // and the lists fill the columns after it.
  static std::vector<ListRow> rows_of(const TextTable& lists, bool numbered);

 protected:
  void fill(const TextTable& lists, bool numbered);

 private:
  void fit_columns_to_contents();

  std::vector<int> fit_columns_;
  std::vector<int> designed_widths_;
};

}  // namespace corvane
