// The file list: the root directories, the files of a directory with its sub-directories,
// the files of a sub-directory, row activation and refreshing.
//
// Every load builds its rows on the thread it runs on (a worker, the login thread, or
// the helper thread of a command on the window thread) and hands them to the window in
// one post: one list().set_rows, so the view is reset and repainted once. Nothing
// inserts rows one by one on the window thread, so there is no long fill during which
// pending window events would have to be let through: the window thread only ever runs
// the short hand-over and stays responsive while the request and the row building run
// elsewhere.
//
// Loads are not serialised. Each takes a stamp when it starts; when its rows reach the
// window after a newer load started, they are dropped together with the navigation
// values they carry, so the list and SessionState always describe the newest load
// (a poller refresh may race with the user's own navigation). A load whose results
// arrive after a logout drops them altogether: the logged-out window stays empty.
#include <QWidget>

#include "app/threads.h"
#include "service/service_client.h"
#include "text/gbk_text.h"
#include "ui/dispatcher.h"
#include "ui/main/main_window.h"
#include "ui/main/rows.h"
#include "ui/process_objects.h"
#include "ui/qt_text.h"
#include "ui/ui_texts.h"

namespace corvane {

namespace {

constexpr const char* FILES_LOADED = "\xCE\xC4\xBC\xFE\xBB\xF1\xC8\xA1\xCD\xEA\xB3\xC9"; /* 文件获取完成 */
constexpr const char* OPERATION_CANCELLED = "\xB2\xD9\xD7\xF7\xD2\xD1\xC8\xA1\xCF\xFB"; /* 操作已取消 */
constexpr const char* WRONG_ACCESS_PASSWORD = "\xB7\xC3\xCE\xCA\xC3\xDC\xC2\xEB\xB4\xED\xCE\xF3"; /* 访问密码错误 */
constexpr const char* COUNT_TITLE_DIRECTORIES_AND = "\xB8\xF6\xC4\xBF\xC2\xBC\xBA\xCD"; /* 个目录和 */
constexpr const char* COUNT_TITLE_FILES = "\xB8\xF6\xCE\xC4\xBC\xFE)"; /* 个文件) */

// The field of a result list, "" when the service client delivered fewer entries.
const std::string& field(const TextList& list, std::size_t i) {
  static const std::string none;
  return i < list.size() ? list[i] : none;
}

ListRow go_up_row(const char* caption) {
  return {{caption, NO_VALUE, NO_VALUE, NO_VALUE, NO_VALUE}, ICON_GO_UP};
}

std::string files_title(long long files) {
  return std::string(ui_text::COUNT_TITLE_HEAD) + std::to_string(files) + COUNT_TITLE_FILES;
}

// Splits text at every separator; empty pieces are kept.
TextList split(const std::string& text, std::string_view separator) {
  TextList pieces;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(separator, start);
    if (end == std::string::npos) break;
    pieces.push_back(text.substr(start, end - start));
    start = end + separator.size();
  }
  pieces.push_back(text.substr(start));
  return pieces;
}

}  // namespace

