#pragma once
// Progress of get, put and cat on standard error, the way rclone -P shows it: bytes
// done of the total, the smoothed speed and the time left, overall and per file. On a
// terminal the block is redrawn in place; otherwise plain lines are written every
// stats interval (none when it is zero). A summary line ends every run. Nothing goes to
// standard output.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "core/transfer_engine.h"

namespace corvane::cli {

// "0 B", "512 B", "1.000 KiB", "4.500 MiB", "1.250 GiB": binary units, three decimals.
std::string format_bytes(double bytes);
// format_bytes + "/s".
std::string format_speed(double bytes_per_second);
// "-" when unknown (negative), else "0s", "45s", "2m5s", "1h2m3s".
std::string format_duration(std::int64_t seconds);
// Percent of done in total, rounded down; -1 for an unknown total.
int percent_of(std::int64_t done, std::int64_t total);

// Overall figures at one moment.
struct ProgressTotals {
  std::int64_t done = 0;
  std::int64_t total = -1;  // -1 while some size is unknown
  double speed = 0;         // bytes per second, smoothed
  int files_finished = 0;   // done, skipped or failed
  int files = 0;
};
// "Transferred: 1.000 MiB / 4.000 MiB, 25%, 512.000 KiB/s, ETA 6s, files 1/3"
std::string overall_line(const ProgressTotals& totals);
// " * name: 25% of 4.000 MiB, 512.000 KiB/s, ETA 6s" (name UTF-8, as shown)
std::string file_line(const std::string& name, std::int64_t done, std::int64_t total, double speed,
                      std::int64_t eta_seconds);

// The end of a run.
struct ProgressSummary {
  std::int64_t bytes = 0;  // of the files done
  double seconds = 0;
  int done = 0, skipped = 0, failed = 0;
};
// "Done: 4.000 MiB in 3.2s, 1.250 MiB/s; files: 2 done, 1 skipped, 0 failed"
std::string summary_line(const ProgressSummary& summary);

// Follows the engine's tasks and writes the lines. update() takes the listener's
// reports (any thread); finish() stops the redraws and writes the summary line.
class Progress {
 public:
  struct Options {
    bool terminal = false;                 // redraw in place (standard error is a terminal)
    std::chrono::milliseconds interval{0};  // plain lines: 0 writes none
    bool enabled = true;                   // false: no lines and no summary at all
  };
  Progress(std::ostream& out, Options options);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // A file the run will transfer, with the size the listing states (-1 unknown), so the
  // overall total is known before its transfer begins.
  void expect(int task_id, const std::string& utf8_name, std::int64_t size);
  // A file the run passed over (skipped: exists already), or that failed before any
  // transfer began (not found, ...).
  void not_run(bool skipped);
  // Every file is known (expect() and not_run() were called for all of them): the
  // redrawing or the periodic lines begin, so that none of them counts part of the run.
  void begin();
  void update(const core::TaskInfo& task);
  // Ends the redraws; writes notes (one line each, UTF-8), then the summary line.
  void finish(const std::vector<std::string>& notes = {});

 private:
  struct File {
    std::string name;
    std::int64_t expected = -1;
    core::TaskInfo last;
    bool seen = false;
  };
  ProgressTotals totals_locked() const;
  void draw_locked();
  void run();

  std::ostream& out_;
  Options options_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::map<int, File> files_;
  int skipped_ = 0, failed_ = 0;
  int drawn_lines_ = 0;
  bool stopping_ = false;
  bool finished_ = false;
  std::chrono::steady_clock::time_point started_;
  std::thread ticker_;
};

}  // namespace corvane::cli
