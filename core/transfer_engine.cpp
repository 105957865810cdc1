// The transfer engine: workers that take queued tasks a few at a time, the states a task
// passes through, automatic retries, and one thread that tells the listener.
#include "core/transfer_engine.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "http/transfer_client.h"
#include "platform/paths.h"

namespace corvane::core {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------
// SpeedMeter

namespace {

// Samples closer together than this are folded into the next: the rate between two
// pieces a few microseconds apart says nothing.
constexpr auto SPEED_SAMPLE_INTERVAL = std::chrono::milliseconds(200);
// How quickly the average follows a change: after this many seconds at a new rate it has
// come about two thirds of the way.
constexpr double SPEED_TIME_CONSTANT_SECONDS = 3.0;

}  // namespace

void SpeedMeter::reset() { *this = SpeedMeter{}; }

void SpeedMeter::add(Clock::time_point t, std::int64_t done) {
  // The first sample, or a transfer that started again from fewer bytes, is a new base.
  if (!have_base_ || done < base_done_ || t < base_time_) {
    have_base_ = true;
    base_time_ = t;
    base_done_ = done;
    return;
  }
  if (t - base_time_ < SPEED_SAMPLE_INTERVAL) return;
  const double seconds = std::chrono::duration<double>(t - base_time_).count();
  const double rate = static_cast<double>(done - base_done_) / seconds;
  if (!have_rate_) {
    rate_ = rate;
  } else {
    // Weighted by the time the sample covers, so the average does not depend on how
    // often samples come.
    const double weight = 1.0 - std::exp(-seconds / SPEED_TIME_CONSTANT_SECONDS);
    rate_ += weight * (rate - rate_);
  }
  have_rate_ = true;
  base_time_ = t;
  base_done_ = done;
}

std::int64_t SpeedMeter::eta_seconds(std::int64_t done, std::int64_t total) const {
  if (total < 0) return -1;
  if (done >= total) return 0;
  if (!have_rate_ || rate_ <= 0) return -1;
  return static_cast<std::int64_t>(std::ceil(static_cast<double>(total - done) / rate_));
}

// ---------------------------------------------------------------------------------------
// Tasks

struct TransferEngine::Task {
  TaskInfo info;
  DownloadJob download;
  UploadJob upload;
  std::shared_ptr<TransferControl> control;  // of the run under way
  int run = 0;                               // serial of the latest run
  bool cancel_requested = false;             // during a run
  bool pause_requested = false;
  int retries_left = 0;
  int retries_used = 0;  // since the last start by hand: the exponent of the wait
  Clock::time_point not_before{};
  SpeedMeter meter;
  Clock::time_point run_started{};  // when the latest run began
  std::int64_t run_base = -1;       // bytes done at its first report (a resumed download's offset)
  Clock::time_point last_note{};
  bool progress_pending = false;  // progress held back by the interval between notes
  int undelivered = 0;            // notes of this task the listener has not seen yet
};

namespace {

bool is_settled(TaskState state) { return state != TaskState::queued && state != TaskState::running; }

const char* running_text(TaskKind kind) { return kind == TaskKind::upload ? TEXT_UPLOADING : TEXT_DOWNLOADING; }

}  // namespace

TransferEngine::TransferEngine(ServiceClient& client, EngineOptions options)
    : client_(client), options_(options) {
  options_.max_running = std::max(1, options_.max_running);
  options_.automatic_retries = std::max(0, options_.automatic_retries);
  notifier_ = std::thread([this] { deliver(); });
}

TransferEngine::~TransferEngine() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
    // Running transfers stop as paused (downloads keep their part files); what waits in
    // the queue is dropped, shown as paused.
    for (auto& [id, task] : tasks_) {
      if (task->info.state == TaskState::running && task->control && !task->cancel_requested) {
        task->pause_requested = true;
        task->control->request_stop(StopRequest::pause);
      } else if (task->info.state == TaskState::queued) {
        task->info.state = TaskState::paused;
        task->info.text = TEXT_PAUSED;
        note_locked(*task);
      }
    }
    queue_.clear();
    work_changed_.notify_all();
  }
  for (std::thread& t : threads_) t.join();
  {
    std::lock_guard lock(mutex_);
    notifier_closing_ = true;
    notes_changed_.notify_all();
  }
  notifier_.join();
}

