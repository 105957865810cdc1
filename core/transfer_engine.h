#pragma once
// The transfer engine: a queue of uploads and downloads that runs a few at once, each
// task with a state, its bytes, a smoothed speed and an ETA, and a reason when it
// failed. Tasks can be cancelled, paused, resumed and retried from any thread;
// transport failures are retried by themselves a bounded number of times, with
// growing waits in between.
//
// Tasks run on the engine's own threads. The listener is called on one more thread of
// the engine, one call per change of a task, in the order of the changes (progress at
// most every PROGRESS_NOTE_INTERVAL per task); it is never called with the engine's lock
// held, so it may call back into the engine (cancel a task, add one). Front ends copy
// what they need and hand it to their own thread (the desktop client through its
// dispatcher).
//
// Two downloads of one file (the same target path) never run at once: the later one
// waits in the queue. Uploads each run on a copy of the service client carrying the
// upload server their directory's listing named, so uploads into different directories
// may run together.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/browsing.h"
#include "core/transfers.h"
#include "service/service_client.h"

namespace corvane::core {

enum class TaskKind { upload, download };
enum class TaskState { queued, running, paused, done, failed, cancelled };

// A smoothed transfer speed from (time, bytes) samples: an exponential average over
// the rates between samples, so a burst or a pause moves it gradually. Times are given
// by the caller, so the arithmetic can be checked without a clock.
class SpeedMeter {
 public:
  using Clock = std::chrono::steady_clock;
  void reset();
  // A sample: bytes done at time t. Samples closer than a small interval to the last
  // one are folded into the next.
  void add(Clock::time_point t, std::int64_t done);
  // Bytes per second; 0 until two samples far enough apart came.
  double bytes_per_second() const { return rate_; }
  // Seconds left for the remaining bytes at the current speed; -1 when unknown.
  std::int64_t eta_seconds(std::int64_t done, std::int64_t total) const;

 private:
  bool have_base_ = false;
  Clock::time_point base_time_{};
  std::int64_t base_done_ = 0;
  double rate_ = 0;
  bool have_rate_ = false;
};

struct TaskInfo {
  int id = 0;
  TaskKind kind = TaskKind::download;
  TaskState state = TaskState::queued;
  std::string name;        // GBK file name
  std::string source;      // download: the address; upload: the local path (GBK)
  std::string path;        // download: the local file written (GBK), once known
  std::int64_t done = 0;
  std::int64_t total = -1;  // -1 while unknown
  double speed = 0;         // bytes per second, smoothed; once done, the last run's average
  std::int64_t eta_seconds = -1;
  std::string text;    // GBK state text: TEXT_DOWNLOADING, TEXT_UPLOAD_DONE, ...
  std::string reason;  // ASCII reason of a failure, "" otherwise
  FailureKind failure = FailureKind::none;  // where that failure's cause lies
  int attempts = 0;    // runs started so far (automatic retries included)
  bool resumed = false;  // a download that continued from a part file
};

struct EngineOptions {
  int max_running = 2;       // transfers at once (1 or more)
  int automatic_retries = 3;  // further tries of a transport failure
  std::chrono::milliseconds retry_wait{1000};  // first wait; doubles with every retry
  // Downloads: connect time-out and stall limit; 0 keeps the transport's own.
  std::chrono::milliseconds stall_timeout{0};
  // Downloads whose job names no proxy go through this one ("host:port"; "" direct).
  std::string proxy;
};

// Progress of a task reaches the listener at most this often (its state changes always).
inline constexpr std::chrono::milliseconds PROGRESS_NOTE_INTERVAL{100};

class TransferEngine {
 public:
  using Listener = std::function<void(const TaskInfo&)>;

  // Uploads go through client (it must outlive the engine).
  explicit TransferEngine(ServiceClient& client, EngineOptions options = {});
  // Pauses what runs (downloads keep their part files), leaves what waits in the queue
  // paused too, tells the listener and waits for the engine's threads. Not from the
  // listener.
  ~TransferEngine();
  TransferEngine(const TransferEngine&) = delete;
  TransferEngine& operator=(const TransferEngine&) = delete;

