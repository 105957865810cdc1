#pragma once
// The program's only top-level window: the toolbar of picture buttons, the file list and
// the task list on two tabs, the status bar, and the session's login and logout.
//
// Worker routines (the login flow, listings, transfers, the status poll) run on detached
// threads and reach the controls only through the dispatcher: post_to_window() and the
// any-thread setters below. They use the window, so it must outlive them: the program
// ends its process with the window still alive, and tests wait for running_workers()
// to reach 0 before they destroy it.
#include <QMainWindow>
#include <QPointer>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "core/transfer_engine.h"

#include "ui/list_view.h"
#include "ui/main/task_pane.h"
#include "ui/picture_button.h"
#include "ui/status_bar.h"

class QLabel;
class QLineEdit;
class QMenu;
class QAction;
class QTabWidget;
class QFileDialog;
class QToolButton;
class QToolButton;

namespace corvane {

class ConnectionMonitor;
struct ProcessObjects;
class LoginWindow;
class FilePane;
class Tray;

// Status-bar parts.
inline constexpr int STATUS_HINT_PART = 0;
inline constexpr int STATUS_MESSAGE_PART = 1;
inline constexpr int STATUS_RIGHTS_PART = 2;
inline constexpr int STATUS_IDENTITY_PART = 3;
inline constexpr int STATUS_SPACE_PART = 4;

// Columns of the file list and of the task list.
inline constexpr int FILE_COLUMNS = 5;
inline constexpr int TASK_COLUMNS = 4;

// The pictures of the buttons with more than one look.
PictureLook login_look();
PictureLook logout_look();
PictureLook file_list_look();  // 图形按钮_任务列表 while the file list is shown
PictureLook task_list_look();  // 图形按钮_任务列表 while the task list is shown

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  struct Hooks {
    // Applies the skin to the windows; called by the creation handler (none yet).
    std::function<void()> apply_skin;
  };

  explicit MainWindow(ProcessObjects& objects, Hooks hooks = {}, QWidget* parent = nullptr);
  ~MainWindow() override;

  ProcessObjects& objects() const { return objects_; }

  // Controls, by the names the code uses for them (each also its objectName).
  PictureButton* 图形按钮_上传;
  PictureButton* 图形按钮_下载;
  PictureButton* 图形按钮_新建目录;
  PictureButton* 图形按钮_刷新;
  PictureButton* 图形按钮_删除;
  PictureButton* 图形按钮_任务列表;
  PictureButton* 图形按钮_在线列表;
  PictureButton* 图形按钮_下载记录;
  PictureButton* 图形按钮_恢复删除文件;
  PictureButton* 图形按钮_登录;
  PictureButton* 图形按钮_退出;
  QLabel* 图片框3;
  QLabel* 透明标签_用户显示;
  QTabWidget* 选择夹1;
  ListView* 超级列表框;
  TaskListView* 超级列表框_任务列表;  // inside the task pane
  QLabel* 透明标签_加载提示;
  PartStatusBar* 状态条;
  QLineEdit* 编辑框_隐藏账号;
  QLineEdit* 编辑框_隐藏密码;
  QWidget* 超级菜单1;  // holds the pop-up menu
  QMenu* 右键菜单;
  QAction* 菜单_刷新目录;
  QAction* 菜单_删除;
  QAction* 菜单_编辑;
  QAction* 菜单_复制地址;
  QAction* 菜单_下载 = nullptr;  // after the four above: downloads the selected rows

  // The open-file dialog 通用对话框1 (title "选择要上传的文件", filter "所有文件(*.*)"),
  // made when first needed; returns the chosen path (GBK), "" when cancelled.
  std::string choose_upload_file();
  // The same dialog choosing any number of files; empty when cancelled.
  std::vector<std::string> choose_upload_files();
  // The file tab's pane: the list 超级列表框 with its path bar and filter box.
  FilePane* file_pane() const { return file_pane_; }

  // Any thread. Texts are GBK.
  void set_status(int part, const std::string& text);
  // Any thread; from a worker it waits for the GUI thread to read it.
  std::string status(int part) const;
  void set_control_enabled(QWidget* control, bool enabled);
  void set_control_visible(QWidget* control, bool visible);

  // Queues fn onto the GUI thread (dropped if the window is gone by then); inline when
  // already there. Keeps the order of the calls of one thread.
  void post_to_window(std::function<void()> fn);

  // Starts routine on a detached worker (run_detached) and counts it in
  // running_workers() until it returns. False when no thread could be made.
  bool start_worker(std::function<void()> routine);
  int running_workers() const { return workers_->load(); }

