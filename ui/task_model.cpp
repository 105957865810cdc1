/*
 * Keeps one TaskInfo per engine task in a vector, plus a map from task id to row so later reports
 * replace their row in place. A set of ids taken out by remove_finished keeps late reports from
 * bringing those rows back. data() serves the formatted text from display(), the fraction for the
 * progress delegate and raw numbers under VALUE_ROLE for sorting. size_text and eta_text format
 * numbers without Qt.
 */
#include "ui/task_model.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "core/result_texts.h"
#include "ui/icons.h"
#include "ui/main/rows.h"
#include "ui/main/transfers.h"
#include "ui/qt_text.h"
#include "ui/translation.h"
#include "ui/ui_texts.h"

namespace corvane {

std::string size_text(std::int64_t bytes) {
  if (bytes < 0) return {};
  // Below 1024 bytes the count is shown exactly, with no decimal.
  if (bytes < 1024) return std::to_string(bytes) + " B";
  static const char* const units[] = {"KB", "MB", "GB", "TB"};
  double value = static_cast<double>(bytes) / 1024.0;
  int unit = 0;
  // The loop stops at TB (unit 3), so bigger sizes stay in TB. For example, 5242880 bytes gives
  // 5120 KB, then 5.0, so the text is "5.0 MB".
  while (value >= 1024.0 && unit < 3) {
    value /= 1024.0;
    ++unit;
  }
  char text[48];
  std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
  return text;
}

std::string eta_text(std::int64_t seconds) {
  if (seconds < 0) return {};
  char text[48];
  // 3725 seconds gives h 1, m 2, s 5, so the text is "1:02:05". Under an hour the hours field is
  // left out, so 65 seconds gives "1:05".
  const long long h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
  if (h > 0)
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", h, m, s);
  else
    std::snprintf(text, sizeof text, "%lld:%02lld", m, s);
  return text;
}

namespace {

// A static default row, returned by reference for rows outside the list, so task() can always hand
// back a reference.
const core::TaskInfo& no_task() {
  static const core::TaskInfo none;
  return none;
}

const char* column_titles[TASK_COLUMN_COUNT] = {
    ui_text::COLUMN_TASK_NAME, ui_text::COLUMN_TASK_PROGRESS, ui_text::COLUMN_TASK_SPEED,
    ui_text::COLUMN_TASK_STATE, ui_text::COLUMN_SIZE,         ui_text::COLUMN_TASK_ETA};

// A done task counts as full even when its size is unknown. Otherwise a total of 0 or less gives
// no fraction, and done bytes beyond the total are clamped to 1.
std::optional<double> fraction(const core::TaskInfo& t) {
  if (t.state == core::TaskState::done) return 1.0;
  if (t.total <= 0) return std::nullopt;
  return std::clamp(static_cast<double>(t.done) / static_cast<double>(t.total), 0.0, 1.0);
}

// A speed is shown while the task runs and, as the average of its last run, once done.
bool shows_speed(const core::TaskInfo& t) {
  return (t.state == core::TaskState::running || t.state == core::TaskState::done) && t.speed > 0;
}

}  // namespace

TaskModel::TaskModel(QObject* parent) : QAbstractTableModel(parent) {}

int TaskModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : row_count(); }

int TaskModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : TASK_COLUMN_COUNT; }

std::string TaskModel::display(const core::TaskInfo& t, int column) const {
  const bool upload = t.kind == core::TaskKind::upload;
  switch (column) {
    case TASK_NAME_COLUMN:
      return t.name;
    case TASK_PROGRESS_COLUMN: {
      const char* prefix = upload ? core::TEXT_UPLOADED_PREFIX : core::TEXT_DOWNLOADED_PREFIX;
      // A done task reads 100% whatever its byte counts say, in line with fraction().
      if (t.state == core::TaskState::done) return std::string(prefix) + "100%";
      if (t.total > 0) return prefix + percent_text(t.done, t.total) + "%";
      return {};
    }
    case TASK_SPEED_COLUMN:
      return shows_speed(t) ? speed_text(t.speed / 1024.0) : std::string();
    case TASK_STATE_COLUMN:
      return t.text;
    case TASK_SIZE_COLUMN:
      return size_text(t.total);
    case TASK_ETA_COLUMN:
      return t.state == core::TaskState::running ? eta_text(t.eta_seconds) : std::string();
    default:
      return {};
  }
}

