// The toolbar's transfer commands: upload a chosen file into the shown directory and
// download the selected file into the download directory. The transfers run in the
// engine; the task list shows them.
#include <cstdint>
#include <filesystem>
#include <system_error>

#include "core/browsing.h"
#include "core/names.h"
#include "core/result_texts.h"
#include "core/transfer_engine.h"
#include "platform/paths.h"
#include "ui/dispatcher.h"
#include "ui/file_model.h"
#include "ui/main/file_pane.h"
#include "ui/main/main_window.h"
#include "ui/main/rows.h"
#include "ui/message_box.h"
#include "ui/process_objects.h"
#include "ui/ui_texts.h"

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

// One file row into the download directory, unless a download of that name still runs
// or waits for its turn.
void download_file(MainWindow& w, const FileRow& file, int row) {
  for (const core::TaskInfo& task : w.transfer_engine().tasks()) {
    if (task.kind == core::TaskKind::download && task.name == file.name &&
        (task.state == core::TaskState::running || task.state == core::TaskState::queued)) {
      show_message_box(&w, ALREADY_DOWNLOADING);
      return;
    }
  }
  w.set_status(STATUS_MESSAGE_PART, DOWNLOAD_STARTING_HEAD + file.name + DOWNLOAD_STARTING_TAIL);
  core::DownloadJob job;
  // Rows given as texts only carry no address: line n of the listing's addresses is
  // row n's.
  job.address = file.address.empty() ? address_of_row(w.objects().state.download_addresses(), row) : file.address;
  job.directory = download_directory();
  job.name = file.name;
  w.transfer_engine().add_download(job);
}

}  // namespace

void MainWindow::on_upload_clicked() {
  if (objects_.state.current_directory().empty()) {
    set_status(STATUS_MESSAGE_PART, CHOOSE_UPLOAD_DIRECTORY);
    return;
  }
  // Taken before the dialog: a refresh while it is open may replace the view.
  const std::string subdirectory = shown_subdirectory();
  for (const std::string& path : choose_upload_files()) start_upload(path, subdirectory);
}

void MainWindow::upload_paths(const std::vector<std::string>& paths) {
  SessionState& state = objects_.state;
  if (state.current_directory().empty()) {
    set_status(STATUS_MESSAGE_PART, CHOOSE_UPLOAD_DIRECTORY);
    return;
  }
  for (const std::string& path : paths) {
    if (!platform::path_is_directory(path)) {
      start_upload(path, shown_subdirectory_);
      continue;
    }
    // A folder becomes a sub-directory of its name; the service has no level below a
    // sub-directory, and a folder holding folders is refused by the engine.
    if (!shown_subdirectory_.empty()) {
      set_status(STATUS_MESSAGE_PART, ui_text::NO_NESTED_SUBDIRECTORY);
      continue;
    }
    const std::string name = platform::path_find_file_name(path);
    if (const core::NameProblem problem = core::subdirectory_name_problem(name); problem != core::NameProblem::none) {
      set_status(STATUS_MESSAGE_PART,
                 core::failure_with_reason(core::TEXT_UPLOAD_FAILED, core::name_problem_text(problem)));
      continue;
    }
    std::string error;
    const std::vector<int> ids = transfer_engine_->add_folder_upload(path, state.current_directory(),
                                                                     state.directory_upload_code(), false, &error);
    if (ids.empty())
      set_status(STATUS_MESSAGE_PART, core::failure_with_reason(core::TEXT_UPLOAD_FAILED, error));
    else
      set_status(STATUS_MESSAGE_PART, std::string(UPLOAD_STARTING_HEAD) + name + UPLOAD_STARTING_TAIL);
  }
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

void MainWindow::on_download_clicked() { download_rows(超级列表框->selected_rows()); }

void MainWindow::download_rows(const std::vector<int>& rows) {
  const FileModel& files = file_pane_->files();
  const SessionState& state = objects_.state;
  bool any = false;
  for (int row : rows) {
    const FileRow target = files.file(row);
    switch (target.kind) {
      case FileKind::file:
        any = true;
        download_file(*this, target, row);
        break;
      case FileKind::subdirectory: {
        // Its files came with the directory's listing, as the sub-directory view's do.
        any = true;
        int index = 0;  // its place among the sub-directory rows, which come first
        for (int r = 0; r <= row; ++r) index += files.file(r).kind == FileKind::subdirectory;
        const TextList records = state.subdirectory_files();
        core::Entry sub;
        sub.kind = core::EntryKind::subdirectory;
        sub.name = target.name;
        if (index >= 1 && static_cast<std::size_t>(index) <= records.size())
          sub.files = core::subdirectory_entries(records[static_cast<std::size_t>(index) - 1]);
        set_status(STATUS_MESSAGE_PART, DOWNLOAD_STARTING_HEAD + target.name + DOWNLOAD_STARTING_TAIL);
        transfer_engine_->add_subdirectory_download(sub, download_directory());
        break;
      }
      case FileKind::directory: {
        // A directory's files need its listing (and perhaps its access password): the
        // command waits for it while the window keeps painting.
        any = true;
        core::Listing listing;
        run_keeping_ui_alive([&] { listing = core::list_directory(objects_.service_client, target.id); });
        if (listing.outcome == core::ListingOutcome::wrong_password) {
          set_status(STATUS_MESSAGE_PART, core::TEXT_WRONG_ACCESS_PASSWORD);
          break;
        }
        if (listing.outcome == core::ListingOutcome::cancelled) {
          set_status(STATUS_MESSAGE_PART, core::TEXT_OPERATION_CANCELLED);
          break;
        }
        if (!listing.ok()) {
          set_status(STATUS_MESSAGE_PART, core::failure_with_reason(core::TEXT_DOWNLOAD_FAILED, core::describe(listing)));
          break;
        }
        set_status(STATUS_MESSAGE_PART, DOWNLOAD_STARTING_HEAD + target.name + DOWNLOAD_STARTING_TAIL);
        transfer_engine_->add_directory_download(listing, target.name, download_directory());
        break;
      }
      case FileKind::go_up:
      case FileKind::go_up_subdirectory:
        break;
    }
  }
  if (!any) set_status(STATUS_MESSAGE_PART, CHOOSE_DOWNLOAD_FILE);
}

}  // namespace corvane
