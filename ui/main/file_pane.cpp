/*
 * Shows a file list through a sort-and-filter proxy over a FileModel, with a three-level path bar
 * and a name filter box above it. Path buttons report their level through path_clicked, and filter
 * text goes straight to the proxy's name filter. An event filter on the list's viewport accepts
 * drags whose items are all local files, and only while the view is enabled. Accepted drops are
 * passed on as paths_dropped. show_path decides which path buttons and separators are visible.
 */
#include "ui/main/file_pane.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "ui/qt_text.h"

namespace corvane {

namespace {

constexpr const char* FILTER_PLACEHOLDER = "\xB0\xB4\xC3\xFB\xB3\xC6\xB9\xFD\xC2\xCB"; /* 按名称过滤 */
constexpr const char* PATH_SEPARATOR = "\xA1\xB5";                                     /* 〉 */

// The local files and folders a drag carries; empty when it carries anything else.
QStringList local_paths(const QMimeData* data) {
  QStringList paths;
  if (!data || !data->hasUrls()) return paths;
  for (const QUrl& url : data->urls()) {
    // One non-local URL empties the whole result, so a mixed drag is refused outright rather than
    // partly accepted.
    if (!url.isLocalFile()) return {};
    paths.push_back(url.toLocalFile());
  }
  return paths;
}

}  // namespace

FilePane::FilePane(const std::vector<ListColumn>& columns, QWidget* parent)
    : QWidget(parent), files_(new FileModel) {
  view_ = new ListView(columns, files_, this);
  sorter_ = new FileSortFilter(files_, view_);
  view_->set_proxy(sorter_);
  view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Sorting starts off: the list shows the service's order until a title is clicked.
  view_->header()->setSortIndicator(-1, Qt::AscendingOrder);
  // Turned on after the indicator is set to -1, because enabling sorting sorts at once by the
  // indicator's column; with no column, the model's order stays.
  view_->setSortingEnabled(true);
  view_->header()->setSortIndicatorShown(true);
  view_->setAcceptDrops(true);
  view_->viewport()->setAcceptDrops(true);
  // Drag and drop events reach the viewport, not the view, so the filter is installed there.
  view_->viewport()->installEventFilter(this);

  path_bar_ = new QWidget(this);
  path_bar_->setObjectName(QStringLiteral("path_bar"));
  auto* path_layout = new QHBoxLayout(path_bar_);
  path_layout->setContentsMargins(2, 0, 2, 0);
  path_layout->setSpacing(0);
  const char* part_names[3] = {"path_space", "path_directory", "path_subdirectory"};
  // A separator is built before each level above 0, so separators_[i] sits just left of parts_[i +
  // 1]; for example, level 2 gets separators_[1].
  for (int level = 0; level < 3; ++level) {
    if (level > 0) {
      separators_[level - 1] = new QLabel(to_qt(PATH_SEPARATOR), path_bar_);
      path_layout->addWidget(separators_[level - 1]);
    }
    auto* part = new QToolButton(path_bar_);
    part->setObjectName(QLatin1String(part_names[level]));
    part->setAutoRaise(true);
    part->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // level is captured by value, so each button reports its own level.
    connect(part, &QToolButton::clicked, this, [this, level] { emit path_clicked(level); });
    path_layout->addWidget(part);
    parts_[level] = part;
  }
  path_layout->addStretch(1);

  filter_ = new QLineEdit(this);
  filter_->setObjectName(QStringLiteral("file_filter"));
  filter_->setPlaceholderText(to_qt(FILTER_PLACEHOLDER));
  filter_->setClearButtonEnabled(true);
  filter_->setMaximumWidth(200);
  connect(filter_, &QLineEdit::textChanged, sorter_, &FileSortFilter::set_name_filter);

  auto* top = new QHBoxLayout;
  top->setContentsMargins(0, 0, 0, 0);
  top->addWidget(path_bar_, 1);
  top->addWidget(filter_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(1);
  layout->addLayout(top);
  layout->addWidget(view_, 1);
  // With three empty texts every button and separator starts hidden.
  show_path({}, {}, {});
}

void FilePane::show_path(const std::string& space, const std::string& directory, const std::string& subdirectory) {
  const std::string texts[3] = {space, directory, subdirectory};
  for (int level = 0; level < 3; ++level) {
    // The levels below the one shown go away; the space shows even before a login.
    const bool shown = level == 0 || !texts[level].empty();
    parts_[level]->setText(to_qt(texts[level]));
    parts_[level]->setToolTip(to_qt(texts[level]));
    // Example: space "S", directory "D", subdirectory "" shows parts 0 and 1 and separator 0, and
    // hides part 2 and separator 1.
    parts_[level]->setVisible(shown && !(level == 0 && space.empty()));
    if (level > 0) separators_[level - 1]->setVisible(shown);
  }
}

void FilePane::clear_filter() { filter_->clear(); }

bool FilePane::eventFilter(QObject* watched, QEvent* event) {
  if (watched != view_->viewport()) return QWidget::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto* drag = static_cast<QDropEvent*>(event);
      // Returning false passes the event on to the view; returning true consumes it.
      if (!view_->isEnabled() || local_paths(drag->mimeData()).isEmpty()) return false;
      drag->setDropAction(Qt::CopyAction);
      drag->accept();
      return true;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      const QStringList paths = local_paths(drop->mimeData());
      // Checked again on drop, since the view may have been disabled after the drag entered.
      if (!view_->isEnabled() || paths.isEmpty()) return false;
      drop->setDropAction(Qt::CopyAction);
      drop->accept();
      emit paths_dropped(paths);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace corvane
