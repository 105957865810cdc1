/*
 * Holds the task tab: a row of command buttons, the task list and a summary line below it. Each
 * command is one QAction shared by its tool button and the context menu, so a single setEnabled
 * covers both. Task reports reach the model through show_task. Every change to the model (changed
 * data, added or removed rows) rewrites the summary and recomputes which commands are enabled, and
 * a change of selection recomputes the enabled commands too. Pause, resume, cancel and retry go to
 * the engine given by set_engine and do nothing while it is null.
 */
#include "ui/main/task_pane.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <iterator>
#include <filesystem>
#include <system_error>

#include "platform/paths.h"
#include "ui/list_view.h"
#include "ui/main/transfers.h"
#include "ui/progress_delegate.h"
#include "ui/qt_text.h"
#include "ui/ui_texts.h"

namespace corvane {

namespace {

// The four long-standing widths, then the added columns.
constexpr int COLUMN_WIDTHS[TASK_COLUMN_COUNT] = {320, 150, 150, 170, 80, 70};

// True when the task's state is one of the listed states.
bool is(const core::TaskInfo& t, std::initializer_list<core::TaskState> states) {
  return std::find(states.begin(), states.end(), t.state) != states.end();
}

// The folder holding the file at gbk_path, converted back to GBK; "" for an empty path, so
// selected_folder skips tasks that have no path.
std::string folder_of(const std::string& gbk_path) {
  if (gbk_path.empty()) return {};
  return platform::gbk_from_native(platform::native_path(gbk_path).parent_path());
}

}  // namespace

// The model is parented to the view. The progress column is drawn by ProgressDelegate. The
// context-menu position arrives in viewport coordinates and is mapped to the screen before it is
// emitted, because QMenu::popup needs global coordinates.
TaskListView::TaskListView(QWidget* parent) : QTreeView(parent), model_(new TaskModel(this)) {
  setModel(model_);
  set_up_report_view(*this, std::vector<int>(std::begin(COLUMN_WIDTHS), std::end(COLUMN_WIDTHS)));
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setItemDelegateForColumn(TASK_PROGRESS_COLUMN, new ProgressDelegate(this));
  connect(this, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { emit context_menu_requested(viewport()->mapToGlobal(at)); });
}

// Row numbers sorted ascending, so selected_tasks follows list order and not the order of clicks.
std::vector<int> TaskListView::selected_rows() const {
  std::vector<int> rows;
  for (const QModelIndex& i : selectionModel()->selectedRows()) rows.push_back(i.row());
  std::sort(rows.begin(), rows.end());
  return rows;
}

// Rows outside the model are skipped. The current index moves to the first given row without
// touching the selection (NoUpdate), then ClearAndSelect replaces the old selection. An empty
// vector clears it.
void TaskListView::select_rows(const std::vector<int>& rows) {
  QItemSelection selection;
  for (int row : rows)
    if (row >= 0 && row < model_->row_count())
      selection.select(model_->index(row, 0), model_->index(row, TASK_COLUMN_COUNT - 1));
  if (!rows.empty() && rows.front() >= 0 && rows.front() < model_->row_count())
    selectionModel()->setCurrentIndex(model_->index(rows.front(), 0), QItemSelectionModel::NoUpdate);
  selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

TaskPane::TaskPane(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("task_pane"));
  view_ = new TaskListView(this);
  view_->setObjectName(QStringLiteral("超级列表框_任务列表"));
  summary_ = new QLabel(this);
  summary_->setObjectName(QStringLiteral("task_summary"));
  summary_->setTextFormat(Qt::PlainText);
  summary_->setContentsMargins(4, 2, 4, 2);
  menu_ = new QMenu(this);
  menu_->setObjectName(QStringLiteral("task_menu"));

  tools_ = new QWidget(this);
  tools_->setObjectName(QStringLiteral("task_tools"));
  auto* tool_row = new QHBoxLayout(tools_);
  tool_row->setContentsMargins(2, 2, 2, 2);
  tool_row->setSpacing(2);
  pause_ = add_tool("task_pause", ui_text::TASK_PAUSE, &TaskPane::pause_selected);
  resume_ = add_tool("task_resume", ui_text::TASK_RESUME, &TaskPane::resume_selected);
  cancel_ = add_tool("task_cancel", ui_text::TASK_CANCEL, &TaskPane::cancel_selected);
  retry_ = add_tool("task_retry", ui_text::TASK_RETRY, &TaskPane::retry_selected);
  // The menu separators mirror the 8-pixel gaps in the tool row, so both show the same three
  // groups.
  menu_->addSeparator();
  tool_row->addSpacing(8);
  open_file_ = add_tool("task_open_file", ui_text::TASK_OPEN_FILE, &TaskPane::open_selected_file);
  open_folder_ = add_tool("task_open_folder", ui_text::TASK_OPEN_FOLDER, &TaskPane::open_selected_folder);
  menu_->addSeparator();
  tool_row->addSpacing(8);
  remove_finished_ =
      add_tool("task_remove_finished", ui_text::TASK_REMOVE_FINISHED, &TaskPane::remove_finished);
  tool_row->addStretch(1);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(tools_);
  layout->addWidget(view_, 1);
  layout->addWidget(summary_);

  connect(view_, &TaskListView::context_menu_requested, this, &TaskPane::on_context_menu);
  connect(view_->selectionModel(), &QItemSelectionModel::selectionChanged, this, &TaskPane::update_actions);
  TaskModel* model = &view_->list();
  connect(model, &QAbstractItemModel::dataChanged, this, &TaskPane::model_changed);
  connect(model, &QAbstractItemModel::rowsInserted, this, &TaskPane::model_changed);
  connect(model, &QAbstractItemModel::rowsRemoved, this, &TaskPane::model_changed);
  // Run once at construction so the summary shows zeros and the commands start disabled before any
  // task arrives.
  model_changed();
}

// The button and its action get distinct object names (the action's ends in "_action") so each can
// be found by name. Calling order sets the order in both the row and the menu.
QAction* TaskPane::add_tool(const char* object_name, const char* caption, void (TaskPane::*slot)()) {
  auto* action = new QAction(to_qt(caption), this);
  action->setObjectName(QString::fromUtf8(object_name) + QStringLiteral("_action"));
  connect(action, &QAction::triggered, this, slot);
  auto* button = new QToolButton(tools_);
  button->setObjectName(QString::fromUtf8(object_name));
  button->setDefaultAction(action);
  button->setToolButtonStyle(Qt::ToolButtonTextOnly);
  tools_->layout()->addWidget(button);
  menu_->addAction(action);
  return action;
}

// A null engine is allowed: it disables the four engine commands.
void TaskPane::set_engine(core::TransferEngine* engine) {
  engine_ = engine;
  update_actions();
}

// The model's update emits dataChanged or rowsInserted, which reaches model_changed.
void TaskPane::show_task(const core::TaskInfo& task) { view_->list().update(task); }

std::vector<core::TaskInfo> TaskPane::selected_tasks() const {
  std::vector<core::TaskInfo> tasks;
  for (int row : view_->selected_rows()) tasks.push_back(view_->list().task(row));
  return tasks;
}

// Sent for every selected task whatever its state; only update_actions decides whether the command
// is offered.
void TaskPane::pause_selected() {
  if (!engine_) return;
  for (const core::TaskInfo& t : selected_tasks()) engine_->pause(t.id);
}

void TaskPane::resume_selected() {
  if (!engine_) return;
  for (const core::TaskInfo& t : selected_tasks()) engine_->resume(t.id);
}

void TaskPane::cancel_selected() {
  if (!engine_) return;
  for (const core::TaskInfo& t : selected_tasks()) engine_->cancel(t.id);
}

void TaskPane::retry_selected() {
  if (!engine_) return;
  for (const core::TaskInfo& t : selected_tasks()) engine_->retry(t.id);
}

void TaskPane::remove_finished() { view_->list().remove_finished(); }

// Returns a default TaskInfo, which callers recognise by id 0, unless exactly one task is selected
// and it is a finished download whose file still exists as a regular file on disk.
core::TaskInfo TaskPane::selected_finished_download() const {
  const std::vector<core::TaskInfo> tasks = selected_tasks();
  if (tasks.size() != 1) return {};
  const core::TaskInfo& t = tasks.front();
  if (t.kind != core::TaskKind::download || t.state != core::TaskState::done || t.path.empty()) return {};
  std::error_code ec;
  if (!std::filesystem::is_regular_file(platform::native_path(t.path), ec)) return {};
  return t;
}

// The first selected task whose folder exists: for downloads the folder of the destination path,
// for uploads the folder of the source.
std::string TaskPane::selected_folder() const {
  for (const core::TaskInfo& t : selected_tasks()) {
    const std::string folder = folder_of(t.kind == core::TaskKind::download ? t.path : t.source);
    if (!folder.empty() && platform::path_is_directory(folder)) return folder;
  }
  return {};
}

void TaskPane::open_selected_file() {
  const core::TaskInfo t = selected_finished_download();
  if (t.id != 0) open_file(t.path);
}

void TaskPane::open_selected_folder() {
  const std::string folder = selected_folder();
  if (!folder.empty()) open_directory(folder);
}

// A command is enabled if any selected task allows it. For example, selecting one paused and one
// running task enables pause, resume and cancel together. Removing finished tasks depends on the
// whole list, not on the selection.
void TaskPane::update_actions() {
  using S = core::TaskState;
  bool can_pause = false, can_resume = false, can_cancel = false, can_retry = false;
  for (const core::TaskInfo& t : selected_tasks()) {
    can_pause |= is(t, {S::queued, S::running});
    can_resume |= is(t, {S::paused});
    can_cancel |= is(t, {S::queued, S::running, S::paused});
    can_retry |= is(t, {S::failed, S::cancelled});
  }
  const bool engine = engine_ != nullptr;
  pause_->setEnabled(engine && can_pause);
  resume_->setEnabled(engine && can_resume);
  cancel_->setEnabled(engine && can_cancel);
  retry_->setEnabled(engine && can_retry);
  open_file_->setEnabled(selected_finished_download().id != 0);
  open_folder_->setEnabled(!selected_folder().empty());
  bool any_finished = false;
  const TaskModel& model = view_->list();
  for (int r = 0; r < model.row_count() && !any_finished; ++r)
    any_finished = model.task(r).state == S::done;
  remove_finished_->setEnabled(any_finished);
}

// Only running tasks add to the speed. For example, two running tasks at 512 and 1536 give 2048 /
// 1024 = 2 passed to speed_text. Queued tasks count as waiting, and tasks in other states are not
// counted.
std::string TaskPane::summary_text() const {
  int running = 0, waiting = 0;
  double speed = 0;
  const TaskModel& model = view_->list();
  for (int r = 0; r < model.row_count(); ++r) {
    const core::TaskInfo& t = model.task(r);
    if (t.state == core::TaskState::running) {
      ++running;
      speed += t.speed;
    } else if (t.state == core::TaskState::queued) {
      ++waiting;
    }
  }
  return ui_text::TASK_SUMMARY_RUNNING + std::to_string(running) + ui_text::TASK_SUMMARY_WAITING +
         std::to_string(waiting) + ui_text::TASK_SUMMARY_SPEED + speed_text(speed / 1024.0);
}

void TaskPane::model_changed() {
  summary_->setText(to_qt(summary_text()));
  update_actions();
}

// The enabled commands are recomputed before the menu pops up, because the file checks behind
// open-file and open-folder read the disk, which may have changed since the selection did.
void TaskPane::on_context_menu(const QPoint& global_position) {
  update_actions();
  menu_->popup(global_position);
}

}  // namespace corvane