void TransferEngine::set_listener(Listener listener) {
  std::lock_guard lock(mutex_);
  listener_ = listener ? std::make_shared<const Listener>(std::move(listener)) : nullptr;
}

void TransferEngine::set_max_running(int n) {
  std::lock_guard lock(mutex_);
  options_.max_running = std::max(1, n);
  ensure_workers_locked();
  work_changed_.notify_all();
}

int TransferEngine::add_download(const DownloadJob& job) {
  auto task = std::make_shared<Task>();
  task->download = job;
  if (task->download.stall_timeout_ms == 0)
    task->download.stall_timeout_ms = static_cast<int>(options_.stall_timeout.count());
  if (task->download.proxy.empty()) task->download.proxy = options_.proxy;
  task->info.kind = TaskKind::download;
  task->info.name = job.name;
  task->info.source = job.address;
  // A stream has no file of its own ("-"); no part file is ever looked for beside it.
  task->info.path = job.stream ? "-" : download_target(job);
  std::lock_guard lock(mutex_);
  return add_locked(std::move(task));
}

int TransferEngine::add_upload(const UploadJob& job) {
  auto task = std::make_shared<Task>();
  task->upload = job;
  if (task->upload.upload_server.empty()) task->upload.upload_server = client_.upload_server.get();
  task->info.kind = TaskKind::upload;
  task->info.name = platform::path_find_file_name(job.path);
  task->info.source = job.path;
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(platform::native_path(job.path), ec);
  if (!ec) task->info.total = static_cast<std::int64_t>(size);
  std::lock_guard lock(mutex_);
  return add_locked(std::move(task));
}

int TransferEngine::add_locked(std::shared_ptr<Task> task) {
  const int id = next_id_++;
  task->info.id = id;
  task->info.state = TaskState::queued;
  task->info.text = TEXT_WAITING;
  task->retries_left = options_.automatic_retries;
  tasks_[id] = task;
  queue_.push_back(id);
  note_locked(*task);
  ensure_workers_locked();
  work_changed_.notify_all();
  return id;
}

std::vector<int> TransferEngine::add_directory_download(const Listing& listing,
                                                        const std::string& directory_name,
                                                        const std::string& root) {
  std::vector<int> ids;
  for (const DownloadJob& job : directory_download_jobs(listing, directory_name, root)) ids.push_back(add_download(job));
  return ids;
}

std::vector<int> TransferEngine::add_subdirectory_download(const Entry& subdirectory,
                                                           const std::string& root) {
  std::vector<int> ids;
  for (const DownloadJob& job : subdirectory_download_jobs(subdirectory, root)) ids.push_back(add_download(job));
  return ids;
}

std::vector<int> TransferEngine::add_folder_upload(const std::string& folder, const std::string& directory,
                                                   const std::string& upload_code, bool flatten,
                                                   std::string* error) {
  std::string why;
  std::vector<int> ids;
  for (const UploadJob& job : folder_upload_jobs(folder, directory, upload_code, flatten, why))
    ids.push_back(add_upload(job));
  if (error) *error = why;
  return ids;
}

// ---------------------------------------------------------------------------------------
// Control

bool TransferEngine::cancel(int id) {
  std::lock_guard lock(mutex_);
  auto it = tasks_.find(id);
  if (it == tasks_.end()) return false;
  Task& task = *it->second;
  switch (task.info.state) {
    case TaskState::running:
      if (!task.cancel_requested) {
        task.cancel_requested = true;
        task.pause_requested = false;
        if (task.control) task.control->request_stop(StopRequest::cancel);
      }
      return true;
    case TaskState::queued:
    case TaskState::paused:
      task.info.speed = 0;
      task.info.eta_seconds = -1;
      forget_part_file_locked(task);
      settle_waiting_locked(task, TaskState::cancelled, TEXT_CANCELLED);
      return true;
    default:
      return false;
  }
}

