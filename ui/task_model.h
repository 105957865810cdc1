#pragma once
// The rows of the task list: one typed row per task of the transfer engine, its bytes,
// speed and ETA kept as numbers and formatted only for display. The progress column
// shows the program's own text ("已下载：37.5%"); its fraction is in PROGRESS_ROLE for the
// progress delegate, and every column's number is in VALUE_ROLE for sorting.
#include <QAbstractTableModel>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/transfer_engine.h"
#include "ui/progress_delegate.h"

namespace corvane {

// The four long-standing columns first, then the added ones.
inline constexpr int TASK_NAME_COLUMN = 0, TASK_PROGRESS_COLUMN = 1, TASK_SPEED_COLUMN = 2,
                     TASK_STATE_COLUMN = 3, TASK_SIZE_COLUMN = 4, TASK_ETA_COLUMN = 5;
inline constexpr int TASK_COLUMN_COUNT = 6;

// PROGRESS_ROLE (progress_delegate.h): the fraction 0..1 of a row, invalid while the
// size is unknown.
// The number behind a column: bytes, bytes per second, seconds (-1 unknown), the
// state as an int; the name's own text.
inline constexpr int VALUE_ROLE = Qt::UserRole + 2;
// The engine's task id of the row (an int), in every column.
inline constexpr int TASK_ID_ROLE = Qt::UserRole + 3;

// Display texts (GBK), Qt-free.
// "512 B", "12.5 KB", "3.2 MB", "1.1 GB"; "" for an unknown (negative) size.
std::string size_text(std::int64_t bytes);
// "0:07", "12:05", "1:02:03"; "" for an unknown (negative) time.
std::string eta_text(std::int64_t seconds);

class TaskModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit TaskModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

  // A report of the engine: the task's row is appended at its first report and
  // replaced by the later ones. Reports of a task removed from the list are dropped.
  // Returns the row, -1 for a dropped report.
  int update(const core::TaskInfo& task);
  // Removes the rows of finished (done) tasks; returns how many went.
  int remove_finished();

  int row_count() const { return static_cast<int>(rows_.size()); }
  // The displayed text of a cell (GBK), "" outside the list.
  std::string cell(int row, int column) const;
  // The task shown in a row; id 0 outside the list.
  const core::TaskInfo& task(int row) const;
  int task_id(int row) const { return task(row).id; }
  // The list icon of a row's name (type_icon), -1 outside the list.
  int icon(int row) const;
  // The row of a task, -1 when it has none.
  int row_of(int id) const;
  std::string column_title(int column) const;

 private:
  std::string display(const core::TaskInfo& t, int column) const;
  void reindex();

  std::vector<core::TaskInfo> rows_;
  std::map<int, int> row_of_id_;
  std::set<int> removed_;
};

}  // namespace corvane
