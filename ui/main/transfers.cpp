// Transfer tasks: the upload and download commands and the task rows.
//
// The transfers themselves run in the core's transfer engine; the window only asks for
// them and shows them. The engine reports every change of a task on its own threads;
// each report is posted to the window thread, where the task's row is made on its first
// report and updated on the later ones. Rows are only ever appended, so a row index
// names its task for the window's whole life.
#include "ui/main/transfers.h"

#include <QDesktopServices>
#include <QUrl>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "core/result_texts.h"
#include "core/transfer_engine.h"
#include "platform/paths.h"
#include "ui/dispatcher.h"
#include "ui/main/main_window.h"
#include "ui/main/rows.h"
#include "ui/message_box.h"
#include "ui/process_objects.h"
#include "ui/progress_delegate.h"
#include "ui/qt_text.h"

namespace corvane {

namespace {

constexpr const char* UPLOAD_STARTED = "\xBF\xAA\xCA\xBC\xC9\xCF\xB4\xAB";          /* 开始上传 */
constexpr int TASK_NAME_COLUMN = 0, TASK_PROGRESS_COLUMN = 1, TASK_SPEED_COLUMN = 2,
              TASK_STATE_COLUMN = 3;

OpenDirectoryHook& open_directory_hook() {
  static OpenDirectoryHook hook;
  return hook;
}

void open_directory(const std::string& gbk_directory) {
  if (const OpenDirectoryHook& hook = open_directory_hook()) {
    hook(gbk_directory);
    return;
  }
  QDesktopServices::openUrl(QUrl::fromLocalFile(to_qt(gbk_directory)));
}

bool ensure_download_directory(const std::string& gbk_directory) {
  std::error_code ec;
  std::filesystem::create_directories(platform::native_path(gbk_directory), ec);
  return platform::path_is_directory(gbk_directory);
}

}  // namespace

void set_open_directory_hook(OpenDirectoryHook hook) { open_directory_hook() = std::move(hook); }

void install_progress_delegate(ListView* list, int column) {
  list->setItemDelegateForColumn(column, new ProgressDelegate(list));
}

std::string speed_text(double kb_per_second) {
  char text[48];
  std::snprintf(text, sizeof text, "%.1f KB/s", kb_per_second);
  return text;
}

void MainWindow::create_transfer_engine() {
  transfer_engine_ = std::make_unique<core::TransferEngine>(objects_.service_client, objects_.transfer_options);
  transfer_engine_->set_listener([this](const core::TaskInfo& info) {
    post_to_window([this, info] { show_task(info); });
  });
}

void MainWindow::show_task(const core::TaskInfo& t) {
  ListModel& tasks = 超级列表框_任务列表->list();
  auto found = task_rows_.find(t.id);
  if (found == task_rows_.end()) {
    const int row = tasks.append_row({{t.name, "", "", t.text}, type_icon(t.name)});
    found = task_rows_.emplace(t.id, row).first;
    超级列表框_任务列表->viewport()->update();
  }
  const int row = found->second;
  const bool upload = t.kind == core::TaskKind::upload;
  tasks.set_cell(row, TASK_STATE_COLUMN, t.text);
  if (t.state == core::TaskState::failed && !t.reason.empty())
    tasks.set_tooltip(row, TASK_STATE_COLUMN, t.reason);
  const char* prefix = upload ? core::TEXT_UPLOADED_PREFIX : core::TEXT_DOWNLOADED_PREFIX;
  if (t.state == core::TaskState::done) {
    tasks.set_cell(row, TASK_PROGRESS_COLUMN, std::string(prefix) + "100%");
  } else if (t.total > 0) {
    tasks.set_cell(row, TASK_PROGRESS_COLUMN, prefix + percent_text(t.done, t.total) + "%");
  }
  if (t.state == core::TaskState::running || t.state == core::TaskState::done) {
    if (t.speed > 0) tasks.set_cell(row, TASK_SPEED_COLUMN, speed_text(t.speed / 1024.0));
  } else {
    tasks.set_cell(row, TASK_SPEED_COLUMN, "");
  }

  if (!upload) return;
  if (t.state == core::TaskState::running && t.attempts == 1 && t.done == 0) {
    set_status(STATUS_MESSAGE_PART, UPLOAD_STARTED);
  } else if (t.state == core::TaskState::done) {
    // The sub-directory name went with this upload; the next one goes to the directory.
    objects_.state.set_edit_name("");
    set_status(STATUS_MESSAGE_PART, core::TEXT_UPLOAD_DONE);
    refresh_listing();
  }
}

void MainWindow::resume_interrupted_downloads() {
  // Part files of downloads that an earlier run left: those that know where they came
  // from continue; the rest cannot be resumed and go.
  for (const core::PartFile& part : core::find_part_files(download_directory())) {
    if (!part.resumable) {
      core::remove_part_file(part);
      continue;
    }
    core::DownloadJob job;
    job.address = part.address;
    job.directory = download_directory();
    job.name = part.target_name;
    transfer_engine_->add_download(job);
  }
}

void MainWindow::on_task_list_activated(const QModelIndex&) {
  const std::string directory = download_directory();
  ensure_download_directory(directory);
  open_directory(directory);
}

}  // namespace corvane