  // Incremented by every logout; a status poller remembers the value it started with
  // and ends when it changes, even though session_active goes back to 1 at once.
  int session_generation() const { return session_generation_.load(); }

  // Whether the login button has its logout look (a session is open).
  bool session_open() const;

  // --- The session (login_flow.cpp) ---
  // Starts login_flow with the texts of the hidden account and password boxes, as a
  // visitor when the login dialog last chose a visit.
  void start_login_flow();
  // Worker routine: logs in (a visitor needs no password), then loads the directory
  // list or reports the failure.
  void login_flow(const std::string& account, const std::string& password, bool visitor = false);
  // Logout after a confirmed question: empties the list and the session values.
  void logout();

  // --- Browsing and the status poll (listing.cpp, status_poll.cpp) ---
  // Lists the root directories, enables the commands of the identity in status part 3,
  // gives the login button its logout look and starts the session's status poller;
  // runs on a worker or the login thread.
  void load_directory_list();
  // The files of one directory, preceded by its sub-directories. Any thread. With a
  // sub-directory name, the view of that sub-directory of the new listing follows (the
  // directory's own files when it is gone).
  void load_file_list(const std::string& directory, const std::string& subdirectory = {});
  // The files of the sub-directory in list row `row` (1 for the first), from the last
  // file listing; no request. name is the sub-directory's, kept for uploads and
  // refreshes of its view. Any thread.
  void show_subdirectory(int row, const std::string& name = {});
  // Reloads what the list shows on a new worker: the top level, the directory, or the
  // sub-directory view shown. Any thread.
  void refresh_listing();
  // GUI thread: the sub-directory whose view is shown, "" in any other view.
  const std::string& shown_subdirectory() const { return shown_subdirectory_; }
  // Starts the status poller of the current session; a poller already running for this
  // session is kept, one of an earlier session ends by itself.
  void start_status_poller();
  // The poller's loop; ends when session_generation() differs from generation or
  // session_active is not 1.
  void poll_space_status(int generation);
  // Ends the running status poller within a fraction of a second (before the window
  // goes away with the session still open); the next load_directory_list starts one.
  void end_status_poller();

  // --- The connection and waiting commands (connection.cpp) ---
  // Whether the service can be reached; its indicator sits in the status bar.
  ConnectionMonitor& connection_monitor() const { return *connection_monitor_; }
  // The service answers again after it could not be reached: an open session reloads
  // what the list shows; a start whose login found no service logs in with the saved
  // login now.
  void on_service_reachable_again();

  // --- Transfer tasks (transfers.cpp) ---
  // The engine that runs the uploads and downloads of this window.
  core::TransferEngine& transfer_engine() { return *transfer_engine_; }
  // The task tab's pane: the task list with its tools and summary line.
  TaskPane* task_pane() const { return task_pane_; }
  // GUI thread: the task's row, made at its first report, shows the report.
  void show_task(const core::TaskInfo& task);
  // The exit question: the usual one, and while transfers run also how many and that
  // downloads continue at the next start (GBK).
  std::string exit_question() const;
  // Queues the downloads that an earlier run left unfinished in the download directory
  // (and removes part files that cannot be continued).
  void resume_interrupted_downloads();

  // --- Transfer commands (transfer_commands.cpp) ---
  // Uploads the file at path (GBK) into the shown directory, into sub-directory
  // `subdirectory` ("" for the directory itself). False when it was refused before
  // anything was sent (status part 1 says why).
  bool start_upload(const std::string& path, const std::string& subdirectory);
  // Uploads local files and folders (GBK paths) into the view shown: files into the
  // directory or the sub-directory shown, a folder as a new sub-directory of its name.
  void upload_paths(const std::vector<std::string>& paths);
  // Downloads the given rows of the file list: files into the download directory,
  // directories and sub-directories as folders of their name there.
  void download_rows(const std::vector<int>& rows);

  // --- Commands (commands.cpp) ---
  // Enables the file commands for the tab shown and the session: none while the task
  // list is shown or no session is open; the owner's own only for the owner.
  void update_file_commands();
  // Connects the file pane, its path bar, its drops, the context menu's download item
  // and the file list's keyboard shortcuts (at creation).
  void set_up_file_pane();
  // The view one level up: a sub-directory's directory, a directory's top level.
  void go_up();
  // Tells the path bar where the list is (GUI thread, after every view change).
  void show_path();
  // The shared body of both delete forms, on the selected row of the file list.
  void delete_selected();
  // Enables the context menu's items for the selected row and the session's identity
  // (the right-click handler calls it before the menu pops up).
  void update_context_menu();