void MainWindow::load_directory_list() {
  const int stamp = ++listing_stamp_;
  const int generation = session_generation();
  TextList keys, names;
  const int n = objects_.service_client.list_directories(keys, names);

  std::vector<ListRow> rows;
  TextList index;
  for (std::size_t i = 0; i < static_cast<std::size_t>(std::max(n, 0)); ++i) {
    const std::string& key = field(keys, i);
    const std::string& name = field(names, i);
    const std::string number = text_before(key, "_");
    const bool protected_directory = to_integer(text_after_last(key, "_")) >= 1;
    rows.push_back({{name, NO_VALUE, NO_VALUE, number, protected_directory ? ui_text::PROTECTED_DIRECTORY : NO_VALUE},
                    ICON_DIRECTORY});
    index.push_back(name + "|" + number + "|");
  }
  std::string title = std::string(ui_text::COUNT_TITLE_HEAD) + std::to_string(rows.size()) +
                      ui_text::COUNT_TITLE_DIRECTORIES;
  std::string account = objects_.state.account_name();

  post_to_window([this, stamp, generation, rows = std::move(rows), index = std::move(index),
                  title = std::move(title), account = std::move(account)]() mutable {
    // A load that ends after a logout must not bring back the ended session's rows and
    // controls (nor its logout look).
    if (generation != session_generation()) return;
    if (stamp == listing_stamp_.load()) {
      SessionState& state = objects_.state;
      state.set_current_directory("");
      state.set_directory_upload_code("");
      state.set_directory_index(std::move(index));
      超级列表框->list().set_rows(std::move(rows));
      超级列表框->list().set_column_title(0, title);
      状态条->set_part(STATUS_MESSAGE_PART, ui_text::DIRECTORIES_LOADED);
    }
    // The session's controls follow every directory load, also one whose rows a newer
    // load replaced.
    for (QWidget* w : std::initializer_list<QWidget*>{超级列表框, 图形按钮_登录, 图形按钮_下载, 图形按钮_刷新})
      w->setEnabled(true);
    if (状态条->part(STATUS_IDENTITY_PART) == ui_text::IDENTITY_OWNER) {
      for (QWidget* w : std::initializer_list<QWidget*>{图形按钮_上传, 图形按钮_删除, 图形按钮_新建目录,
                                                        图形按钮_下载记录, 图形按钮_恢复删除文件})
        w->setEnabled(true);
    }
    图形按钮_任务列表->setEnabled(true);
    图形按钮_在线列表->setEnabled(true);
    透明标签_加载提示->hide();
    透明标签_用户显示->setText(to_qt(account));
    图形按钮_登录->set_look(logout_look());
  });
  if (generation == session_generation()) start_status_poller();
}

void MainWindow::load_file_list(const std::string& directory) {
  const int stamp = ++listing_stamp_;
  const int generation = session_generation();
  SessionState& state = objects_.state;
  // Emptied also when the load then fails: the rows still shown have no addresses.
  state.set_download_addresses("");

  TextList ids, addresses, times, names, sizes, subdirectory_files;
  std::string upload_code;
  const int n = objects_.service_client.list_files(directory, ids, addresses, times, names, sizes,
                                                   subdirectory_files, upload_code);
  // A refused or missing access password leaves the view as it was, and with it the
  // directory the view belongs to: refresh, upload and the commands keep acting on the
  // directory whose rows are shown, not on the refused one.
  if (n == -2 || n == -1) {
    post_to_window([this, stamp, generation, n] {
      if (stamp == listing_stamp_.load() && generation == session_generation())
        状态条->set_part(STATUS_MESSAGE_PART, n == -2 ? OPERATION_CANCELLED : WRONG_ACCESS_PASSWORD);
    });
    return;
  }

  const std::size_t count = static_cast<std::size_t>(std::max(n, 0));
  std::vector<ListRow> rows;
  rows.reserve(count + 1);
  rows.push_back(go_up_row(GO_UP));
  std::string download_addresses;
  for (std::size_t j = 0; j < count; ++j) {
    const std::string& name = field(names, j);
    rows.push_back({{name, field(sizes, j), field(times, j), field(ids, j), NO_VALUE}, type_icon(name)});
    download_addresses += field(addresses, j);
    download_addresses += "\r\n";
  }
  const std::size_t d = subdirectory_files.size();
  std::string title = d > 0 ? std::string(ui_text::COUNT_TITLE_HEAD) + std::to_string(d) +
                                  COUNT_TITLE_DIRECTORIES_AND + std::to_string(static_cast<long long>(count) -
                                                                               static_cast<long long>(d)) +
                                  COUNT_TITLE_FILES
                            : files_title(static_cast<long long>(count));

  post_to_window([this, &state, stamp, generation, directory, rows = std::move(rows), title = std::move(title),
                  download_addresses = std::move(download_addresses),
                  subdirectory_files = std::move(subdirectory_files),
                  upload_code = std::move(upload_code)]() mutable {
    if (stamp != listing_stamp_.load() || generation != session_generation()) return;
    state.set_current_directory(directory);
    state.set_download_addresses(std::move(download_addresses));
    state.set_subdirectory_files(std::move(subdirectory_files));
    state.set_directory_upload_code(std::move(upload_code));
    超级列表框->list().set_rows(std::move(rows));
    超级列表框->list().set_column_title(0, title);
    透明标签_加载提示->hide();
    状态条->set_part(STATUS_MESSAGE_PART, FILES_LOADED);
  });
}

