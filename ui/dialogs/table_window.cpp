#include "ui/dialogs/table_window.h"

#include <QPushButton>
#include <algorithm>

#include "ui/qt_text.h"
#include "ui/window_geometry.h"

namespace corvane {

TableWindow::TableWindow(const TableWindowForm& form, QWidget* parent)
    : QDialog(parent), fit_columns_(form.fit_columns) {
  setObjectName(QString::fromUtf8(form.object_name));
  setWindowTitle(to_qt(form.caption));
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  setFixedSize(client_size(form.outer_size.width(), form.outer_size.height()));

  超级列表框1 = new ListView(form.columns, this);
  超级列表框1->setObjectName(QStringLiteral("超级列表框1"));
  超级列表框1->setGeometry(form.list_geometry);
  for (const ListColumn& column : form.columns) designed_widths_.push_back(column.width);
  按钮1 = new QPushButton(to_qt(form.close_caption), this);
  按钮1->setObjectName(QStringLiteral("按钮1"));
  按钮1->setGeometry(form.close_geometry);
  按钮1->setAutoDefault(false);
  connect(按钮1, &QPushButton::clicked, this, &QDialog::reject);
}

std::vector<ListRow> TableWindow::rows_of(const TextTable& lists, bool numbered) {
  std::vector<ListRow> rows;
  if (lists.empty()) return rows;
  const std::size_t count = lists.front().size();
  rows.reserve(count);
  for (std::size_t k = 0; k < count; ++k) {
    ListRow row;
    if (numbered) row.cells.push_back(std::to_string(k + 1));
    // The lists come from one parse and should be equally long; a short one leaves its
    // cells empty instead of reading past its end.
    for (const TextList& list : lists) row.cells.push_back(k < list.size() ? list[k] : std::string());
    rows.push_back(std::move(row));
  }
  return rows;
}

void TableWindow::fill(const TextTable& lists, bool numbered) {
  // One model reset for the whole list: the view redraws once, when it is complete.
  超级列表框1->list().set_rows(rows_of(lists, numbered));
  fit_columns_to_contents();
}

void TableWindow::fit_columns_to_contents() {
  ListView& view = *超级列表框1;
  for (const int c : fit_columns_) {
    if (c < 0 || static_cast<std::size_t>(c) >= designed_widths_.size()) continue;
    // The view's own measure of the cells and the title: what it draws without eliding.
    view.resizeColumnToContents(c);
    view.setColumnWidth(c, std::max(designed_widths_[static_cast<std::size_t>(c)], view.columnWidth(c)));
  }
}

}  // namespace corvane
