// Transfer tasks: the window's transfer engine, its reports and the task list's hooks.
//
// The transfers themselves run in the core's transfer engine; the window only asks for
// them and shows them. The engine reports every change of a task on its own threads;
// each report is posted to the window thread, where the task pane's model makes the
// task's row at its first report and updates it on the later ones.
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
#include "ui/main/task_pane.h"
#include "ui/process_objects.h"
#include "ui/qt_text.h"
#include "ui/ui_texts.h"

namespace corvane {

namespace {

constexpr const char* UPLOAD_STARTED = "\xBF\xAA\xCA\xBC\xC9\xCF\xB4\xAB";          /* 开始上传 */

OpenDirectoryHook& open_directory_hook() {
  static OpenDirectoryHook hook;
  return hook;
}

OpenFileHook& open_file_hook() {
  static OpenFileHook hook;
  return hook;
}

bool ensure_download_directory(const std::string& gbk_directory) {
  std::error_code ec;
  std::filesystem::create_directories(platform::native_path(gbk_directory), ec);
  return platform::path_is_directory(gbk_directory);
}

}  // namespace

void set_open_directory_hook(OpenDirectoryHook hook) { open_directory_hook() = std::move(hook); }
void set_open_file_hook(OpenFileHook hook) { open_file_hook() = std::move(hook); }

void open_directory(const std::string& gbk_directory) {
  if (const OpenDirectoryHook& hook = open_directory_hook()) {
    hook(gbk_directory);
    return;
  }
  QDesktopServices::openUrl(QUrl::fromLocalFile(to_qt(gbk_directory)));
}

void open_file(const std::string& gbk_file) {
  if (const OpenFileHook& hook = open_file_hook()) {
    hook(gbk_file);
    return;
  }
  QDesktopServices::openUrl(QUrl::fromLocalFile(to_qt(gbk_file)));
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
  task_pane_->set_engine(transfer_engine_.get());
}

void MainWindow::destroy_transfer_engine() {
  if (!transfer_engine_) return;
  task_pane_->set_engine(nullptr);
  transfer_engine_.reset();
}

void MainWindow::show_task(const core::TaskInfo& t) {
  task_pane_->show_task(t);
  if (t.kind != core::TaskKind::upload) return;
  if (t.state == core::TaskState::running && t.attempts == 1 && t.done == 0) {
    set_status(STATUS_MESSAGE_PART, UPLOAD_STARTED);
  } else if (t.state == core::TaskState::done) {
    // The sub-directory name went with this upload; the next one goes to the directory.
    objects_.state.set_edit_name("");
    set_status(STATUS_MESSAGE_PART, core::TEXT_UPLOAD_DONE);
    refresh_listing();
  }
}

std::string MainWindow::exit_question() const {
  const int running = transfer_engine_ ? transfer_engine_->active() : 0;
  if (running <= 0) return ui_text::EXIT_QUESTION;
  std::string question(ui_text::EXIT_QUESTION);
  question.append("\n").append(ui_text::EXIT_TRANSFERS_HEAD).append(std::to_string(running));
  return question.append(ui_text::EXIT_TRANSFERS_TAIL);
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
