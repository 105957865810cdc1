// Transfer tasks: the upload and download commands, the task rows and their progress.
//
// A task row is appended by its own worker and never moves, so its index names the task
// for its whole life. The worker writes the name and state columns; the transfer
// client's monitor thread reports progress into the progress and speed columns. Both go
// through post_to_window, never to the widgets directly.
#include "ui/main/transfers.h"

#include <QDesktopServices>
#include <QUrl>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>

#include "http/transfer_client.h"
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

constexpr const char* CHOOSE_UPLOAD_DIRECTORY =
    "\xC7\xEB\xD1\xA1\xD4\xF1\xD2\xAA\xC9\xCF\xB4\xAB\xB5\xBD\xB5\xC4\xC4\xBF\xC2\xBC"; /* 请选择要上传到的目录 */
constexpr const char* UPLOAD_TOO_LARGE =
    "\xC9\xCF\xB4\xAB\xCE\xC4\xBC\xFE\xB9\xFD\xB4\xF3\xA3\xAC\xCF\xDE\xD6\xC6" "15MB\xC4\xDA"; /* 上传文件过大，限制15MB内 */
constexpr const char* UPLOAD_STARTING_HEAD = "\xBF\xAA\xCA\xBC\xC9\xCF\xB4\xAB:\""; /* 开始上传:" */
constexpr const char* UPLOAD_STARTING_TAIL = "\"\xCE\xC4\xBC\xFE";                 /* "文件 */
constexpr const char* UPLOAD_STARTED = "\xBF\xAA\xCA\xBC\xC9\xCF\xB4\xAB";          /* 开始上传 */
constexpr const char* CHOOSE_DOWNLOAD_FILE =
    "\xC7\xEB\xD1\xA1\xD4\xF1\xCE\xC4\xBC\xFE\xD4\xDA\xCF\xC2\xD4\xD8"; /* 请选择文件在下载 */
constexpr const char* ALREADY_DOWNLOADING =
    "\xB8\xC3\xCE\xC4\xBC\xFE\xD5\xFD\xD4\xDA\xCF\xC2\xD4\xD8...\xA3\xAC"; /* 该文件正在下载...， */
constexpr const char* DOWNLOAD_STARTING_HEAD = "\xCE\xC4\xBC\xFE\xA3\xBA";  /* 文件： */
constexpr const char* DOWNLOAD_STARTING_TAIL = "    \xBF\xAA\xCA\xBC\xCF\xC2\xD4\xD8..."; /*     开始下载... */

constexpr const char* UPLOADING = "\xD5\xFD\xD4\xDA\xC9\xCF\xB4\xAB...";                 /* 正在上传... */
constexpr const char* UPLOAD_DONE = "\xCE\xC4\xBC\xFE\xC9\xCF\xB4\xAB\xCD\xEA\xB3\xC9";   /* 文件上传完成 */
constexpr const char* UPLOAD_FAILED = "\xCE\xC4\xBC\xFE\xC9\xCF\xB4\xAB\xCA\xA7\xB0\xDC"; /* 文件上传失败 */
constexpr const char* DOWNLOADING = "\xD5\xFD\xD4\xDA\xCF\xC2\xD4\xD8...";               /* 正在下载... */
constexpr const char* DOWNLOAD_DONE = "\xCE\xC4\xBC\xFE\xCF\xC2\xD4\xD8\xCD\xEA\xB3\xC9"; /* 文件下载完成 */
constexpr const char* DOWNLOAD_FAILED = "\xCE\xC4\xBC\xFE\xCF\xC2\xD4\xD8\xCA\xA7\xB0\xDC"; /* 文件下载失败 */
constexpr const char* UPLOADED = "\xD2\xD1\xC9\xCF\xB4\xAB\xA3\xBA";   /* 已上传： */
constexpr const char* DOWNLOADED = "\xD2\xD1\xCF\xC2\xD4\xD8\xA3\xBA"; /* 已下载： */

constexpr int TASK_NAME_COLUMN = 0, TASK_PROGRESS_COLUMN = 1, TASK_SPEED_COLUMN = 2,
              TASK_STATE_COLUMN = 3;

// 15 MB. The test is made on kilobytes, as the service's own page makes it: exactly
// 15,728,640 bytes pass, one byte more does not.
constexpr double UPLOAD_LIMIT_KB = 15360.0;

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

// The size of a local file, 0 when it cannot be read.
std::int64_t size_of(const std::filesystem::path& path) {
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  return ec ? 0 : static_cast<std::int64_t>(size);
}

bool ensure_download_directory(const std::string& gbk_directory) {
  std::error_code ec;
  std::filesystem::create_directories(platform::native_path(gbk_directory), ec);
  return platform::path_is_directory(gbk_directory);
}

