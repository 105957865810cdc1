// The toolbar's and the context menu's commands: delete, create, edit, refresh, copy
// address and the task-list switch.
//
// Delete, create and edit wait for their request before the command goes on, as the
// user expects the outcome before touching the list again; the request itself runs
// beside the GUI thread (run_keeping_ui_alive) so the window keeps repainting. Questions
// and the dialog stay on the GUI thread, before and after it.
#include <QClipboard>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMenu>
#include <QShortcut>
#include <QTabWidget>

#include "core/names.h"
#include "http/page_fetcher.h"
#include "service/service_client.h"
#include "service/shortener.h"
#include "text/gbk_text.h"
#include "ui/dialogs/edit_window.h"
#include "ui/file_model.h"
#include "ui/main/file_pane.h"
#include "ui/dispatcher.h"
#include "ui/main/main_window.h"
#include "ui/main/rows.h"
#include "ui/message_box.h"
#include "ui/process_objects.h"
#include "ui/qt_text.h"
#include "ui/ui_texts.h"

namespace corvane {

namespace {

constexpr const char* DARE_TO_DELETE = "\xD5\xE2\xB8\xF6\xC4\xE3\xB6\xBC\xB8\xD2\xC9\xBE\xB3\xFD\xB0\xA1"; /* 这个你都敢删除啊 */
constexpr const char* DELETE_QUESTION_HEAD = "\xC8\xB7\xB6\xA8\xD2\xAA\xC9\xBE\xB3\xFD";          /* 确定要删除 */
constexpr const char* DELETE_QUESTION_DIRECTORY = "\xC4\xBF\xC2\xBC\xC2\xF0\xA3\xBF";             /* 目录吗？ */
constexpr const char* DELETE_QUESTION_FILE = "\xCE\xC4\xBC\xFE\xC2\xF0\xA3\xBF";                  /* 文件吗？ */
constexpr const char* DELETED = "\xCE\xC4\xBC\xFE\xC9\xBE\xB3\xFD\xB3\xC9\xB9\xA6";              /* 文件删除成功 */
constexpr const char* DELETE_FAILED = "\xCE\xC4\xBC\xFE\xC9\xBE\xB3\xFD\xCA\xA7\xB0\xDC";        /* 文件删除失败 */
constexpr const char* DELETE_SELECTED_QUESTION_HEAD = "\xC8\xB7\xB6\xA8\xD2\xAA\xC9\xBE\xB3\xFD\xD1\xA1\xD6\xD0\xB5\xC4"; /* 确定要删除选中的 */
constexpr const char* DELETE_SELECTED_QUESTION_TAIL = "\xCF\xEE\xC2\xF0\xA3\xBF";                            /* 项吗？ */

constexpr const char* CAPTION_CREATE_SUBDIRECTORY =
    "\xC7\xEB\xCA\xE4\xC8\xEB\xB4\xB4\xBD\xA8\xD7\xD3\xC4\xBF\xC2\xBC\xC3\xFB\xB3\xC6"; /* 请输入创建子目录名称 */
constexpr const char* CAPTION_CREATE_DIRECTORY =
    "\xC7\xEB\xCA\xE4\xC8\xEB\xB4\xB4\xBD\xA8\xC4\xBF\xC2\xBC\xC3\xFB\xB3\xC6"; /* 请输入创建目录名称 */
constexpr const char* UPLOAD_INTO_SUBDIRECTORY_QUESTION =
    "\xB4\xB4\xBD\xA8\xD7\xD3\xC4\xBF\xC2\xBC\xB1\xD8\xD0\xEB\xD2\xAA\xD3\xD0\xCE\xC4\xBC\xFE\xB4\xE6"
    "\xD4\xDA\xA3\xAC\xCA\xC7\xB7\xF1\xC9\xCF\xB4\xAB\xCE\xC4\xBC\xFE\xA3\xBF"; /* 创建子目录必须要有文件存在，是否上传文件？ */
constexpr const char* DIRECTORY_CREATED = "\xC4\xBF\xC2\xBC\xB4\xB4\xBD\xA8\xB3\xC9\xB9\xA6";        /* 目录创建成功 */
constexpr const char* DIRECTORY_CREATE_FAILED = "\xC4\xBF\xC2\xBC\xB4\xB4\xBD\xA8\xCA\xA7\xB0\xDC";  /* 目录创建失败 */
constexpr const char* DIRECTORY_NAME_TAKEN = "\xC4\xBF\xC2\xBC\xC3\xFB\xB3\xC6\xD2\xD1\xB4\xE6\xD4\xDA"; /* 目录名称已存在 */

constexpr const char* CAPTION_EDIT_FILE = "\xB1\xE0\xBC\xAD\xCE\xC4\xBC\xFE\xCA\xFD\xBE\xDD";              /* 编辑文件数据 */
constexpr const char* CAPTION_EDIT_DIRECTORY = "\xB1\xE0\xBC\xAD\xC4\xBF\xC2\xBC\xCA\xFD\xBE\xDD";         /* 编辑目录数据 */
constexpr const char* CAPTION_EDIT_SUBDIRECTORY = "\xB1\xE0\xBC\xAD\xD7\xD3\xC4\xBF\xC2\xBC\xCA\xFD\xBE\xDD"; /* 编辑子目录数据 */
constexpr const char* FILE_EDITED = "\xCE\xC4\xBC\xFE\xB1\xE0\xBC\xAD\xB3\xC9\xB9\xA6";                 /* 文件编辑成功 */
constexpr const char* FILE_EDIT_FAILED = "\xCE\xC4\xBC\xFE\xB1\xE0\xBC\xAD\xCA\xA7\xB0\xDC";            /* 文件编辑失败 */
constexpr const char* DIRECTORY_EDITED = "\xC4\xBF\xC2\xBC\xB1\xE0\xBC\xAD\xB3\xC9\xB9\xA6";            /* 目录编辑成功 */
constexpr const char* DIRECTORY_EDIT_FAILED = "\xC4\xBF\xC2\xBC\xB1\xE0\xBC\xAD\xCA\xA7\xB0\xDC";       /* 目录编辑失败 */
constexpr const char* SUBDIRECTORY_EDITED = "\xD7\xD3\xC4\xBF\xC2\xBC\xB1\xE0\xBC\xAD\xB3\xC9\xB9\xA6"; /* 子目录编辑成功 */
constexpr const char* SUBDIRECTORY_EDIT_FAILED =
    "\xD7\xD3\xC4\xBF\xC2\xBC\xB1\xE0\xBC\xAD\xCA\xA7\xB0\xDC"; /* 子目录编辑失败 */
// What the password box of a protected directory shows first; the service keeps the
// password when it gets these six tildes back.
constexpr const char* KEEP_PASSWORD = "~~~~~~";

constexpr const char* MENU_DOWNLOAD = "\xCF\xC2    \xD4\xD8"; /* 下    载 */

constexpr const char* MAKING_ADDRESS = "\xD5\xFD\xD4\xDA\xC9\xFA\xB3\xC9\xCF\xC2\xD4\xD8\xB5\xD8\xD6\xB7..."; /* 正在生成下载地址... */
constexpr const char* ADDRESS_COPIED =
    "\xCF\xC2\xD4\xD8\xB5\xD8\xD6\xB7\xD2\xD1\xB8\xB4\xD6\xC6\xB5\xBD\xBC\xF4\xBC\xAD\xB0\xE6"; /* 下载地址已复制到剪辑版 */

// What delete_file is given for a file or a sub-directory of directory `current`.
std::string delete_key(const FileRow& row, const std::string& current) {
  if (row.kind == FileKind::subdirectory) return "z_" + current + "_" + row.name + "_i";
  return "w_" + row.id;
}

// Why the service would refuse a directory of this name, "" when it would not: a name
// it does not take, or one that another top-level directory has (directory_index is
// the last top-level listing, name|number| per directory). `except` is the number of
// the directory being renamed, which may keep its own name.
std::string directory_name_refusal(const SessionState& state, const std::string& name,
                                   const std::string& except = {}) {
  if (const core::NameProblem problem = core::name_problem(name); problem != core::NameProblem::none)
    return core::name_problem_text(problem);
  const std::string head = name + "|";
  for (const std::string& entry : state.directory_index())
    if (entry.starts_with(head) && entry.substr(head.size()) != except + "|") return DIRECTORY_NAME_TAKEN;
  return {};
}

// download_addresses without line n (from 1); unchanged when there is no such line.
std::string without_address_line(const std::string& addresses, int n) {
  if (n < 1) return addresses;
  std::size_t start = 0;
  for (int line = 1; line < n; ++line) {
    const std::size_t end = addresses.find("\r\n", start);
    if (end == std::string::npos) return addresses;
    start = end + 2;
  }
  if (start >= addresses.size()) return addresses;
  const std::size_t end = addresses.find("\r\n", start);
  std::string rest = addresses;
  rest.erase(start, end == std::string::npos ? std::string::npos : end + 2 - start);
  return rest;
}

// Several rows deleted after one question.
void delete_rows(MainWindow& w, const std::vector<int>& rows) {
  std::vector<FileRow> targets;
  for (int row : rows) targets.push_back(w.file_pane()->files().file(row));
  const std::string question =
      std::string(DELETE_SELECTED_QUESTION_HEAD) + std::to_string(targets.size()) + DELETE_SELECTED_QUESTION_TAIL;
  if (!ask_yes_no(&w, question)) return;
  ServiceClient& client = w.objects().service_client;
  const std::string current = w.objects().state.current_directory();
  int failed = 0;
  // Abandoned by the user, the command says so (the wait did); the new listing below
  // still shows what the service did before it.
  const bool completed = run_keeping_ui_alive([&] {
    for (const FileRow& target : targets) {
      const bool deleted = target.kind == FileKind::directory ? client.delete_directory(target.id)
                                                              : client.delete_file(delete_key(target, current), current);
      if (!deleted) ++failed;
    }
  });
  if (completed) w.状态条->set_part(STATUS_MESSAGE_PART, failed == 0 ? DELETED : DELETE_FAILED);
  // What went is shown by a new listing of the view, in whichever way some failed.
  w.refresh_listing();
}

// Opens the EditWindow over the main window for the exchange values set by the command
// and returns when it has closed.
void run_edit_window(MainWindow& window) {
  EditWindow dialog(window.objects().state, &window);
  dialog.exec();
}

}  // namespace

void MainWindow::update_context_menu() {
  const std::vector<int> rows = 超级列表框->selected_rows();
  const FileModel& files = file_pane_->files();
  bool can_delete = false, can_edit = false, can_copy = false, can_download = false;
  for (int row : rows) {
    const FileRow& r = files.file(row);
    if (r.is_go_up()) continue;
    can_delete = true;
    can_download = true;
    if (rows.size() == 1) {
      can_edit = true;
      can_copy = r.kind == FileKind::file;
    }
  }
  // Only the owner deletes; visitors may still try an edit, the service decides.
  if (状态条->part(STATUS_IDENTITY_PART) != ui_text::IDENTITY_OWNER) can_delete = false;
  菜单_刷新目录->setEnabled(true);
  菜单_删除->setEnabled(can_delete);
  菜单_编辑->setEnabled(can_edit);
  菜单_复制地址->setEnabled(can_copy);
  菜单_下载->setEnabled(can_download);
}

void MainWindow::on_file_list_context_menu(const QPoint& global_position) {
  update_context_menu();
  右键菜单->popup(global_position);
}

void MainWindow::on_delete_clicked() {
  const std::vector<int> rows = 超级列表框->selected_rows();
  if (rows.empty()) return;
  if (rows.size() == 1 && file_pane_->files().file(rows.front()).is_go_up()) {
    状态条->set_part(STATUS_MESSAGE_PART, DARE_TO_DELETE);
    return;
  }
  delete_selected();
}

void MainWindow::on_menu_delete() { delete_selected(); }

void MainWindow::delete_selected() {
  // The go-up row is never deleted, also when it was selected with others.
  std::vector<int> rows;
  for (int row : 超级列表框->selected_rows())
    if (!file_pane_->files().file(row).is_go_up()) rows.push_back(row);
  if (rows.empty()) return;
  if (rows.size() > 1) {
    delete_rows(*this, rows);
    return;
  }
  const int row = rows.front();
  const FileRow target = file_pane_->files().file(row);
  const std::string& name = target.name;
  const std::string& id = target.id;
  SessionState& state = objects_.state;
  ServiceClient& client = objects_.service_client;
  const std::string current = state.current_directory();
  const std::string quoted = std::string(DELETE_QUESTION_HEAD) + "\"" + name + "\"";

  if (target.kind == FileKind::directory) {
    if (!ask_yes_no(this, quoted + DELETE_QUESTION_DIRECTORY)) return;
    bool deleted = false;
    if (!run_keeping_ui_alive([&] { deleted = client.delete_directory(id); })) {
      // Abandoned: the service may have done it all the same.
      refresh_listing();
      return;
    }
    if (!deleted) {
      状态条->set_part(STATUS_MESSAGE_PART, DELETE_FAILED);
      return;
    }
    状态条->set_part(STATUS_MESSAGE_PART, DELETED);
    start_worker([this] { load_directory_list(); });
    return;
  }

  if (!ask_yes_no(this, quoted + (target.kind == FileKind::subdirectory ? DELETE_QUESTION_DIRECTORY : DELETE_QUESTION_FILE)))
    return;
  const std::string key = delete_key(target, current);
  bool deleted = false;
  if (!run_keeping_ui_alive([&] { deleted = client.delete_file(key, current); })) {
    refresh_listing();
    return;
  }
  if (!deleted) {
    状态条->set_part(STATUS_MESSAGE_PART, DELETE_FAILED);
    return;
  }
  状态条->set_part(STATUS_MESSAGE_PART, DELETED);

  if (shown_subdirectory_.empty()) {
    start_worker([this, current] { load_file_list(current); });
    return;
  }
  // A sub-directory view comes from the parent's last listing, so the row goes without
  // a new request. Its address line goes with it: the rows below move up, and each
  // must keep finding its own line for download and copy. A load that replaced the
  // list meanwhile already shows the result.
  const FileRow& now = file_pane_->files().file(row);
  if (now.kind == FileKind::file && now.name == name && now.id == id) {
    file_pane_->files().remove_row(row);
    state.set_download_addresses(without_address_line(state.download_addresses(), row));
  }
}

void MainWindow::on_create_directory_clicked() {
  SessionState& state = objects_.state;
  // The dialog starts with an empty name in both create modes; a name left from an
  // earlier edit must not be what its close box hands back, or closing it would create
  // a directory (or offer a sub-directory upload) under a name the user never saw.
  if (!state.current_directory().empty()) {
    if (!shown_subdirectory_.empty()) {
      状态条->set_part(STATUS_MESSAGE_PART, ui_text::NO_NESTED_SUBDIRECTORY);
      return;
    }
    state.set_edit_caption(CAPTION_CREATE_SUBDIRECTORY);
    state.set_edit_mode(edit_mode::CREATE_SUBDIRECTORY);
    state.set_edit_name("");
    run_edit_window(*this);
    // The sub-directory comes into being with its first file, which goes up under the
    // name given here and nowhere else; the exchange values stay as they are.
    const std::string name = state.edit_name();
    if (name.empty()) return;
    if (const core::NameProblem problem = core::subdirectory_name_problem(name); problem != core::NameProblem::none) {
      状态条->set_part(STATUS_MESSAGE_PART, core::failure_with_reason(DIRECTORY_CREATE_FAILED, core::name_problem_text(problem)));
      return;
    }
    if (!ask_yes_no(this, UPLOAD_INTO_SUBDIRECTORY_QUESTION)) return;
    const std::string path = choose_upload_file();
    if (!path.empty()) start_upload(path, name);
    return;
  }

  state.set_edit_caption(CAPTION_CREATE_DIRECTORY);
  state.set_edit_mode(edit_mode::CREATE_DIRECTORY);
  state.set_edit_name("");
  run_edit_window(*this);
  const std::string name = state.edit_name();
  if (!name.empty()) {
    const std::string password = state.edit_value();
    bool created = false;
    const std::string refusal = directory_name_refusal(state, name);
    bool abandoned = false;
    if (refusal.empty())
      abandoned = !run_keeping_ui_alive([&] { created = objects_.service_client.create_directory(name, password); });
    if (abandoned) {
      start_worker([this] { load_directory_list(); });
    } else if (created) {
      状态条->set_part(STATUS_MESSAGE_PART, DIRECTORY_CREATED);
      start_worker([this] { load_directory_list(); });
    } else {
      状态条->set_part(STATUS_MESSAGE_PART, core::failure_with_reason(DIRECTORY_CREATE_FAILED, refusal));
    }
  }
  state.set_edit_name("");
  state.set_edit_value("");
  state.set_edit_caption("");
}

void MainWindow::on_menu_edit() {
  const int row = 超级列表框->selected_row();
  if (row < 0) return;
  const FileRow target = file_pane_->files().file(row);
  if (target.is_go_up()) return;
  const std::string& name = target.name;
  const std::string& id = target.id;
  SessionState& state = objects_.state;
  ServiceClient& client = objects_.service_client;
  const std::string current = state.current_directory();
  state.set_edit_value(current);
  state.set_edit_name(name);

  enum class Kind { file, directory, subdirectory } kind;
  if (target.kind == FileKind::file) {
    kind = Kind::file;
    state.set_edit_caption(CAPTION_EDIT_FILE);
    state.set_edit_mode(edit_mode::RENAME_FILE);
  } else if (target.kind == FileKind::directory) {
    kind = Kind::directory;
    state.set_edit_caption(CAPTION_EDIT_DIRECTORY);
    state.set_edit_mode(edit_mode::RENAME_DIRECTORY);
    const std::string preset = target.protected_directory ? KEEP_PASSWORD : "";
    state.set_edit_password_preset(preset);
    // The close box hands back what was preset: the password box's first value, which
    // keeps the directory's password as it is. (The current directory, empty at the top
    // level, would take the access password off a protected directory.)
    state.set_edit_value(preset);
  } else {
    kind = Kind::subdirectory;
    state.set_edit_caption(CAPTION_EDIT_SUBDIRECTORY);
    state.set_edit_mode(edit_mode::EDIT_SUBDIRECTORY);
  }

  run_edit_window(*this);
  const std::string value = state.edit_value();
  if (value == EDIT_CANCELLED) return;
  const std::string new_name = state.edit_name();

  bool edited = false;
  bool abandoned = false;  // Esc while the request waited
  const char* success = nullptr;
  const char* failure = nullptr;
  // A new name the service would refuse is not sent; the status says why.
  std::string refusal;
  switch (kind) {
    case Kind::file:
      refusal = core::name_problem_text(core::name_problem(new_name));
      if (refusal.empty()) abandoned = !run_keeping_ui_alive([&] { edited = client.edit_file(id, current, value, new_name); });
      success = FILE_EDITED;
      failure = FILE_EDIT_FAILED;
      break;
    case Kind::directory:
      refusal = directory_name_refusal(state, new_name, id);
      if (refusal.empty()) abandoned = !run_keeping_ui_alive([&] { edited = client.edit_directory(id, new_name, value); });
      success = DIRECTORY_EDITED;
      failure = DIRECTORY_EDIT_FAILED;
      break;
    case Kind::subdirectory:
      refusal = core::name_problem_text(core::subdirectory_name_problem(new_name));
      if (refusal.empty())
        abandoned = !run_keeping_ui_alive([&] { edited = client.edit_subdirectory(current, value, name, new_name); });
      success = SUBDIRECTORY_EDITED;
      failure = SUBDIRECTORY_EDIT_FAILED;
      break;
  }
  if (abandoned) {
    refresh_listing();
    return;
  }
  状态条->set_part(STATUS_MESSAGE_PART, edited ? std::string(success) : core::failure_with_reason(failure, refusal));
  if (edited) refresh_listing();
}

void MainWindow::on_refresh_clicked() { refresh_listing(); }
void MainWindow::on_menu_refresh() { refresh_listing(); }

void MainWindow::on_menu_copy_address() {
  const int row = 超级列表框->selected_row();
  状态条->set_part(STATUS_MESSAGE_PART, MAKING_ADDRESS);
  start_worker([this, row] {
    const std::string address = address_of_row(objects_.state.download_addresses(), row);
    const std::string answer = text_of_body(fetch_page(shortener_request_url(address)));
    const std::string short_address = short_address_of(answer);
    post_to_window([short_address] { QGuiApplication::clipboard()->setText(to_qt(short_address)); });
    set_status(STATUS_MESSAGE_PART, ADDRESS_COPIED);
  });
}

void MainWindow::on_task_list_clicked() {
  // The button's look is the record of which list is shown; the tab change that
  // follows sets the look and the toolbar, as a click on a tab header does.
  const bool task_list_shown = 图形按钮_任务列表->look().hot == task_list_look().hot;
  选择夹1->setCurrentIndex(task_list_shown ? 0 : 1);
  on_tab_changed(选择夹1->currentIndex());
}

void MainWindow::on_tab_changed(int index) {
  图形按钮_任务列表->set_look(index == 0 ? file_list_look() : task_list_look());
  update_file_commands();
}

void MainWindow::update_file_commands() {
  const bool files = 选择夹1->currentIndex() == 0 && session_open();
  const bool owner = 状态条->part(STATUS_IDENTITY_PART) == ui_text::IDENTITY_OWNER;
  for (QWidget* w : std::initializer_list<QWidget*>{图形按钮_下载, 图形按钮_刷新}) w->setEnabled(files);
  for (QWidget* w : std::initializer_list<QWidget*>{图形按钮_上传, 图形按钮_新建目录, 图形按钮_删除})
    w->setEnabled(files && owner);
}

void MainWindow::set_up_file_pane() {
  菜单_下载 = 右键菜单->addAction(to_qt(MENU_DOWNLOAD));
  connect(菜单_下载, &QAction::triggered, this, [this] { download_rows(超级列表框->selected_rows()); });

  connect(file_pane_, &FilePane::path_clicked, this, [this](int level) {
    if (!session_open()) return;
    if (level == FilePane::PATH_SPACE) {
      start_worker([this] { load_directory_list(); });
    } else if (level == FilePane::PATH_DIRECTORY) {
      const std::string directory = objects_.state.current_directory();
      if (!directory.empty()) start_worker([this, directory] { load_file_list(directory); });
    } else {
      refresh_listing();
    }
  });
  connect(file_pane_, &FilePane::paths_dropped, this, [this](const QStringList& dropped) {
    std::vector<std::string> paths;
    for (const QString& path : dropped) paths.push_back(from_qt(path));
    upload_paths(paths);
  });

  // Keys of the file list, while it (or the pane around it) has the focus. Each does
  // what its button does, and only when that button could be clicked.
  struct Key {
    QKeySequence keys;
    QWidget* button;  // null: no button stands for it
    std::function<void()> act;
  };
  const Key keys[] = {
      {QKeySequence(Qt::Key_F5), 图形按钮_刷新, [this] { on_refresh_clicked(); }},
      {QKeySequence(Qt::Key_Delete), 图形按钮_删除, [this] { on_delete_clicked(); }},
      {QKeySequence(Qt::Key_F2), nullptr, [this] { if (菜单_编辑->isEnabled()) on_menu_edit(); }},
      {QKeySequence(Qt::Key_Backspace), nullptr, [this] { go_up(); }},
      {QKeySequence(Qt::ALT | Qt::Key_Up), nullptr, [this] { go_up(); }},
      {QKeySequence(Qt::CTRL | Qt::Key_U), 图形按钮_上传, [this] { on_upload_clicked(); }},
      {QKeySequence(Qt::CTRL | Qt::Key_D), 图形按钮_下载, [this] { on_download_clicked(); }},
  };
  for (const Key& key : keys) {
    auto* shortcut = new QShortcut(key.keys, 超级列表框, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(shortcut, &QShortcut::activated, this, [this, button = key.button, act = key.act] {
      if (!超级列表框->isEnabled() || (button && !button->isEnabled())) return;
      if (!button) {
        // F2 asks the menu's rules, as the right click would.
        update_context_menu();
      }
      act();
    });
  }
  // Ctrl+A selects every row: the list's own key in its extended selection.
}

}  // namespace corvane
