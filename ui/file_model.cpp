/*
 * Converts between typed FileRow records and the text rows the list shows, keeps both in
 * FileModel, and sorts and filters them in FileSortFilter. Every change through set_files,
 * set_rows, append_row or remove_row updates files_ and the base rows together, so files_[n]
 * describes list row n. The proxy reads files_ by source row: data answers SORT_ROLE from it, and
 * lessThan and filterAcceptsRow read FileRow directly. When only texts are handed in, file_row_of
 * recovers each row's kind from them.
 */
#include "ui/file_model.h"

#include "core/browsing.h"
#include "ui/main/rows.h"
#include "ui/qt_text.h"
#include "ui/ui_texts.h"

namespace corvane {

namespace {

// Returns a reference. The static placeholder outlives every call, so the caller gets either the
// text itself or NO_VALUE.
const std::string& or_no_value(const std::string& text) {
  static const std::string none = NO_VALUE;
  return text.empty() ? none : text;
}

// A row shorter than the column reads as "", never out of range. That "" differs from a cell
// holding NO_VALUE.
std::string cell(const ListRow& row, int column) {
  const auto c = static_cast<std::size_t>(column);
  return c < row.cells.size() ? row.cells[c] : std::string();
}

// The inverse of or_no_value: the placeholder reads back as "", matching FileRow's empty fields.
std::string value_of(const std::string& text) { return text == NO_VALUE ? std::string() : text; }

}  // namespace

// Every kind fills five cells in column order: name, size, time, id, flag. The flag is computed
// for every row but only a directory row shows it.
ListRow list_row_of(const FileRow& row) {
  ListRow shown;
  const char* flag = row.protected_directory ? ui_text::PROTECTED_DIRECTORY : NO_VALUE;
  switch (row.kind) {
    case FileKind::go_up:
    case FileKind::go_up_subdirectory:
      shown.cells = {row.kind == FileKind::go_up ? GO_UP : GO_UP_SUBDIRECTORY, NO_VALUE, NO_VALUE, NO_VALUE, NO_VALUE};
      break;
    case FileKind::directory:
      // A key without its flag part gives an empty number, shown as it is.
      shown.cells = {row.name, NO_VALUE, NO_VALUE, row.id, flag};
      break;
    case FileKind::subdirectory:
      shown.cells = {row.name, NO_VALUE, NO_VALUE, NO_VALUE, NO_VALUE};
      break;
    case FileKind::file:
      // Only file rows pass their texts through or_no_value. A directory's id goes in as it is,
      // even when empty.
      shown.cells = {row.name, or_no_value(row.size_text), or_no_value(row.time), or_no_value(row.id), NO_VALUE};
      break;
  }
  shown.icon = row.icon;
  return shown;
}

FileRow file_row_of(const ListRow& shown) {
  FileRow row;
  row.name = cell(shown, FILE_NAME_COLUMN);
  row.icon = shown.icon;
  const std::string size = cell(shown, FILE_SIZE_COLUMN), time = cell(shown, FILE_TIME_COLUMN),
                    id = cell(shown, FILE_ID_COLUMN);
  // The listing's own texts tell the kinds apart: the go-up captions, a size only on
  // files, a number without a time on directories, nothing on sub-directories.
  if (row.name == GO_UP) {
    row.kind = FileKind::go_up;
  } else if (row.name == GO_UP_SUBDIRECTORY) {
    row.kind = FileKind::go_up_subdirectory;
  } else if (size != NO_VALUE && !size.empty()) {
    row.kind = FileKind::file;
  } else if (id != NO_VALUE && !id.empty()) {
    row.kind = FileKind::directory;
  } else {
    row.kind = FileKind::subdirectory;
  }
  // Go-up rows keep no name, so their caption never reaches a command as a name.
  if (row.is_go_up()) row.name.clear();
  row.size_text = value_of(size);
  // When size_in_bytes yields no value, the size stays -1, the same as FileRow's default for rows
  // without one.
  row.size = core::size_in_bytes(row.size_text).value_or(-1);
  row.time = value_of(time);
  row.id = value_of(id);
  // The flag is recognised only by its exact text.
  row.protected_directory = cell(shown, FILE_FLAG_COLUMN) == ui_text::PROTECTED_DIRECTORY;
  return row;
}

// Every non-digit ends a figure, and vectors compare element by element, so earlier figures decide
// first: 2026 1 5 sorts before 2026 1 12.
std::vector<long long> time_figures(std::string_view time) {
  std::vector<long long> figures;
  bool in_number = false;
  for (char c : time) {
    if (c >= '0' && c <= '9') {
      if (!in_number) figures.push_back(0);
      in_number = true;
      long long& f = figures.back();
      // Once a figure reaches 10^12, further digits are dropped. A figure thus keeps at most 13
      // digits and f*10+9 never nears the long long limit.
      if (f < 1'000'000'000'000LL) f = f * 10 + (c - '0');
    } else {
      in_number = false;
    }
  }
  return figures;
}

// Five columns, FILE_NAME_COLUMN through FILE_FLAG_COLUMN.
FileModel::FileModel(QObject* parent) : ListModel(5, parent) {}

// The texts are built before rows moves into files_. The explicit base call makes it one reset and
// skips this class's set_rows, which would rebuild typed rows from texts and lose the address.
void FileModel::set_files(std::vector<FileRow> rows) {
  std::vector<ListRow> shown;
  shown.reserve(rows.size());
  for (const FileRow& r : rows) shown.push_back(list_row_of(r));
  files_ = std::move(rows);
  ListModel::set_rows(std::move(shown));
}

// Out-of-range rows, including -1 from an empty selection, get a static default row: kind file,
// size -1, empty texts.
const FileRow& FileModel::file(int row) const {
  static const FileRow none;
  return row >= 0 && static_cast<std::size_t>(row) < files_.size() ? files_[static_cast<std::size_t>(row)] : none;
}

// Each row is read back by file_row_of, so rows given this way carry no address.
void FileModel::set_rows(std::vector<ListRow> rows) {
  std::vector<FileRow> typed;
  typed.reserve(rows.size());
  for (const ListRow& r : rows) typed.push_back(file_row_of(r));
  files_ = std::move(typed);
  ListModel::set_rows(std::move(rows));
}

// files_ grows before the base announces the insertion, so views reading the new row already find
// its typed record.
int FileModel::append_row(ListRow row) {
  files_.push_back(file_row_of(row));
  return ListModel::append_row(std::move(row));
}

// Checked against files_ before either list changes, so both stay the same length.
void FileModel::remove_row(int row) {
  if (row < 0 || static_cast<std::size_t>(row) >= files_.size()) return;
  files_.erase(files_.begin() + row);
  ListModel::remove_row(row);
}

// Only SORT_ROLE is answered here. Display, tooltip, icon and alignment come from the base texts.
QVariant FileModel::data(const QModelIndex& index, int role) const {
  if (role != SORT_ROLE) return ListModel::data(index, role);
  if (!index.isValid()) return {};
  const FileRow& row = file(index.row());
  switch (index.column()) {
    case FILE_SIZE_COLUMN: return QVariant::fromValue<qlonglong>(row.size);
    case FILE_ID_COLUMN: {
      // Directory numbers and file ids compare as numbers.
      bool number = false;
      // An id that does not parse as a whole number, including an empty one, is returned as text
      // instead.
      const qlonglong id = QString::fromLatin1(row.id).toLongLong(&number);
      return number ? QVariant::fromValue(id) : QVariant(to_qt(row.id));
    }
    // The name column, and any other column, sorts by the name text.
    default: return to_qt(row.name);
  }
}

// With SORT_ROLE the base comparison uses data's numbers. The dynamic setting re-sorts and
// re-filters as rows change. Case and locale settings apply to name comparisons.
FileSortFilter::FileSortFilter(FileModel* files, QObject* parent) : QSortFilterProxyModel(parent), files_(files) {
  setSourceModel(files);
  setSortRole(FileModel::SORT_ROLE);
  setSortCaseSensitivity(Qt::CaseInsensitive);
  setSortLocaleAware(true);
  setDynamicSortFilter(true);
}

void FileSortFilter::set_name_filter(const QString& text) {
  // The same text again causes no refiltering.
  if (text == filter_) return;
  filter_ = text;
  invalidateFilter();
}

// The proxy hands lessThan source indexes, so their rows index files_ directly.
bool FileSortFilter::lessThan(const QModelIndex& left, const QModelIndex& right) const {
  const FileRow& a = files_->file(left.row());
  const FileRow& b = files_->file(right.row());
  // The go-up row stays on top in either order (the proxy reverses the comparison for a
  // descending sort, so the answer takes the order into account).
  const bool ascending = sortOrder() == Qt::AscendingOrder;
  // Example: in ascending order, with a the go-up row and b not, the result is true, so a comes
  // first. In descending order the result is false, and the reversal still puts a first.
  if (a.is_go_up() != b.is_go_up()) return a.is_go_up() == ascending;
  switch (left.column()) {
    case FILE_SIZE_COLUMN:
      // Equal sizes, like equal time figures, fall through to the name. In ascending order, rows
      // without a size (-1) come before files.
      if (a.size != b.size) return a.size < b.size;
      break;
    case FILE_TIME_COLUMN: {
      const std::vector<long long> ta = time_figures(a.time), tb = time_figures(b.time);
      if (ta != tb) return ta < tb;
      break;
    }
    default:
      break;
  }
  // siblingAtColumn makes the fallback compare names whatever column is sorted.
  return QSortFilterProxyModel::lessThan(left.siblingAtColumn(FILE_NAME_COLUMN), right.siblingAtColumn(FILE_NAME_COLUMN));
}

bool FileSortFilter::filterAcceptsRow(int source_row, const QModelIndex&) const {
  // An empty filter accepts every row without reading files_.
  if (filter_.isEmpty()) return true;
  const FileRow& row = files_->file(source_row);
  // The go-up row is kept by every filter. Other names must contain the text, ignoring case.
  return row.is_go_up() || to_qt(row.name).contains(filter_, Qt::CaseInsensitive);
}

}  // namespace corvane