// The progress of one task row, shared by the task's worker and the transfer client's
// monitor thread. The monitor may make its last call after the transfer returned, when
// the worker may already have ended and the window gone: once the worker called
// finish(), reports are dropped, and the worker writes the final texts itself.
class TaskProgress {
 public:
  TaskProgress(MainWindow& window, int row, const char* prefix)
      : window_(window), row_(row), prefix_(prefix), started_(Clock::now()) {}

  // Monitor thread.
  void report(std::int64_t total, std::int64_t done, std::int64_t elapsed) {
    std::lock_guard lock(mutex_);
    if (finished_) return;
    total_ = total;
    std::string progress = prefix_ + percent_text(done, total) + "%";
    std::optional<double> speed = speed_.add(done, elapsed);
    // Posted under the lock, so no report can land behind the final texts.
    window_.post_to_window([w = &window_, row = row_, progress = std::move(progress),
                            speed = speed ? speed_text(*speed) : std::string()] {
      ListModel& tasks = w->超级列表框_任务列表->list();
      tasks.set_cell(row, TASK_PROGRESS_COLUMN, progress);
      if (!speed.empty()) tasks.set_cell(row, TASK_SPEED_COLUMN, speed);
    });
  }

  // Worker. A finished transfer shows its whole size done and its average speed (over
  // the bytes reported, or size_hint when no report came in time); a failed one keeps
  // the last progress it reported.
  void finish(bool success, std::int64_t size_hint) {
    std::lock_guard lock(mutex_);
    finished_ = true;
    if (!success) return;
    const std::int64_t size = total_ > 0 ? total_ : size_hint;
    const double seconds =
        std::chrono::duration<double>(Clock::now() - started_).count();
    std::string average;
    if (size > 0 && seconds > 0) average = speed_text(static_cast<double>(size) / 1024.0 / seconds);
    window_.post_to_window([w = &window_, row = row_, progress = prefix_ + "100%", average] {
      ListModel& tasks = w->超级列表框_任务列表->list();
      tasks.set_cell(row, TASK_PROGRESS_COLUMN, progress);
      if (!average.empty()) tasks.set_cell(row, TASK_SPEED_COLUMN, average);
    });
  }

  TransferProgressCallback callback(const std::shared_ptr<TaskProgress>& self) const {
    return [self](std::int32_t, std::int64_t& total, std::int64_t& done, std::int64_t& elapsed) {
      self->report(total, done, elapsed);
    };
  }

 private:
  using Clock = std::chrono::steady_clock;
  MainWindow& window_;
  const int row_;
  const std::string prefix_;
  const Clock::time_point started_;
  std::mutex mutex_;
  bool finished_ = false;
  std::int64_t total_ = 0;
  TransferSpeed speed_;
};

// One GET streamed into directory/name. Only a 2xx answer whose body arrived whole
// counts; an error page is never stored under the file's name, and the transfer client
// removes what a broken body left (an earlier download of that name stays as it was).
bool download_to(const std::string& address, const std::string& directory, const std::string& name,
                 const TransferProgressCallback& progress, int row) {
  TransferClient client;
  if (!client.open("GET", address) || !client.send()) return false;
  const int status = response_status(client.header(""));
  if (status < 200 || status > 299) return false;
  return client.receive_to_file(directory, name, progress, row);
}

}  // namespace

void set_open_directory_hook(OpenDirectoryHook hook) { open_directory_hook() = std::move(hook); }

void install_progress_delegate(ListView* list, int column) {
  list->setItemDelegateForColumn(column, new ProgressDelegate(list));
}

int response_status(std::string_view block) {
  if (block.substr(0, 5) != "HTTP/") return 0;
  const std::size_t space = block.find(' ');
  if (space == std::string_view::npos || space + 4 > block.size()) return 0;
  int status = 0;
  for (std::size_t i = space + 1; i < space + 4; ++i) {
    const char c = block[i];
    if (c < '0' || c > '9') return 0;
    status = status * 10 + (c - '0');
  }
  if (space + 4 < block.size() && block[space + 4] != ' ' && block[space + 4] != '\r' &&
      block[space + 4] != '\n')
    return 0;
  return status;
}

std::optional<double> TransferSpeed::add(std::int64_t done, std::int64_t elapsed_ms) {
  if (elapsed_ms < reports_.back().second || done < reports_.back().first) return std::nullopt;
  reports_.emplace_back(done, elapsed_ms);
  // Keep the newest report at least WINDOW_MS old as the base.
  while (reports_.size() > 2 && reports_[1].second <= elapsed_ms - WINDOW_MS) reports_.pop_front();
  const auto& [base_done, base_ms] = reports_.front();
  if (elapsed_ms <= base_ms) return std::nullopt;
  return static_cast<double>(done - base_done) / 1024.0 / (static_cast<double>(elapsed_ms - base_ms) / 1000.0);
}