  // Called on the engine's listener thread for every change; set it before adding
  // tasks. It must not wait for the thread that destroys the engine (the destructor
  // waits for the listener's last call): the desktop client posts, never calls
  // blocking.
  void set_listener(Listener listener);
  void set_max_running(int n);

  // Queues one transfer; returns its task id. An upload without an upload server takes
  // the client's now.
  int add_download(const DownloadJob& job);
  int add_upload(const UploadJob& job);

  // A remote directory's files (and its sub-directories' files, each into a local
  // folder of its name) into the local folder root/NAME; a sub-directory's files into
  // root/NAME. Returns the task ids.
  std::vector<int> add_directory_download(const Listing& listing, const std::string& directory_name,
                                          const std::string& root);
  std::vector<int> add_subdirectory_download(const Entry& subdirectory, const std::string& root);

  // A local folder into a directory: its files go into a new sub-directory named after
  // the folder. The service has no deeper levels: a folder holding folders is refused
  // (error says which: ASCII apart from the folder's name, GBK) unless flatten is set,
  // which puts every file below it into that one sub-directory. Returns the task ids
  // (empty with error set on refusal, or for a folder without files).
  std::vector<int> add_folder_upload(const std::string& folder, const std::string& directory,
                                     const std::string& upload_code, bool flatten,
                                     std::string* error = nullptr);

  // Any thread, the listener's included. False for an unknown task or one whose state
  // does not allow it. A running task changes state when its transfer has stopped
  // (within the transport's poll interval).
  bool cancel(int id);  // queued, running or paused -> cancelled; a download leaves no file
  bool pause(int id);   // queued or running -> paused; an upload starts again from zero
  bool resume(int id);  // paused -> queued
  bool retry(int id);   // failed or cancelled -> queued, with a fresh count of retries

  std::optional<TaskInfo> task(int id) const;
  std::vector<TaskInfo> tasks() const;
  // Tasks queued or running.
  int active() const;
  // Blocks until the task is no longer queued or running (a task waiting for a retry
  // counts as queued) and the listener has seen its changes; returns its info (id 0 for
  // an unknown task). From the listener it does not wait for the listener.
  TaskInfo wait(int id);
  // Blocks until no task is queued or running and the listener has seen every change.
  void wait_all();

 private:
  struct Task;
  using Clock = std::chrono::steady_clock;

  int add_locked(std::shared_ptr<Task> task);
  void ensure_workers_locked();
  std::shared_ptr<Task> take_next_locked(Clock::time_point now, std::optional<Clock::time_point>& wake);
  bool target_running_locked(const Task& task) const;
  void work();
  TransferResult run(const std::shared_ptr<Task>& task, TransferControl& control, int run);
  void progress(const std::shared_ptr<Task>& task, int run, std::int64_t done, std::int64_t total);
  void finish_locked(Task& task, const TransferResult& result);
  // A task that is not running leaves the queue (if it waits there) for state.
  void settle_waiting_locked(Task& task, TaskState state, const char* text);
  void requeue_by_hand_locked(Task& task);
  void forget_part_file_locked(const Task& task);
  void note_locked(Task& task);
  std::optional<Clock::time_point> note_due_progress_locked();
  void deliver();
  bool settled_locked(const Task& task, bool on_notifier) const;

  ServiceClient& client_;
  EngineOptions options_;
  std::shared_ptr<const Listener> listener_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;        // task states and deliveries
  std::condition_variable work_changed_;   // the queue, for the workers
  std::condition_variable notes_changed_;  // the notes, for the notifier
  std::map<int, std::shared_ptr<Task>> tasks_;
  std::deque<int> queue_;
  std::deque<TaskInfo> notes_;
  std::vector<std::shared_ptr<Task>> pending_progress_;
  int undelivered_ = 0;
  int next_id_ = 1;
  int running_ = 0;
  bool closing_ = false;
  bool notifier_closing_ = false;
  std::vector<std::thread> threads_;
  std::thread notifier_;
};

}  // namespace corvane::core