QVariant TaskModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= row_count() || index.column() >= TASK_COLUMN_COUNT) return {};
  const core::TaskInfo& t = rows_[static_cast<std::size_t>(index.row())];
  const int column = index.column();
  switch (role) {
    case Qt::DisplayRole:
      return to_qt(display(t, column));
    case Qt::ToolTipRole:
      // The tooltip prefers the reason on the state column and the path on the name column, and
      // otherwise repeats the cell's text.
      if (column == TASK_STATE_COLUMN && !t.reason.empty()) return to_qt(t.reason);
      if (column == TASK_NAME_COLUMN && !t.path.empty()) return to_qt(t.path);
      return to_qt(display(t, column));
    case Qt::DecorationRole:
      if (column == TASK_NAME_COLUMN) return list_icon(type_icon(t.name));
      return {};
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(
          (column == TASK_SIZE_COLUMN || column == TASK_ETA_COLUMN ? Qt::AlignRight : Qt::AlignLeft) |
          Qt::AlignVCenter);
    case PROGRESS_ROLE:
      if (const std::optional<double> f = fraction(t)) return *f;
      return {};
    case VALUE_ROLE:
      switch (column) {
        case TASK_NAME_COLUMN: return to_qt(t.name);
        // -1 marks an unknown size, below every real fraction from 0 to 1.
        case TASK_PROGRESS_COLUMN: return fraction(t).value_or(-1.0);
        case TASK_SPEED_COLUMN: return shows_speed(t) ? t.speed : 0.0;
        case TASK_STATE_COLUMN: return static_cast<int>(t.state);
        case TASK_SIZE_COLUMN: return static_cast<qlonglong>(t.total);
        case TASK_ETA_COLUMN:
          return static_cast<qlonglong>(t.state == core::TaskState::running ? t.eta_seconds : -1);
        default: return {};
      }
    case TASK_ID_ROLE:
      return t.id;
    default:
      return {};
  }
}

QVariant TaskModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= TASK_COLUMN_COUNT) return {};
  if (role == Qt::DisplayRole) return display_text(column_titles[section]);
  if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
  return {};
}

int TaskModel::update(const core::TaskInfo& task) {
  // removed_ is never cleared here, so a report that arrives after its row was removed cannot add
  // the row again.
  if (removed_.count(task.id)) return -1;
  auto found = row_of_id_.find(task.id);
  if (found == row_of_id_.end()) {
    const int at = row_count();
    // Rows are only ever appended here, so the new row's index equals the old count and the map
    // entries already in place stay correct.
    beginInsertRows({}, at, at);
    rows_.push_back(task);
    row_of_id_.emplace(task.id, at);
    endInsertRows();
    return at;
  }
  const int row = found->second;
  rows_[static_cast<std::size_t>(row)] = task;
  // A new report may change any column, so the whole row is signalled.
  emit dataChanged(index(row, 0), index(row, TASK_COLUMN_COUNT - 1));
  return row;
}

int TaskModel::remove_finished() {
  int removed = 0;
  // From the end, so the rows still to look at keep their indices.
  for (int row = row_count() - 1; row >= 0; --row) {
    const core::TaskInfo& t = rows_[static_cast<std::size_t>(row)];
    if (t.state != core::TaskState::done) continue;
    // The id is recorded before its row goes, so the engine's later reports for a finished task
    // are dropped by update().
    removed_.insert(t.id);
    beginRemoveRows({}, row, row);
    rows_.erase(rows_.begin() + row);
    endRemoveRows();
    ++removed;
  }
  // Each erase shifts the later rows up, so the id map is rebuilt once after all removals.
  if (removed > 0) reindex();
  return removed;
}

void TaskModel::reindex() {
  row_of_id_.clear();
  for (std::size_t r = 0; r < rows_.size(); ++r) row_of_id_.emplace(rows_[r].id, static_cast<int>(r));
}

std::string TaskModel::cell(int row, int column) const {
  if (row < 0 || row >= row_count() || column < 0 || column >= TASK_COLUMN_COUNT) return {};
  return display(rows_[static_cast<std::size_t>(row)], column);
}

const core::TaskInfo& TaskModel::task(int row) const {
  if (row < 0 || row >= row_count()) return no_task();
  return rows_[static_cast<std::size_t>(row)];
}

int TaskModel::icon(int row) const {
  return row >= 0 && row < row_count() ? type_icon(task(row).name) : -1;
}

int TaskModel::row_of(int id) const {
  auto found = row_of_id_.find(id);
  return found == row_of_id_.end() ? -1 : found->second;
}

std::string TaskModel::column_title(int column) const {
  return column >= 0 && column < TASK_COLUMN_COUNT ? column_titles[column] : std::string();
}

}  // namespace corvane