std::string speed_text(double kb_per_second) {
  char text[48];
  std::snprintf(text, sizeof text, "%.1f KB/s", kb_per_second);
  return text;
}

void MainWindow::on_upload_clicked() {
  SessionState& state = objects_.state;
  if (state.current_directory().empty()) {
    set_status(STATUS_MESSAGE_PART, CHOOSE_UPLOAD_DIRECTORY);
    return;
  }
  const std::string path = choose_upload_file();
  if (path.empty()) return;
  const std::string name = platform::path_find_file_name(path);

  std::error_code ec;
  const std::uintmax_t bytes = std::filesystem::file_size(platform::native_path(path), ec);
  // A size that cannot be read lets the upload try and fail in its row.
  if (!ec && static_cast<double>(bytes) / 1024.0 - UPLOAD_LIMIT_KB > 0.0000001) {
    set_status(STATUS_MESSAGE_PART, UPLOAD_TOO_LARGE);
    return;
  }
  set_status(STATUS_MESSAGE_PART, std::string(UPLOAD_STARTING_HEAD) + name + UPLOAD_STARTING_TAIL);
  const std::string upload_code = state.directory_upload_code();
  start_worker([this, name, path, upload_code] { run_transfer_task(name, path, upload_code); });
}

void MainWindow::on_download_clicked() {
  if (超级列表框->selected_cell(1).find(SIZE_UNIT) == std::string::npos) {
    set_status(STATUS_MESSAGE_PART, CHOOSE_DOWNLOAD_FILE);
    return;
  }
  const std::string name = 超级列表框->selected_cell(0);
  const std::string address = address_of_row(objects_.state.download_addresses(), 超级列表框->selected_row());

  const ListModel& tasks = 超级列表框_任务列表->list();
  for (int r = 0; r < tasks.row_count(); ++r) {
    if (tasks.cell(r, TASK_NAME_COLUMN) == name && tasks.cell(r, TASK_STATE_COLUMN) == DOWNLOADING) {
      show_message_box(this, ALREADY_DOWNLOADING);
      return;
    }
  }
  set_status(STATUS_MESSAGE_PART, DOWNLOAD_STARTING_HEAD + name + DOWNLOAD_STARTING_TAIL);
  start_worker([this, name, address] { run_transfer_task(name, address, ""); });
}

void MainWindow::run_transfer_task(const std::string& name, const std::string& source,
                                   const std::string& upload_code) {
  const bool upload = !upload_code.empty();
  int row = -1;
  // The row is appended on the GUI thread and its index comes back here; rows are only
  // ever appended, so it stays this task's row.
  Dispatcher::call_blocking([&] {
    ListModel& tasks = 超级列表框_任务列表->list();
    row = tasks.append_row({{name, "", "", upload ? UPLOADING : DOWNLOADING}, type_icon(name)});
    超级列表框_任务列表->viewport()->update();
  });
  auto set_state = [this, row](const char* text) {
    post_to_window([this, row, text] { 超级列表框_任务列表->list().set_cell(row, TASK_STATE_COLUMN, text); });
  };
  auto progress = std::make_shared<TaskProgress>(*this, row, upload ? UPLOADED : DOWNLOADED);

  if (upload) {
    set_status(STATUS_MESSAGE_PART, UPLOAD_STARTED);
    SessionState& state = objects_.state;
    const bool ok = objects_.service_client.upload_file(source, upload_code, progress->callback(progress),
                                                        row, state.edit_name());
    progress->finish(ok, size_of(platform::native_path(source)));
    if (!ok) {
      set_state(UPLOAD_FAILED);  // the status bar keeps "开始上传"
      return;
    }
    state.set_edit_name("");
    set_state(UPLOAD_DONE);
    set_status(STATUS_MESSAGE_PART, UPLOAD_DONE);
    refresh_listing();
    return;
  }

  const std::string directory = download_directory();
  const bool ok = ensure_download_directory(directory) &&
                  download_to(source, directory, name, progress->callback(progress), row);
  progress->finish(ok, ok ? size_of(platform::native_path(directory) /
                                    platform::native_path(safe_file_name(name)))
                          : 0);
  set_state(ok ? DOWNLOAD_DONE : DOWNLOAD_FAILED);
}

void MainWindow::on_task_list_activated(const QModelIndex&) {
  const std::string directory = download_directory();
  ensure_download_directory(directory);
  open_directory(directory);
}

}  // namespace corvane
