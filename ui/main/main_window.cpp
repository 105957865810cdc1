// The main window's controls, its creation handler and how it closes.
#include "ui/main/main_window.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QScreen>
#include <QShortcut>
#include <QToolButton>
#include <QLineEdit>
#include <QMenu>
#include <QResizeEvent>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/settings.h"
#include "app/threads.h"
#include "ui/dialogs/settings_window.h"
#include "ui/dispatcher.h"
#include "ui/icons.h"
#include "ui/main/file_pane.h"
#include "ui/main/transfers.h"
#include "ui/message_box.h"
#include "ui/process_objects.h"
#include "ui/qt_text.h"
#include "ui/translation.h"
#include "ui/ui_texts.h"
#include "ui/window_geometry.h"

namespace corvane {

namespace {

// Turns a base name into the normal and hot pictures of a button, plus its caption; look("login",
// ...) gives ":/buttons/login.svg" and ":/buttons/login_hot.svg".
PictureLook look(const char* picture, const char* caption) {
  return {QStringLiteral(":/buttons/") + QLatin1String(picture) + QStringLiteral(".svg"),
          QStringLiteral(":/buttons/") + QLatin1String(picture) + QStringLiteral("_hot.svg"),
          to_qt(caption)};
}

// Toolbar buttons from the left: picture, caption, x. Each is 55x25 at y = 1.
constexpr int BUTTON_WIDTH = 55, BUTTON_HEIGHT = 25, BUTTON_Y = 1;
// The login and exit buttons and the account label keep their distance from the
// right edge of the designed 794-pixel client area when the window is resized.
constexpr int MAIN_DESIGN_WIDTH = 794;
// Design positions, shifted by place_controls by (width - 794). In the design the exit button
// spans 739..794 and so ends flush with the right edge; at a width of 900 the shift is 106,
// putting login at 789 and exit at 845..900.
constexpr int LOGIN_X = 683, EXIT_X = 739, USER_LABEL_X = 625;
constexpr int TOP_BAR_HEIGHT = 31;

// Gives the button only its size; place_controls sets the final position on every resize.
PictureButton* make_button(QWidget* parent, const char* name, const PictureLook& look) {
  auto* b = new PictureButton(parent);
  b->setObjectName(QString::fromUtf8(name));
  b->set_look(look);
  b->resize(BUTTON_WIDTH, BUTTON_HEIGHT);
  return b;
}

}  // namespace

// The login button's look doubles as the session flag: session_open compares it with logout_look,
// and logout puts this look back.
PictureLook login_look() { return look("login", ui_text::BUTTON_LOGIN); }
PictureLook logout_look() { return look("logout", ui_text::BUTTON_LOGOUT); }
// Each look names the other list: file_list_look carries the task-list picture and caption, and
// task_list_look the file-list ones.
PictureLook file_list_look() { return look("task_list", ui_text::BUTTON_TASK_LIST); }
PictureLook task_list_look() { return look("file_list", ui_text::BUTTON_FILE_LIST); }

// Builds the window in a fixed order. Pictures come before the controls that use them, and the
// controls before the transfer engine. The designed 800x550 client size is set before on_created,
// which cuts the height to 470. The prompter gets this window as parent before on_created, which
// may already resume downloads and start a saved login.
MainWindow::MainWindow(ProcessObjects& objects, Hooks hooks, QWidget* parent)
    : QMainWindow(parent), objects_(objects), hooks_(std::move(hooks)) {
  init_pictures();
  setObjectName(QStringLiteral("MainWindow"));
  create_controls();
  create_transfer_engine();
  // Designed 800x550 at 50,50; the creation handler makes it 470 high.
  move(50, 50);
  resize(client_size(800, 550));
  objects_.prompter.set_parent_window(this);
  on_created();
}

// Runs in reverse of construction: the engine goes first, then the update log window, then the
// wait observer and the prompter's link back to this window.
MainWindow::~MainWindow() {
  // What runs is paused (downloads keep their part files for the next start) before
  // the controls its reports would go to are gone.
  destroy_transfer_engine();
  destroy_update_log_window();
  set_wait_observer({});
  objects_.prompter.forget_parent_window(this);
}

// Every control is created here, but none gets its place; place_controls does that on resize.
// show_fixed_texts runs only after the tabs, the menu and the settings button exist, since it
// writes into all of them.
void MainWindow::create_controls() {
  central_ = new QWidget(this);
  setCentralWidget(central_);

  图片框3 = new QLabel(central_);
  图片框3->setObjectName(QStringLiteral("图片框3"));
  图片框3->setAutoFillBackground(true);
  {
    QPalette p = 图片框3->palette();
    // The gradient runs over the top bar's own 31 pixels, so its last colour meets the bottom edge
    // of the bar.
    QLinearGradient g(0, 0, 0, TOP_BAR_HEIGHT);
    g.setColorAt(0, QColor(0xfb, 0xfd, 0xff));
    g.setColorAt(1, QColor(0xe3, 0xec, 0xf6));
    p.setBrush(QPalette::Window, g);
    图片框3->setPalette(p);
  }

  图形按钮_上传 = make_button(central_, "图形按钮_上传", look("upload", ui_text::BUTTON_UPLOAD));
  图形按钮_下载 = make_button(central_, "图形按钮_下载", look("download", ui_text::BUTTON_DOWNLOAD));
  图形按钮_新建目录 = make_button(central_, "图形按钮_新建目录",
                                  look("create_directory", ui_text::BUTTON_CREATE_DIRECTORY));
  图形按钮_刷新 = make_button(central_, "图形按钮_刷新", look("refresh", ui_text::BUTTON_REFRESH));
  图形按钮_删除 = make_button(central_, "图形按钮_删除", look("delete", ui_text::BUTTON_DELETE));
  图形按钮_任务列表 = make_button(central_, "图形按钮_任务列表", file_list_look());
  图形按钮_在线列表 =
      make_button(central_, "图形按钮_在线列表", look("online_list", ui_text::BUTTON_ONLINE_LIST));
  图形按钮_下载记录 = make_button(central_, "图形按钮_下载记录",
                                  look("download_records", ui_text::BUTTON_DOWNLOAD_RECORDS));
  图形按钮_恢复删除文件 = make_button(central_, "图形按钮_恢复删除文件",
                                      look("restore_deleted", ui_text::BUTTON_RESTORE_DELETED));
  图形按钮_登录 = make_button(central_, "图形按钮_登录", login_look());
  图形按钮_退出 = make_button(central_, "图形按钮_退出", look("exit", ui_text::BUTTON_EXIT));
  settings_button_ = new QToolButton(central_);
  settings_button_->setObjectName(QStringLiteral("settings_button"));
  settings_button_->setAutoRaise(true);
  settings_button_->setFocusPolicy(Qt::NoFocus);

  透明标签_用户显示 = new QLabel(central_);
  透明标签_用户显示->setObjectName(QStringLiteral("透明标签_用户显示"));
  透明标签_用户显示->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  透明标签_用户显示->setTextFormat(Qt::PlainText);

  选择夹1 = new QTabWidget(central_);
  选择夹1->setObjectName(QStringLiteral("选择夹1"));
  选择夹1->setDocumentMode(false);
  // Each list gets a page with 1-pixel margins on the left, right and bottom. The order of the two
  // calls below fixes tab 0 as directories and tab 1 as tasks, which show_fixed_texts relies on.
  auto make_page = [this](QWidget* list, const char* caption) {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(1, 0, 1, 1);
    layout->addWidget(list);
    选择夹1->addTab(page, to_qt(caption));
  };
  const Qt::Alignment centred = Qt::AlignHCenter;
  // Five columns: the name column is left-aligned, the others centred, and the fifth has no title.
  // Their widths add up to 748 pixels.
  file_pane_ = new FilePane({{ui_text::COLUMN_FILE_NAME, 350},
                              {ui_text::COLUMN_SIZE, 80, centred},
                              {ui_text::COLUMN_TIME, 150, centred},
                              {ui_text::COLUMN_ID, 80, centred},
                              {"", 88, centred}});
  // Other code reaches the file list through 超级列表框; logout, for one, clears it and renames its
  // first column through this pointer.
  超级列表框 = file_pane_->view();
  超级列表框->setObjectName(QStringLiteral("超级列表框"));
  task_pane_ = new TaskPane;
  超级列表框_任务列表 = task_pane_->view();
  make_page(file_pane_, ui_text::TAB_DIRECTORIES);
  make_page(task_pane_, ui_text::TAB_TASKS);

  // The 80-pixel width set below is the one place_controls uses to centre this label.
  透明标签_加载提示 = new QLabel(to_qt(ui_text::LOADING), central_);
  透明标签_加载提示->setObjectName(QStringLiteral("透明标签_加载提示"));
  透明标签_加载提示->resize(80, 15);
  透明标签_加载提示->setAlignment(Qt::AlignCenter);

  // The two hidden boxes carry the account and password between the login dialog, which edits them
  // by reference, on_created, which fills them from settings, and start_login_flow, which reads
  // them.
  编辑框_隐藏账号 = new QLineEdit(central_);
  编辑框_隐藏账号->setObjectName(QStringLiteral("编辑框_隐藏账号"));
  编辑框_隐藏账号->hide();
  编辑框_隐藏密码 = new QLineEdit(central_);
  编辑框_隐藏密码->setObjectName(QStringLiteral("编辑框_隐藏密码"));
  编辑框_隐藏密码->setEchoMode(QLineEdit::Password);
  编辑框_隐藏密码->hide();

  超级菜单1 = new QWidget(central_);
  超级菜单1->setObjectName(QStringLiteral("超级菜单1"));
  超级菜单1->setGeometry(56, 152, 30, 30);
  超级菜单1->hide();
  // The context menu is parented to the hidden 30x30 widget 超级菜单1, not to the list.
  右键菜单 = new QMenu(to_qt(ui_text::MENU_TITLE), 超级菜单1);
  右键菜单->setObjectName(QStringLiteral("右键菜单"));
  菜单_刷新目录 = 右键菜单->addAction(to_qt(ui_text::MENU_REFRESH));
  菜单_删除 = 右键菜单->addAction(to_qt(ui_text::MENU_DELETE));
  菜单_编辑 = 右键菜单->addAction(to_qt(ui_text::MENU_EDIT));
  菜单_复制地址 = 右键菜单->addAction(to_qt(ui_text::MENU_COPY_ADDRESS));

  // Five status parts whose widths add up to 800, the designed window width.
  状态条 = new PartStatusBar({70, 380, 40, 90, 220}, this);
  状态条->setObjectName(QStringLiteral("状态条"));
  setStatusBar(状态条);
  状态条->set_part(STATUS_HINT_PART, ui_text::STATUS_HINT);
  状态条->set_part(STATUS_RIGHTS_PART, ui_text::STATUS_RIGHTS);
  状态条->set_part(STATUS_SPACE_PART, ui_text::STATUS_SPACE_PLACEHOLDER);

  // The buttons lie over the top bar; the loading label over the list.
  for (QWidget* w : std::initializer_list<QWidget*>{
           图形按钮_上传, 图形按钮_下载, 图形按钮_新建目录, 图形按钮_刷新, 图形按钮_删除,
           图形按钮_任务列表, 图形按钮_在线列表, 图形按钮_下载记录, 图形按钮_恢复删除文件,
           图形按钮_登录, 图形按钮_退出, 透明标签_用户显示, 透明标签_加载提示})
    w->raise();
  // Raised after the loop so that it, too, lies over the top bar.
  settings_button_->raise();

  connect(图形按钮_登录, &QAbstractButton::clicked, this, &MainWindow::on_login_clicked);
  connect(图形按钮_退出, &QAbstractButton::clicked, this, &MainWindow::on_exit_clicked);
  connect(settings_button_, &QAbstractButton::clicked, this, &MainWindow::open_settings_window);
  auto* settings_shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma), this);
  connect(settings_shortcut, &QShortcut::activated, this, &MainWindow::open_settings_window);
  // Fills in the translated texts before the remaining buttons are connected; it also needs both
  // list models, which exist once the panes are made above.
  show_fixed_texts();
  connect(图形按钮_上传, &QAbstractButton::clicked, this, &MainWindow::on_upload_clicked);
  connect(图形按钮_下载, &QAbstractButton::clicked, this, &MainWindow::on_download_clicked);
  connect(图形按钮_新建目录, &QAbstractButton::clicked, this, &MainWindow::on_create_directory_clicked);
  connect(图形按钮_刷新, &QAbstractButton::clicked, this, &MainWindow::on_refresh_clicked);
  connect(图形按钮_删除, &QAbstractButton::clicked, this, &MainWindow::on_delete_clicked);
  connect(图形按钮_任务列表, &QAbstractButton::clicked, this, &MainWindow::on_task_list_clicked);
  connect(图形按钮_在线列表, &QAbstractButton::clicked, this, &MainWindow::on_online_list_clicked);
  connect(图形按钮_下载记录, &QAbstractButton::clicked, this, &MainWindow::on_download_records_clicked);
  connect(图形按钮_恢复删除文件, &QAbstractButton::clicked, this, &MainWindow::on_restore_deleted_clicked);
  connect(超级列表框, &QAbstractItemView::activated, this, &MainWindow::on_file_list_activated);
  connect(超级列表框, &ListView::context_menu_requested, this, &MainWindow::on_file_list_context_menu);
  connect(超级列表框_任务列表, &QAbstractItemView::activated, this, &MainWindow::on_task_list_activated);
  // The tab headers switch the lists too: the toolbar follows whichever way it changed.
  connect(选择夹1, &QTabWidget::currentChanged, this, &MainWindow::on_tab_changed);
  connect(菜单_刷新目录, &QAction::triggered, this, &MainWindow::on_menu_refresh);
  connect(菜单_删除, &QAction::triggered, this, &MainWindow::on_menu_delete);
  connect(菜单_编辑, &QAction::triggered, this, &MainWindow::on_menu_edit);
  connect(菜单_复制地址, &QAction::triggered, this, &MainWindow::on_menu_copy_address);
  set_up_file_pane();
}

