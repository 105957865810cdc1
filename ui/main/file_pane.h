#pragma once
// The file tab's pane: a path bar and a filter box above the file list 超级列表框. The
// list shows its typed rows (FileModel) through a sort-and-filter proxy; clicking a
// column title sorts by it (the go-up row stays first), typing in the filter box keeps
// the rows whose name holds the text. Files and folders dropped from the desktop onto
// the list are handed on as local paths.
//
// The pane knows no commands: the main window connects its signals and tells it where
// the list is (show_path).
#include <QStringList>
#include <QWidget>
#include <string>

#include "ui/file_model.h"
#include "ui/list_view.h"

class QLineEdit;
class QToolButton;
class QLabel;

namespace corvane {

class FilePane : public QWidget {
  Q_OBJECT

 public:
  // The levels of the path bar.
  static constexpr int PATH_SPACE = 0, PATH_DIRECTORY = 1, PATH_SUBDIRECTORY = 2;

  explicit FilePane(const std::vector<ListColumn>& columns, QWidget* parent = nullptr);

  ListView* view() const { return view_; }
  FileModel& files() const { return *files_; }
  FileSortFilter* sorter() const { return sorter_; }
  QLineEdit* filter_box() const { return filter_; }
  QWidget* path_bar() const { return path_bar_; }
  // The path bar's button of a level (PATH_SPACE ...), hidden when the list is above it.
  QToolButton* path_button(int level) const { return parts_[level]; }

  // Where the list is (GBK): the space, the directory shown ("" at the top level), the
  // sub-directory shown ("" outside a sub-directory view).
  void show_path(const std::string& space, const std::string& directory, const std::string& subdirectory);
  // Empties the filter box, so that a new view starts with every row.
  void clear_filter();

 signals:
  // A part of the path bar was clicked: PATH_SPACE, PATH_DIRECTORY or PATH_SUBDIRECTORY.
  void path_clicked(int level);
  // Local files and folders were dropped onto the list (native paths).
  void paths_dropped(const QStringList& paths);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  FileModel* files_;
  FileSortFilter* sorter_;
  ListView* view_;
  QWidget* path_bar_;
  QToolButton* parts_[3];
  QLabel* separators_[2];
  QLineEdit* filter_;
};

}  // namespace corvane