bool TransferEngine::pause(int id) {
  std::lock_guard lock(mutex_);
  auto it = tasks_.find(id);
  if (it == tasks_.end()) return false;
  Task& task = *it->second;
  switch (task.info.state) {
    case TaskState::running:
      if (task.cancel_requested) return false;
      task.pause_requested = true;
      if (task.control) task.control->request_stop(StopRequest::pause);
      return true;
    case TaskState::queued:
      if (task.info.kind == TaskKind::upload) task.info.done = 0;
      settle_waiting_locked(task, TaskState::paused, TEXT_PAUSED);
      return true;
    default:
      return false;
  }
}

void TransferEngine::settle_waiting_locked(Task& task, TaskState state, const char* text) {
  std::erase(queue_, task.info.id);
  task.info.state = state;
  task.info.text = text;
  note_locked(task);
  changed_.notify_all();
  work_changed_.notify_all();
}

void TransferEngine::requeue_by_hand_locked(Task& task) {
  task.info.state = TaskState::queued;
  task.info.text = TEXT_WAITING;
  // Started again by hand: the automatic retries count afresh, without a wait.
  task.retries_left = options_.automatic_retries;
  task.retries_used = 0;
  task.not_before = {};
  queue_.push_back(task.info.id);
  note_locked(task);
  changed_.notify_all();
  work_changed_.notify_all();
}

bool TransferEngine::resume(int id) {
  std::lock_guard lock(mutex_);
  auto it = tasks_.find(id);
  if (it == tasks_.end() || it->second->info.state != TaskState::paused) return false;
  requeue_by_hand_locked(*it->second);
  return true;
}

bool TransferEngine::retry(int id) {
  std::lock_guard lock(mutex_);
  auto it = tasks_.find(id);
  if (it == tasks_.end()) return false;
  Task& task = *it->second;
  if (task.info.state != TaskState::failed && task.info.state != TaskState::cancelled) return false;
  task.info.reason.clear();
  task.info.failure = FailureKind::none;
  task.info.done = 0;
  task.info.speed = 0;
  task.info.eta_seconds = -1;
  requeue_by_hand_locked(task);
  return true;
}

// A download that ends cancelled leaves no part file, unless another task is writing
// that very file now.
void TransferEngine::forget_part_file_locked(const Task& task) {
  if (task.info.kind != TaskKind::download || task.download.stream || target_running_locked(task)) return;
  PartFile part;
  part.path = task.info.path + PART_SUFFIX;
  remove_part_file(part);
}

// ---------------------------------------------------------------------------------------
// Queries

std::optional<TaskInfo> TransferEngine::task(int id) const {
  std::lock_guard lock(mutex_);
  auto it = tasks_.find(id);
  if (it == tasks_.end()) return std::nullopt;
  return it->second->info;
}

std::vector<TaskInfo> TransferEngine::tasks() const {
  std::lock_guard lock(mutex_);
  std::vector<TaskInfo> out;
  out.reserve(tasks_.size());
  for (const auto& [id, task] : tasks_) out.push_back(task->info);
  return out;
}

int TransferEngine::active() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(std::count_if(tasks_.begin(), tasks_.end(),
                                        [](const auto& t) { return !is_settled(t.second->info.state); }));
}

bool TransferEngine::settled_locked(const Task& task, bool on_notifier) const {
  return is_settled(task.info.state) && (on_notifier || task.undelivered == 0);
}

TaskInfo TransferEngine::wait(int id) {
  std::unique_lock lock(mutex_);
  const bool on_notifier = std::this_thread::get_id() == notifier_.get_id();
  auto it = tasks_.find(id);
  if (it == tasks_.end()) return {};
  std::shared_ptr<Task> task = it->second;
  changed_.wait(lock, [&] { return settled_locked(*task, on_notifier); });
  return task->info;
}

void TransferEngine::wait_all() {
  std::unique_lock lock(mutex_);
  const bool on_notifier = std::this_thread::get_id() == notifier_.get_id();
  changed_.wait(lock, [&] {
    return std::all_of(tasks_.begin(), tasks_.end(),
                       [](const auto& t) { return is_settled(t.second->info.state); }) &&
           (on_notifier || undelivered_ == 0);
  });
}

// ---------------------------------------------------------------------------------------
// Workers

void TransferEngine::ensure_workers_locked() {
  if (closing_) return;
  while (static_cast<int>(threads_.size()) < options_.max_running) threads_.emplace_back([this] { work(); });
}