// Worked example at the design width of 794, where the shift is zero. The nine left buttons start
// at x 4, 60, ..., 452 in steps of 56. The settings button lands at 512..567, left of the account
// label at 585..678. Login sits at 683 and exit at 739.
void MainWindow::place_controls() {
  const int w = central_->width(), h = central_->height();
  const int right = w - MAIN_DESIGN_WIDTH;  // how far the right-hand group moves
  // Starting one pixel left and reaching one pixel past the right edge keeps the top bar's border
  // out of view; the tab widget below does the same.
  图片框3->setGeometry(-1, -1, w + 2, TOP_BAR_HEIGHT);
  const std::initializer_list<PictureButton*> left_buttons = {
      图形按钮_上传, 图形按钮_下载, 图形按钮_新建目录, 图形按钮_刷新, 图形按钮_删除,
      图形按钮_任务列表, 图形按钮_在线列表, 图形按钮_下载记录, 图形按钮_恢复删除文件};
  int x = 4;
  for (PictureButton* b : left_buttons) {
    b->setGeometry(x, BUTTON_Y, BUTTON_WIDTH, BUTTON_HEIGHT);
    x += BUTTON_WIDTH + 1;
  }
  // In the free stretch of the top bar, so that none of the designed controls moves.
  settings_button_->setGeometry(x + 4, BUTTON_Y, BUTTON_WIDTH, BUTTON_HEIGHT);
  图形按钮_登录->setGeometry(LOGIN_X + right, BUTTON_Y, BUTTON_WIDTH, BUTTON_HEIGHT);
  图形按钮_退出->setGeometry(EXIT_X + right, BUTTON_Y, BUTTON_WIDTH, BUTTON_HEIGHT);
  透明标签_用户显示->setGeometry(USER_LABEL_X + right - 40, 4, 53 + 40, 20);
  选择夹1->setGeometry(-1, TOP_BAR_HEIGHT, w + 2, h - TOP_BAR_HEIGHT + 1);
  // Over the middle of the list, where the design has it in the 794-pixel window.
  透明标签_加载提示->move((w - 80) / 2 + 19, (h + 20) / 2);
}