void MainWindow::show_subdirectory(int row) {
  const int stamp = ++listing_stamp_;
  const int generation = session_generation();
  SessionState& state = objects_.state;
  state.set_download_addresses("");
  const TextList subdirectories = state.subdirectory_files();
  // A row beyond the listing's sub-directories (the listing was replaced meanwhile)
  // shows an empty sub-directory instead of reading past the list.
  const std::string files =
      row >= 1 && static_cast<std::size_t>(row) <= subdirectories.size() ? subdirectories[static_cast<std::size_t>(row) - 1]
                                                                          : std::string();
  TextList entries = split(files, "=|=");
  if (entries.back().empty()) entries.pop_back();  // the piece after the last separator

  std::vector<ListRow> rows;
  rows.reserve(entries.size() + 1);
  rows.push_back(go_up_row(GO_UP_SUBDIRECTORY));
  std::string download_addresses;
  for (const std::string& entry : entries) {
    // id | address | time | name | size; fields the entry lacks read as "".
    const TextList fields = split(entry, "|");
    const std::string& name = field(fields, 3);
    rows.push_back({{name, field(fields, 4), field(fields, 2), text_after_last(field(fields, 0), "_"), NO_VALUE},
                    type_icon(name, true)});
    download_addresses += field(fields, 1);
    download_addresses += "\r\n";
  }
  std::string title = files_title(static_cast<long long>(entries.size()));

  post_to_window([this, stamp, generation, rows = std::move(rows), title = std::move(title),
                  download_addresses = std::move(download_addresses)]() mutable {
    if (stamp != listing_stamp_.load() || generation != session_generation()) return;
    objects_.state.set_download_addresses(std::move(download_addresses));
    超级列表框->list().set_rows(std::move(rows));
    超级列表框->list().set_column_title(0, title);
  });
}

void MainWindow::refresh_listing() {
  // In a sub-directory view current_directory names the parent: a refresh shows the
  // parent directory's files.
  const std::string directory = objects_.state.current_directory();
  if (!directory.empty())
    start_worker([this, directory] { load_file_list(directory); });
  else
    start_worker([this] { load_directory_list(); });
}

void MainWindow::on_file_list_activated(const QModelIndex&) {
  const int row = 超级列表框->selected_row();
  if (row < 0) return;
  const std::string name = 超级列表框->selected_cell(0);
  if (name == GO_UP) {
    start_worker([this] { load_directory_list(); });
    return;
  }
  if (name == GO_UP_SUBDIRECTORY) {
    const std::string directory = objects_.state.current_directory();
    start_worker([this, directory] { load_file_list(directory); });
    return;
  }
  const std::string id = 超级列表框->selected_cell(3);
  if (id != NO_VALUE) {
    // A top-level directory row: the command waits for its listing (and the
    // access-password dialog it may open) while the window keeps painting.
    if (超级列表框->selected_cell(2) == NO_VALUE) run_keeping_ui_alive([this, id] { load_file_list(id); });
    return;  // a file row
  }
  start_worker([this, row] { show_subdirectory(row); });
}

}  // namespace corvane