bool TransferEngine::target_running_locked(const Task& task) const {
  if (task.info.kind != TaskKind::download) return false;
  return std::any_of(tasks_.begin(), tasks_.end(), [&](const auto& t) {
    const Task& other = *t.second;
    return &other != &task && other.info.state == TaskState::running && other.info.kind == TaskKind::download &&
           other.info.path == task.info.path;
  });
}

// The first queued task whose wait is over and whose file no other task is writing;
// wake is set to the end of the nearest wait still running.
std::shared_ptr<TransferEngine::Task> TransferEngine::take_next_locked(Clock::time_point now,
                                                                       std::optional<Clock::time_point>& wake) {
  for (auto it = queue_.begin(); it != queue_.end(); ++it) {
    std::shared_ptr<Task> task = tasks_.at(*it);
    if (task->not_before > now) {
      if (!wake || task->not_before < *wake) wake = task->not_before;
      continue;
    }
    if (target_running_locked(*task)) continue;
    queue_.erase(it);
    return task;
  }
  return nullptr;
}

void TransferEngine::work() {
  std::unique_lock lock(mutex_);
  while (!closing_) {
    std::optional<Clock::time_point> wake;
    std::shared_ptr<Task> task;
    if (running_ < options_.max_running) task = take_next_locked(Clock::now(), wake);
    if (!task) {
      if (wake)
        work_changed_.wait_until(lock, *wake);
      else
        work_changed_.wait(lock);
      continue;
    }
    ++running_;
    Task& t = *task;
    t.info.state = TaskState::running;
    t.info.text = running_text(t.info.kind);
    t.info.reason.clear();
    t.info.failure = FailureKind::none;
    t.info.speed = 0;
    t.info.eta_seconds = -1;
    if (t.info.kind == TaskKind::upload) t.info.done = 0;  // the service has no resumable upload
    ++t.info.attempts;
    t.cancel_requested = t.pause_requested = false;
    t.control = std::make_shared<TransferControl>();
    t.meter.reset();
    t.run_started = Clock::now();
    // An upload always starts from its first byte; a download's first report is where it
    // starts (a resumed one's offset).
    t.run_base = t.info.kind == TaskKind::upload ? 0 : -1;
    const int run_serial = ++t.run;
    std::shared_ptr<TransferControl> control = t.control;
    note_locked(t);
    changed_.notify_all();
    lock.unlock();
    const TransferResult result = run(task, *control, run_serial);
    lock.lock();
    --running_;
    finish_locked(t, result);
    changed_.notify_all();
    work_changed_.notify_all();
  }
}

TransferResult TransferEngine::run(const std::shared_ptr<Task>& task, TransferControl& control, int run_serial) {
  const ProgressFn report = [this, task, run_serial](std::int64_t done, std::int64_t total) {
    progress(task, run_serial, done, total);
  };
  // The jobs are only written while the task is not running.
  if (task->info.kind == TaskKind::download) return download_file(task->download, control, report);
  return upload_file(client_, task->upload, control, report);
}

void TransferEngine::progress(const std::shared_ptr<Task>& task, int run_serial, std::int64_t done,
                              std::int64_t total) {
  std::lock_guard lock(mutex_);
  Task& t = *task;
  if (t.run != run_serial || t.info.state != TaskState::running) return;
  const Clock::time_point now = Clock::now();
  t.info.done = done;
  if (t.run_base < 0) t.run_base = done;
  if (total >= 0) t.info.total = total;
  t.meter.add(now, done);
  t.info.speed = t.meter.bytes_per_second();
  t.info.eta_seconds = t.meter.eta_seconds(done, t.info.total);
  if (now - t.last_note >= PROGRESS_NOTE_INTERVAL) {
    note_locked(t);
  } else if (!t.progress_pending) {
    // The listener's thread sends it when the interval is over, so the last figures of
    // a transfer that then stalls are seen too.
    t.progress_pending = true;
    pending_progress_.push_back(task);
    notes_changed_.notify_one();
  }
}

