#pragma once
// The rows of the file list as what they are: a top-level directory, a go-up row, a
// sub-directory or a file, with the size in bytes as a number beside the service's
// size text, the time, the id, the access-password flag and the download address.
// Commands ask a row what it is instead of reading its texts back.
//
// The model still shows the listing's texts ("-" in empty columns, the size text, the
// go-up captions): they are what the window has always shown. Rows handed over as
// texts only (set_rows of the plain list model) are read once, here, into typed rows;
// they have no address of their own.
//
// A sort-and-filter proxy goes with it: sorting keeps the go-up row first and compares
// sizes as numbers and times by their figures; the filter keeps rows whose name holds
// the filter text, and the go-up row always.
#include <QSortFilterProxyModel>
#include <cstdint>
#include <string>
#include <vector>

#include "ui/list_model.h"

namespace corvane {

enum class FileKind { directory, go_up, go_up_subdirectory, subdirectory, file };

struct FileRow {
  FileKind kind = FileKind::file;
  std::string name;       // GBK
  std::int64_t size = -1;  // bytes; -1 for rows without one
  std::string size_text;  // as the service gave it ("12.5KB"), "" without one
  std::string time;       // as the service gave it, "" without one
  std::string id;         // directory number or file id, "" without one
  bool protected_directory = false;
  std::string address;    // files: the download address, when known
  int icon = -1;

  bool is_go_up() const { return kind == FileKind::go_up || kind == FileKind::go_up_subdirectory; }
};

// The file list's columns.
inline constexpr int FILE_NAME_COLUMN = 0, FILE_SIZE_COLUMN = 1, FILE_TIME_COLUMN = 2, FILE_ID_COLUMN = 3,
                     FILE_FLAG_COLUMN = 4;

// The texts a row shows.
ListRow list_row_of(const FileRow& row);
// A row shown as texts only, read back into a typed row (by the listing's texts).
FileRow file_row_of(const ListRow& row);

// A time text's figures in order ("2026-1-5 9:03" -> 2026 1 5 9 3), for comparing.
std::vector<long long> time_figures(std::string_view time);

class FileModel : public ListModel {
  Q_OBJECT

 public:
  // What the proxy sorts by: the name, the size in bytes, the time's figures.
  static constexpr int SORT_ROLE = Qt::UserRole + 1;

  explicit FileModel(QObject* parent = nullptr);

  // Replaces every row in one reset.
  void set_files(std::vector<FileRow> rows);
  // A row; an empty file row for a row outside the list.
  const FileRow& file(int row) const;

  void set_rows(std::vector<ListRow> rows) override;
  int append_row(ListRow row) override;
  void remove_row(int row) override;

  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

 private:
  std::vector<FileRow> files_;
};

class FileSortFilter : public QSortFilterProxyModel {
  Q_OBJECT

 public:
  explicit FileSortFilter(FileModel* files, QObject* parent = nullptr);
  // Rows whose name holds text (ignoring case), the go-up row always; "" shows all.
  void set_name_filter(const QString& text);
  QString name_filter() const { return filter_; }

 protected:
  bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
  bool filterAcceptsRow(int source_row, const QModelIndex& source_parent) const override;

 private:
  FileModel* files_;
  QString filter_;
};

}  // namespace corvane