// The base handler runs first, then every control is placed again. This also happens for the
// resizes made by the constructor, on_created and restore_geometry.
void MainWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  place_controls();
}

// The session commands are disabled before session_active becomes 1. A stored transfer count of
// zero leaves max_running as it is. Interrupted downloads are resumed before any login starts.
void MainWindow::on_created() {
  resize(width(), client_size(800, 470).height());
  restore_geometry();
  if (hooks_.apply_skin) hooks_.apply_skin();
  create_notice_controls();
  create_update_log_window();
  watch_connection_and_waits();
  disable_session_commands();
  图形按钮_任务列表->setEnabled(false);
  objects_.state.set_session_active(1);
  if (const int transfers = stored_transfer_count()) {
    objects_.transfer_options.max_running = transfers;
    transfer_engine_->set_max_running(transfers);
  }
  resume_interrupted_downloads();

  const std::string user = read_setting(SETTING_USER);
  const std::string pass = read_setting(SETTING_PASS);
  // Only a saved pair starts a login by itself; a saved account without a password does not.
  // Because the password box is then non-empty, start_login_flow treats the login as the owner's,
  // never as a visit.
  if (!user.empty() && !pass.empty()) {
    编辑框_隐藏账号->setText(to_qt(user));
    编辑框_隐藏密码->setText(to_qt(pass));
    // Same state as on_login_clicked sets before starting the flow; the flow, or a failed thread
    // start, re-enables the button and hides the label.
    图形按钮_登录->setEnabled(false);
    透明标签_加载提示->show();
    start_login_flow();
  }
}

