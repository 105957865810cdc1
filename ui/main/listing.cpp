// The file list: the root directories, the files of a directory with its sub-directories,
// the files of a sub-directory, row activation and refreshing.
//
// Every load builds its rows on the thread it runs on (a worker, the login thread, or
// the helper thread of a command on the window thread) and hands them to the window in
// one post: one set_files, so the view is reset and repainted once. Nothing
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
#include "core/browsing.h"
#include "core/result_texts.h"
#include "service/service_client.h"
#include "text/gbk_text.h"
#include "ui/dispatcher.h"
#include "ui/file_model.h"
#include "ui/main/file_pane.h"
#include "ui/main/main_window.h"
#include "ui/main/rows.h"
#include "ui/process_objects.h"
#include "ui/qt_text.h"
#include "ui/ui_texts.h"

namespace corvane {

namespace {

constexpr const char* COUNT_TITLE_DIRECTORIES_AND = "\xB8\xF6\xC4\xBF\xC2\xBC\xBA\xCD"; /* 个目录和 */
constexpr const char* COUNT_TITLE_FILES = "\xB8\xF6\xCE\xC4\xBC\xFE)"; /* 个文件) */

FileRow go_up_row(FileKind kind) {
  FileRow row;
  row.kind = kind;
  row.icon = ICON_GO_UP;
  return row;
}

FileRow file_row(const core::Entry& e, bool with_wma) {
  FileRow row;
  row.kind = FileKind::file;
  row.name = e.name;
  row.size = e.size;
  row.size_text = e.raw_size;
  row.time = e.time;
  row.id = e.id;
  row.address = e.address;
  row.icon = type_icon(e.name, with_wma);
  return row;
}

std::string files_title(long long files) {
  return std::string(ui_text::COUNT_TITLE_HEAD) + std::to_string(files) + COUNT_TITLE_FILES;
}

// The rows of a sub-directory view, its title and its address lines.
struct SubdirectoryView {
  std::vector<FileRow> rows;
  std::string title;
  std::string download_addresses;
};

SubdirectoryView subdirectory_view(const std::vector<core::Entry>& entries) {
  SubdirectoryView view;
  view.rows.reserve(entries.size() + 1);
  view.rows.push_back(go_up_row(FileKind::go_up_subdirectory));
  for (const core::Entry& e : entries) {
    view.rows.push_back(file_row(e, true));
    view.download_addresses += e.address;
    view.download_addresses += "\r\n";
  }
  view.title = files_title(static_cast<long long>(entries.size()));
  return view;
}

// What part 1 of the status bar says about a listing that did not list.
std::string listing_failure_text(const core::Listing& listing) {
  switch (listing.outcome) {
    case core::ListingOutcome::wrong_password: return core::TEXT_WRONG_ACCESS_PASSWORD;
    case core::ListingOutcome::cancelled: return core::TEXT_OPERATION_CANCELLED;
    case core::ListingOutcome::not_reached:
      return std::string(core::TEXT_NOT_REACHED) + " (" + describe(listing.transport) + ")";
    case core::ListingOutcome::refused: return core::describe(listing);
    default: return {};
  }
}

}  // namespace

void MainWindow::load_directory_list() {
  const int stamp = ++listing_stamp_;
  const int generation = session_generation();
  const core::Listing listing = core::list_directories(objects_.service_client);

  // A listing that failed leaves the view as it was and says why; the session's
  // controls still follow (the next refresh can succeed).
  const bool failed = !listing.ok();
  std::vector<FileRow> rows;
  TextList index;
  for (const core::Entry& e : listing.entries) {
    FileRow row;
    row.kind = FileKind::directory;
    row.name = e.name;
    row.id = e.id;
    row.protected_directory = e.protected_directory;
    row.icon = ICON_DIRECTORY;
    rows.push_back(std::move(row));
    index.push_back(e.name + "|" + e.id + "|");
  }
  std::string title = std::string(ui_text::COUNT_TITLE_HEAD) + std::to_string(rows.size()) +
                      ui_text::COUNT_TITLE_DIRECTORIES;
  std::string account = objects_.state.account_name();
  std::string failure = listing_failure_text(listing);

  post_to_window([this, stamp, generation, failed, rows = std::move(rows), index = std::move(index),
                  title = std::move(title), account = std::move(account),
                  failure = std::move(failure)]() mutable {
    // A load that ends after a logout must not bring back the ended session's rows and
    // controls (nor its logout look).
    if (generation != session_generation()) return;
    if (stamp == listing_stamp_.load()) {
      if (failed) {
        状态条->set_part(STATUS_MESSAGE_PART, failure);
      } else {
        SessionState& state = objects_.state;
        state.set_directory_upload_code("");
        state.set_directory_index(std::move(index));
        if (objects_.state.current_directory() != "") file_pane_->clear_filter();
        state.set_current_directory("");
        file_pane_->files().set_files(std::move(rows));
        超级列表框->list().set_column_title(0, title);
        shown_subdirectory_.clear();
        状态条->set_part(STATUS_MESSAGE_PART, ui_text::DIRECTORIES_LOADED);
      }
    }
    // The session's controls follow every directory load, also one whose rows a newer
    // load replaced. The file commands also follow the tab shown: a login that ends
    // while the task list is shown leaves them for the switch back.
    for (QWidget* w : std::initializer_list<QWidget*>{超级列表框, 图形按钮_登录}) w->setEnabled(true);
    if (状态条->part(STATUS_IDENTITY_PART) == ui_text::IDENTITY_OWNER) {
      for (QWidget* w : std::initializer_list<QWidget*>{图形按钮_下载记录, 图形按钮_恢复删除文件}) w->setEnabled(true);
    }
    图形按钮_任务列表->setEnabled(true);
    图形按钮_在线列表->setEnabled(true);
    透明标签_加载提示->hide();
    透明标签_用户显示->setText(to_qt(account));
    图形按钮_登录->set_look(logout_look());
    update_file_commands();
    show_path();
  });
  if (generation == session_generation()) start_status_poller();
}

void MainWindow::load_file_list(const std::string& directory, const std::string& subdirectory) {
  const int stamp = ++listing_stamp_;
  const int generation = session_generation();
  SessionState& state = objects_.state;

  core::Listing listing = core::list_directory(objects_.service_client, directory);
  // A refused, cancelled or unreachable listing leaves the view as it was, and with it
  // the directory the view belongs to: refresh, upload and the commands keep acting on
  // the directory whose rows are shown, not on the one that failed.
  if (!listing.ok()) {
    post_to_window([this, stamp, generation, failure = listing_failure_text(listing)] {
      if (stamp == listing_stamp_.load() && generation == session_generation())
        状态条->set_part(STATUS_MESSAGE_PART, failure);
    });
    return;
  }

  std::vector<FileRow> rows;
  rows.reserve(listing.entries.size() + 1);
  rows.push_back(go_up_row(FileKind::go_up));
  std::string download_addresses;
  TextList subdirectory_files;
  std::size_t subdirectories = 0;
  for (const core::Entry& e : listing.entries) {
    if (e.kind == core::EntryKind::subdirectory) {
      ++subdirectories;
      FileRow row;
      row.kind = FileKind::subdirectory;
      row.name = e.name;
      row.icon = type_icon(e.name);
      rows.push_back(std::move(row));
      // The sub-directory view reads its files from here, in the service's own records.
      std::string records;
      for (const core::Entry& f : e.files)
        records += f.raw_id + "|" + f.address + "|" + f.time + "|" + f.name + "|" + f.raw_size + "=|=";
      subdirectory_files.push_back(std::move(records));
      download_addresses += NO_VALUE;
    } else {
      rows.push_back(file_row(e, false));
      download_addresses += e.address;
    }
    download_addresses += "\r\n";
  }
  const std::size_t count = listing.entries.size();
  std::string title = subdirectories > 0
                          ? std::string(ui_text::COUNT_TITLE_HEAD) + std::to_string(subdirectories) +
                                COUNT_TITLE_DIRECTORIES_AND + std::to_string(count - subdirectories) + COUNT_TITLE_FILES
                          : files_title(static_cast<long long>(count));
  // A refresh of a sub-directory view shows that sub-directory again, from the new
  // listing; one that is gone meanwhile leaves the directory's own files.
  std::string shown_subdirectory;
  if (const core::Entry* sub = subdirectory.empty() ? nullptr : listing.subdirectory(subdirectory)) {
    SubdirectoryView view = subdirectory_view(sub->files);
    rows = std::move(view.rows);
    title = std::move(view.title);
    download_addresses = std::move(view.download_addresses);
    shown_subdirectory = subdirectory;
  }

  post_to_window([this, &state, stamp, generation, directory, rows = std::move(rows), title = std::move(title),
                  download_addresses = std::move(download_addresses),
                  subdirectory_files = std::move(subdirectory_files),
                  upload_code = std::move(listing.upload_code),
                  shown_subdirectory = std::move(shown_subdirectory)]() mutable {
    if (stamp != listing_stamp_.load() || generation != session_generation()) return;
    // Another view starts with every row; a refresh of the same one keeps the filter.
    if (directory != state.current_directory() || shown_subdirectory != shown_subdirectory_) file_pane_->clear_filter();
    shown_subdirectory_ = std::move(shown_subdirectory);
    state.set_current_directory(directory);
    state.set_download_addresses(std::move(download_addresses));
    state.set_subdirectory_files(std::move(subdirectory_files));
    state.set_directory_upload_code(std::move(upload_code));
    file_pane_->files().set_files(std::move(rows));
    超级列表框->list().set_column_title(0, title);
    show_path();
    透明标签_加载提示->hide();
    状态条->set_part(STATUS_MESSAGE_PART, core::TEXT_FILES_LOADED);
  });
}

void MainWindow::show_subdirectory(int row, const std::string& name) {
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
  SubdirectoryView view = subdirectory_view(core::subdirectory_entries(files));

  post_to_window([this, stamp, generation, name, view = std::move(view)]() mutable {
    if (stamp != listing_stamp_.load() || generation != session_generation()) return;
    file_pane_->clear_filter();
    shown_subdirectory_ = name;
    objects_.state.set_download_addresses(std::move(view.download_addresses));
    file_pane_->files().set_files(std::move(view.rows));
    超级列表框->list().set_column_title(0, view.title);
    show_path();
  });
}

void MainWindow::refresh_listing() {
  // What is shown is read on the window thread (the status poller calls this from its
  // own). In a sub-directory view current_directory names the parent: the parent is
  // listed again and the same sub-directory shown from it.
  // It counts as a worker from here, so that whoever waits for the workers to end also
  // waits for a refresh still on its way to the window thread.
  auto pending = workers_;
  ++*pending;
  post_to_window([this, pending] {
    const std::string directory = objects_.state.current_directory();
    if (directory.empty())
      start_worker([this] { load_directory_list(); });
    else
      start_worker([this, directory, subdirectory = shown_subdirectory_] { load_file_list(directory, subdirectory); });
    --*pending;
  });
}

void MainWindow::on_file_list_activated(const QModelIndex& index) {
  // The row activated; with none given (Enter on the keyboard), the selected one.
  const int row = index.isValid() ? 超级列表框->row_of(index) : 超级列表框->selected_row();
  if (row < 0) return;
  const FileRow& r = file_pane_->files().file(row);
  switch (r.kind) {
    case FileKind::go_up:
      start_worker([this] { load_directory_list(); });
      return;
    case FileKind::go_up_subdirectory: {
      const std::string directory = objects_.state.current_directory();
      start_worker([this, directory] { load_file_list(directory); });
      return;
    }
    case FileKind::directory: {
      // The command waits for the listing (and the access-password dialog it may
      // open) while the window keeps painting.
      const std::string id = r.id;
      run_keeping_ui_alive([this, id] { load_file_list(id); });
      return;
    }
    case FileKind::file:
      download_rows({row});
      return;
    case FileKind::subdirectory: {
      const std::string name = r.name;
      start_worker([this, row, name] { show_subdirectory(row, name); });
      return;
    }
  }
}

void MainWindow::go_up() {
  const std::string directory = objects_.state.current_directory();
  if (!shown_subdirectory_.empty())
    start_worker([this, directory] { load_file_list(directory); });
  else if (!directory.empty())
    start_worker([this] { load_directory_list(); });
}

void MainWindow::show_path() {
  const SessionState& state = objects_.state;
  const std::string directory = state.current_directory();
  std::string directory_name;
  if (!directory.empty()) {
    // directory_index holds name|number| per directory of the last top-level listing.
    const std::string tail = "|" + directory + "|";
    for (const std::string& entry : state.directory_index())
      if (entry.size() > tail.size() && entry.ends_with(tail)) directory_name = entry.substr(0, entry.size() - tail.size());
    if (directory_name.empty()) directory_name = directory;
  }
  file_pane_->show_path(state.account_name(), directory_name, shown_subdirectory_);
}

}  // namespace corvane
