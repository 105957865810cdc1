#pragma once
// The task tab of 选择夹1: a row of tools over the task list 超级列表框_任务列表, the
// list itself (one row per engine task, several selectable at once, with the same
// tools in its context menu) and a summary line under it. The tools act on the
// selected tasks through the transfer engine; the rows change only when the engine
// reports, never by the tools themselves.
#include <QTreeView>
#include <QWidget>
#include <string>
#include <vector>

#include "core/transfer_engine.h"
#include "ui/task_model.h"

class QAction;
class QLabel;
class QMenu;
class QToolButton;

namespace corvane {

class TaskListView : public QTreeView {
  Q_OBJECT

 public:
  explicit TaskListView(QWidget* parent = nullptr);

  TaskModel& list() const { return *model_; }
  // Selected rows in list order; the selection follows the tasks when rows go.
  std::vector<int> selected_rows() const;
  // Replaces the selection (rows outside the list are left out).
  void select_rows(const std::vector<int>& rows);
  void select_row(int row) { select_rows({row}); }

 signals:
  // Right click: the position for the menu, global.
  void context_menu_requested(const QPoint& global_position);

 private:
  TaskModel* model_;
};

class TaskPane : public QWidget {
  Q_OBJECT

 public:
  explicit TaskPane(QWidget* parent = nullptr);

  TaskListView* view() const { return view_; }
  QLabel* summary() const { return summary_; }
  QMenu* context_menu() const { return menu_; }

  // The engine the tools act on; null while there is none (before the window made it,
  // after it destroyed it): the tools then do nothing.
  void set_engine(core::TransferEngine* engine);

  // GUI thread: an engine report.
  void show_task(const core::TaskInfo& task);

  // The tools, on the selected tasks.
  void pause_selected();
  void resume_selected();
  void cancel_selected();
  void retry_selected();
  void remove_finished();
  void open_selected_file();
  void open_selected_folder();

  // Enables each tool for the selected tasks' states; done after every change.
  void update_actions();
  // "正在传输 N 个，等待 M 个，总速度 X" (GBK).
  std::string summary_text() const;

 private:
  std::vector<core::TaskInfo> selected_tasks() const;
  // The one selected download that finished, with a file in place; id 0 for none.
  core::TaskInfo selected_finished_download() const;
  // The folder of the first selected task that has one ("" for none): a download's
  // target folder, an upload's source folder.
  std::string selected_folder() const;
  QAction* add_tool(const char* object_name, const char* caption, void (TaskPane::*slot)());
  void on_context_menu(const QPoint& global_position);
  void model_changed();

  core::TransferEngine* engine_ = nullptr;
  TaskListView* view_;
  QLabel* summary_;
  QMenu* menu_;
  QWidget* tools_;
  QAction* pause_ = nullptr;
  QAction* resume_ = nullptr;
  QAction* cancel_ = nullptr;
  QAction* retry_ = nullptr;
  QAction* remove_finished_ = nullptr;
  QAction* open_file_ = nullptr;
  QAction* open_folder_ = nullptr;
};

}  // namespace corvane