// Leaves the task-list, settings, login and exit buttons as they are; on_created disables the
// task-list button separately.
void MainWindow::disable_session_commands() {
  for (QWidget* w : std::initializer_list<QWidget*>{超级列表框, 图形按钮_上传, 图形按钮_下载,
                                                    图形按钮_刷新, 图形按钮_删除, 图形按钮_新建目录})
    w->setEnabled(false);
  透明标签_加载提示->hide();
  for (QWidget* w : std::initializer_list<QWidget*>{图形按钮_下载记录, 图形按钮_在线列表,
                                                    图形按钮_恢复删除文件})
    w->setEnabled(false);
}

std::vector<std::string> MainWindow::choose_upload_files() {
  // Made once on first use, parented to 选择夹1 and kept, so later calls open in the last directory.
  if (!upload_dialog_) {
    upload_dialog_ = new QFileDialog(选择夹1, to_qt(ui_text::UPLOAD_DIALOG_TITLE));
    upload_dialog_->setObjectName(QStringLiteral("通用对话框1"));
    upload_dialog_->setFileMode(QFileDialog::ExistingFiles);
    upload_dialog_->setAcceptMode(QFileDialog::AcceptOpen);
    upload_dialog_->setNameFilter(to_qt(ui_text::UPLOAD_DIALOG_FILTER));
    // The filter stands for every file, but outside Windows "*.*" only matches names
    // with a dot: the dialog's own file list is told to show everything.
    if (auto* files = upload_dialog_->findChild<QFileSystemModel*>()) {
      files->setNameFilters({});
      // Picking a filter in the dialog sets the model's name filters again, so they are emptied
      // once more after every pick.
      connect(upload_dialog_, &QFileDialog::filterSelected, files, [files] { files->setNameFilters({}); });
    }
  }
  // The kept dialog remembers its directory, but its file-name box must start empty:
  // a quick confirm would otherwise upload the previous file again.
  if (auto* name_box = upload_dialog_->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) name_box->clear();
  // A cancelled dialog yields an empty list; otherwise every selected file is returned, converted
  // with from_qt.
  if (upload_dialog_->exec() != QDialog::Accepted) return {};
  std::vector<std::string> chosen;
  for (const QString& file : upload_dialog_->selectedFiles()) chosen.push_back(from_qt(file));
  return chosen;
}

