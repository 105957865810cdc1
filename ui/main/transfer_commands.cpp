// The toolbar's transfer commands: upload a chosen file into the shown directory and
// download the selected file into the download directory. The transfers run in the
// engine; the task list shows them.
#include <cstdint>
#include <filesystem>
#include <system_error>

#include "core/names.h"
#include "core/result_texts.h"
#include "core/transfer_engine.h"
#include "platform/paths.h"
#include "ui/main/main_window.h"
#include "ui/main/rows.h"
#include "ui/message_box.h"
#include "ui/process_objects.h"

namespace corvane {

namespace {

constexpr const char* CHOOSE_UPLOAD_DIRECTORY =
    "\xC7\xEB\xD1\xA1\xD4\xF1\xD2\xAA\xC9\xCF\xB4\xAB\xB5\xBD\xB5\xC4\xC4\xBF\xC2\xBC"; /* 请选择要上传到的目录 */
constexpr const char* UPLOAD_STARTING_HEAD = "\xBF\xAA\xCA\xBC\xC9\xCF\xB4\xAB:\""; /* 开始上传:" */
constexpr const char* UPLOAD_STARTING_TAIL = "\"\xCE\xC4\xBC\xFE";                 /* "文件 */
constexpr const char* CHOOSE_DOWNLOAD_FILE =
    "\xC7\xEB\xD1\xA1\xD4\xF1\xCE\xC4\xBC\xFE\xD4\xDA\xCF\xC2\xD4\xD8"; /* 请选择文件在下载 */
constexpr const char* ALREADY_DOWNLOADING =
    "\xB8\xC3\xCE\xC4\xBC\xFE\xD5\xFD\xD4\xDA\xCF\xC2\xD4\xD8...\xA3\xAC"; /* 该文件正在下载...， */
constexpr const char* DOWNLOAD_STARTING_HEAD = "\xCE\xC4\xBC\xFE\xA3\xBA";  /* 文件： */
constexpr const char* DOWNLOAD_STARTING_TAIL = "    \xBF\xAA\xCA\xBC\xCF\xC2\xD4\xD8..."; /*     开始下载... */

}  // namespace

void MainWindow::on_upload_clicked() {
  if (objects_.state.current_directory().empty()) {
    set_status(STATUS_MESSAGE_PART, CHOOSE_UPLOAD_DIRECTORY);
    return;
  }
  // Taken before the dialog: a refresh while it is open may replace the view.
  const std::string subdirectory = shown_subdirectory();
  const std::string path = choose_upload_file();
  if (path.empty()) return;
  start_upload(path, subdirectory);
}

bool MainWindow::start_upload(const std::string& path, const std::string& subdirectory) {
  SessionState& state = objects_.state;
  const std::string name = platform::path_find_file_name(path);
  // A name the service refuses would only come back as a bare failure in the task row.
  if (const core::NameProblem problem = core::name_problem(name); problem != core::NameProblem::none) {
    set_status(STATUS_MESSAGE_PART,
               core::failure_with_reason(core::TEXT_UPLOAD_FAILED, core::name_problem_text(problem)));
    return false;
  }

  std::error_code ec;
  const std::uintmax_t bytes = std::filesystem::file_size(platform::native_path(path), ec);
  // A size that cannot be read lets the upload try and fail in its row.
  if (!ec && core::upload_too_large(static_cast<std::int64_t>(bytes))) {
    set_status(STATUS_MESSAGE_PART, core::TEXT_UPLOAD_TOO_LARGE);
    return false;
  }
  set_status(STATUS_MESSAGE_PART, std::string(UPLOAD_STARTING_HEAD) + name + UPLOAD_STARTING_TAIL);
  core::UploadJob job;
  job.path = path;
  job.directory = state.current_directory();
  job.upload_code = state.directory_upload_code();
  // Only the caller names a sub-directory: the shown sub-directory view, or the
  // create-sub-directory command for the first file of the new one. Nothing left over
  // from an earlier command (an edit's name, a declined creation) reaches the service.
  job.subdirectory = subdirectory;
  transfer_engine_->add_upload(job);
  return true;
}

void MainWindow::on_download_clicked() {
  if (超级列表框->selected_cell(1).find(SIZE_UNIT) == std::string::npos) {
    set_status(STATUS_MESSAGE_PART, CHOOSE_DOWNLOAD_FILE);
    return;
  }
  const std::string name = 超级列表框->selected_cell(0);
  const std::string address = address_of_row(objects_.state.download_addresses(), 超级列表框->selected_row());

  // A download of that name still running or waiting for its turn.
  for (const core::TaskInfo& task : transfer_engine().tasks()) {
    if (task.kind == core::TaskKind::download && task.name == name &&
        (task.state == core::TaskState::running || task.state == core::TaskState::queued)) {
      show_message_box(this, ALREADY_DOWNLOADING);
      return;
    }
  }
  set_status(STATUS_MESSAGE_PART, DOWNLOAD_STARTING_HEAD + name + DOWNLOAD_STARTING_TAIL);
  core::DownloadJob job;
  job.address = address;
  job.directory = download_directory();
  job.name = name;
  transfer_engine_->add_download(job);
}

}  // namespace corvane