void TransferEngine::finish_locked(Task& task, const TransferResult& result) {
  TaskInfo& info = task.info;
  task.control.reset();
  info.speed = 0;
  info.eta_seconds = -1;
  info.resumed = result.resumed;
  if (info.kind == TaskKind::download && !result.path.empty()) info.path = result.path;
  const bool cancel = task.cancel_requested, pause = task.pause_requested;
  task.cancel_requested = task.pause_requested = false;

  if (result.outcome == TransferOutcome::done) {
    info.state = TaskState::done;
    info.text = result.text;
    info.reason.clear();
    info.failure = FailureKind::none;
    info.done = result.bytes;
    info.total = result.bytes;
    info.eta_seconds = 0;
    // A finished task shows the average speed of its last run.
    const double seconds =
        std::max(0.001, std::chrono::duration<double>(Clock::now() - task.run_started).count());
    const std::int64_t moved = result.bytes - std::max<std::int64_t>(0, task.run_base);
    info.speed = moved > 0 ? static_cast<double>(moved) / seconds : 0;
  } else if (cancel || result.outcome == TransferOutcome::cancelled) {
    // The run may have ended some other way just as the cancel came.
    info.state = TaskState::cancelled;
    info.text = TEXT_CANCELLED;
    info.reason.clear();
    info.failure = FailureKind::none;
    if (result.outcome != TransferOutcome::cancelled) forget_part_file_locked(task);
  } else if (pause || result.outcome == TransferOutcome::paused) {
    info.state = TaskState::paused;
    info.text = TEXT_PAUSED;
    info.reason.clear();
    info.failure = FailureKind::none;
    if (info.kind == TaskKind::upload) info.done = 0;
  } else if (result.retryable && task.retries_left > 0 && !closing_) {
    // Back into the queue after a wait that doubles with every retry; other tasks may
    // run meanwhile, and cancel, pause and the engine's end all cut the wait short.
    --task.retries_left;
    const int exponent = std::min(task.retries_used++, 20);
    task.not_before = Clock::now() + options_.retry_wait * (1LL << exponent);
    info.state = TaskState::queued;
    info.text = TEXT_WAITING;
    info.reason = result.reason;
    info.failure = result.failure;
    queue_.push_back(info.id);
  } else {
    info.state = TaskState::failed;
    info.text = result.text;
    info.reason = result.reason;
    info.failure = result.failure;
  }
  note_locked(task);
}

// ---------------------------------------------------------------------------------------
// The listener's thread

void TransferEngine::note_locked(Task& task) {
  task.last_note = Clock::now();
  task.progress_pending = false;  // this note carries the latest figures
  if (!listener_) return;
  notes_.push_back(task.info);
  ++task.undelivered;
  ++undelivered_;
  notes_changed_.notify_one();
}

// Notes held back by the progress interval whose time has come; returns when the next
// one is due.
std::optional<TransferEngine::Clock::time_point> TransferEngine::note_due_progress_locked() {
  const Clock::time_point now = Clock::now();
  std::optional<Clock::time_point> next;
  for (auto it = pending_progress_.begin(); it != pending_progress_.end();) {
    Task& t = **it;
    if (!t.progress_pending || t.info.state != TaskState::running) {
      t.progress_pending = false;
      it = pending_progress_.erase(it);
      continue;
    }
    const Clock::time_point due = t.last_note + PROGRESS_NOTE_INTERVAL;
    if (due <= now) {
      note_locked(t);
      it = pending_progress_.erase(it);
    } else {
      if (!next || due < *next) next = due;
      ++it;
    }
  }
  return next;
}

void TransferEngine::deliver() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (notes_.empty()) {
      const std::optional<Clock::time_point> next = note_due_progress_locked();
      if (notes_.empty()) {
        // Closing comes after the workers ended, so no progress is held back then.
        if (notifier_closing_) return;
        if (next)
          notes_changed_.wait_until(lock, *next);
        else
          notes_changed_.wait(lock);
        continue;
      }
    }
    const TaskInfo info = std::move(notes_.front());
    notes_.pop_front();
    const std::shared_ptr<const Listener> listener = listener_;
    lock.unlock();
    if (listener && *listener) {
      try {
        (*listener)(info);
      } catch (...) {
        // A throwing listener misses this change; the engine goes on.
      }
    }
    lock.lock();
    --undelivered_;
    auto it = tasks_.find(info.id);
    if (it != tasks_.end()) --it->second->undelivered;
    changed_.notify_all();
  }
}

}  // namespace corvane::core