// Returns the first chosen file, or an empty string when the dialog was cancelled or nothing was
// chosen.
std::string MainWindow::choose_upload_file() {
  const std::vector<std::string> chosen = choose_upload_files();
  return chosen.empty() ? std::string() : chosen.front();
}

// Worker threads such as login_flow touch widgets only through this, so each widget change runs on
// the GUI thread.
void MainWindow::post_to_window(std::function<void()> fn) { Dispatcher::run_on_gui(this, std::move(fn)); }

void MainWindow::set_status(int part, const std::string& text) {
  // The text is captured by value, because the caller's string may be gone by the time the posted
  // call runs.
  post_to_window([this, part, text] { 状态条->set_part(part, text); });
}

std::string MainWindow::status(int part) const {
  std::string text;
  // Capturing by reference works here only because call_blocking returns after the lambda has run.
  Dispatcher::call_blocking([&] { text = 状态条->part(part); });
  return text;
}

void MainWindow::set_control_enabled(QWidget* control, bool enabled) {
  // A control deleted before the posted call runs is skipped, since the QPointer has become null
  // by then.
  QPointer<QWidget> c(control);
  post_to_window([c, enabled] {
    if (c) c->setEnabled(enabled);
  });
}

void MainWindow::set_control_visible(QWidget* control, bool visible) {
  QPointer<QWidget> c(control);
  post_to_window([c, visible] {
    if (c) c->setVisible(visible);
  });
}

// The count rises before the thread starts and falls when the routine returns, so it is never zero
// while a routine runs. If run_detached fails, the count is undone at once and false is returned;
// start_login_flow uses that to leave the logging-in state.
bool MainWindow::start_worker(std::function<void()> routine) {
  auto counter = workers_;
  ++*counter;
  const bool started = run_detached([counter, routine = std::move(routine)] {
    routine();
    --*counter;
  });
  if (!started) --*counter;
  return started;
}