  // --- Side windows (side_windows.cpp) ---
  // The update-notice window: made hidden at creation and after a logout, destroyed
  // at logout and with the main window.
  void create_update_log_window();
  void destroy_update_log_window();
  // Any thread: adds notice as the newest line of the update-notice window, scrolled to
  // the top of the list box, without bringing the window up: while it is hidden the
  // notice counts as unread on update_log_button, and the tray announces the first
  // unread one.
  void add_update_notice(const std::string& notice);
  // The update-notice window, null when there is none (tests).
  QWidget* update_log_window() const { return update_log_window_.data(); }
  // The button that shows the update-notice window ("update_log_button", its text
  // carries the unread count) and the tray; made once, with the window.
  void create_notice_controls();
  QToolButton* update_log_button() const { return update_log_button_; }
  Tray* tray() const { return tray_; }
  // Shows the update-notice window in front and clears its unread count.
  void show_update_log();
  // 标签3 of the login dialog was pressed: opens the registration window.
  void open_register_window(LoginWindow& login_window);

  // --- Settings (main_window.cpp) ---
  // The settings window (the top bar's settings button, Ctrl+,): its transfers at
  // once go to the transfer engine at once.
  void open_settings_window();

 signals:
  // The close was confirmed; the program's message loop ends with it.
  void window_closed();

 public slots:
  void on_login_clicked();
  void on_exit_clicked();
  void on_upload_clicked();
  void on_download_clicked();
  void on_create_directory_clicked();
  void on_refresh_clicked();
  void on_delete_clicked();
  void on_task_list_clicked();
  void on_tab_changed(int index);
  void on_online_list_clicked();
  void on_download_records_clicked();
  void on_restore_deleted_clicked();
  void on_file_list_activated(const QModelIndex& index);
  void on_file_list_context_menu(const QPoint& global_position);
  void on_task_list_activated(const QModelIndex& index);
  void on_menu_refresh();
  void on_menu_delete();
  void on_menu_edit();
  void on_menu_copy_address();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void create_controls();
  void place_controls();
  void on_created();
  // The commands that need a session: disabled at creation and logout.
  void disable_session_commands();
  void create_transfer_engine();
  // The fixed texts of the window in the display language.
  void show_fixed_texts();
  // The remembered place and size (else the designed ones), kept on the screen.
  void restore_geometry();
  void save_geometry();
  // Pauses what runs (downloads keep their part files) and waits for the engine's end.
  void destroy_transfer_engine();

  ProcessObjects& objects_;
  Hooks hooks_;
  QWidget* central_ = nullptr;
  QPointer<QFileDialog> upload_dialog_;
  // Not in the design: opens the settings window; sits after the left-hand buttons.
  QToolButton* settings_button_ = nullptr;
  std::shared_ptr<std::atomic<int>> workers_ = std::make_shared<std::atomic<int>>(0);
  std::atomic<int> session_generation_{0};
  bool exit_confirmed_ = false;
  // The login dialog chose a visit: the hidden account box names the space to browse
  // (GUI thread; a logout forgets it).
  bool visitor_login_ = false;

  // The update-notice window, when made.
  QPointer<QWidget> update_log_window_;
  QToolButton* update_log_button_ = nullptr;
  Tray* tray_ = nullptr;
  // The generation whose status poller runs, -1 for none (GUI and worker threads).
  std::atomic<int> poller_generation_{-1};
  // Stamp of the running poller: it ends when this no longer holds its own stamp.
  std::atomic<int> poller_stamp_{0};
  // Stamp of the newest listing load; an older load's rows arriving later are dropped.
  std::atomic<int> listing_stamp_{0};
  // The sub-directory whose view is shown, "" otherwise (GUI thread).
  std::string shown_subdirectory_;
  FilePane* file_pane_ = nullptr;

  TaskPane* task_pane_ = nullptr;
  // Made at creation, with the status bar as its parent.
  ConnectionMonitor* connection_monitor_ = nullptr;
  // What status part 1 said before a command began to wait, and whether a close came
  // while it waited (the close goes on once the wait ended).
  std::string status_before_wait_;
  bool close_after_wait_ = false;
  void watch_connection_and_waits();
  std::unique_ptr<core::TransferEngine> transfer_engine_;
};

}  // namespace corvane