bool MainWindow::session_open() const { return 图形按钮_登录->look() == logout_look(); }

void MainWindow::on_exit_clicked() {
  if (!ask_yes_no(this, exit_question())) return;
  // The flag lets closeEvent skip the second question this button has already asked.
  exit_confirmed_ = true;
  close();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // A command still waits for the service on this thread: it is abandoned first, and
  // the close comes back once it has returned.
  if (command_waiting()) {
    close_after_wait_ = true;
    abandon_waiting_command();
    event->ignore();
    return;
  }
  // A close from the title bar asks here. A close from the exit button has already been confirmed
  // and resets the flag below, so the next close asks again.
  if (!exit_confirmed_ && !ask_yes_no(this, exit_question())) {
    event->ignore();
    return;
  }
  exit_confirmed_ = false;
  save_geometry();
  destroy_update_log_window();
  event->accept();
  emit window_closed();
}

void MainWindow::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // A language switch rewrites every text that show_fixed_texts owns.
  if (event->type() == QEvent::LanguageChange) show_fixed_texts();
}

void MainWindow::show_fixed_texts() {
  setWindowTitle(display_text(ui_text::MAIN_CAPTION));
  选择夹1->setTabText(0, display_text(ui_text::TAB_DIRECTORIES));
  选择夹1->setTabText(1, display_text(ui_text::TAB_TASKS));
  透明标签_加载提示->setText(display_text(ui_text::LOADING));
  右键菜单->setTitle(display_text(ui_text::MENU_TITLE));
  菜单_刷新目录->setText(display_text(ui_text::MENU_REFRESH));
  菜单_删除->setText(display_text(ui_text::MENU_DELETE));
  菜单_编辑->setText(display_text(ui_text::MENU_EDIT));
  菜单_复制地址->setText(display_text(ui_text::MENU_COPY_ADDRESS));
  settings_button_->setText(display_text(ui_text::SETTINGS_BUTTON));
  // The tooltip is built from the translated caption plus the shortcut set up in create_controls.
  settings_button_->setToolTip(settings_button_->text() + QStringLiteral(" (Ctrl+,)"));
  // The column titles are read from the models again.
  for (QAbstractItemView* list : std::initializer_list<QAbstractItemView*>{超级列表框, 超级列表框_任务列表})
    if (QAbstractItemModel* model = list->model(); model && model->columnCount() > 0)
      emit model->headerDataChanged(Qt::Horizontal, 0, model->columnCount() - 1);
}

void MainWindow::open_settings_window() {
  // The dialog opens with the current limit; a cancel changes nothing.
  SettingsWindow settings(objects_.transfer_options.max_running, this);
  if (settings.exec() != QDialog::Accepted) return;
  // Also for an engine made later (after the window's engine was replaced).
  objects_.transfer_options.max_running = settings.transfers();
  if (transfer_engine_) transfer_engine_->set_max_running(settings.transfers());
}

// Trace: the remembered or current client rectangle is grown by WINDOW_FRAME. It is fitted onto
// the available area of the screen under its centre, or of the primary screen. The result is
// shrunk back into a client size and position. With no screen at all, the window stays where it
// is.
void MainWindow::restore_geometry() {
  // Worked out on the outer rectangle: the frame is not known before the window shows,
  // so the designed one is counted around the client area.
  QRect place(pos(), size());
  if (auto remembered = geometry_from_setting(read_preference(PREFERENCE_WINDOW))) place = *remembered;
  const QRect outer(place.topLeft(), place.size().grownBy(WINDOW_FRAME));
  QScreen* screen = QGuiApplication::screenAt(outer.center());
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect fitted = fit_on_screen(outer, screen->availableGeometry());
  resize(fitted.size().shrunkBy(WINDOW_FRAME));
  move(fitted.topLeft());
}

void MainWindow::save_geometry() {
  // Only a normal window's rectangle is stored: a minimized, maximized or full-screen one keeps
  // the last saved place. That stored client rectangle is what restore_geometry grows again.
  if (isMinimized() || isMaximized() || isFullScreen()) return;
  write_preference(PREFERENCE_WINDOW, geometry_setting(QRect(pos(), size())));
}

}  // namespace corvane
