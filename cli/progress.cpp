// Progress lines of get, put and cat on standard error.
#include "cli/progress.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace corvane::cli {

namespace {

// On a terminal the block is redrawn at this fixed pace, whatever the stats interval is; run()
// uses options_.interval only for plain lines.
constexpr auto TERMINAL_REDRAW = std::chrono::milliseconds(500);

// Any state other than queued and running counts as settled; totals count such files as finished,
// and finish() counts the settled files that are not done as failed.
bool settled(core::TaskState s) { return s != core::TaskState::queued && s != core::TaskState::running; }

// The time left is the remaining bytes divided by speed, rounded up: 3000 bytes left at 1000 B/s
// gives "3s", and 3001 gives "4s". An unknown total or no speed gives "-".
std::string eta_of(std::int64_t done, std::int64_t total, double speed) {
  if (total < 0 || speed <= 0) return format_duration(-1);
  if (done >= total) return format_duration(0);
  return format_duration(static_cast<std::int64_t>(std::ceil(static_cast<double>(total - done) / speed)));
}

// "-%" marks an unknown total.
std::string percent_text(std::int64_t done, std::int64_t total) {
  const int p = percent_of(done, total);
  return p < 0 ? "-%" : std::to_string(p) + "%";
}

}  // namespace

// !(bytes > 0) also catches negatives and NaN. For example, 1536 becomes value 1.5 with unit 0,
// giving "1.500 KiB". Values past PiB stay in PiB because the loop stops at the last unit.
std::string format_bytes(double bytes) {
  if (!(bytes > 0)) return "0 B";
  if (bytes < 1024) return std::to_string(static_cast<long long>(bytes)) + " B";
  static const char* const UNITS[] = {"KiB", "MiB", "GiB", "TiB", "PiB"};
  double value = bytes / 1024;
  std::size_t unit = 0;
  while (value >= 1024 && unit + 1 < std::size(UNITS)) {
    value /= 1024;
    ++unit;
  }
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.3f %s", value, UNITS[unit]);
  return buf;
}

std::string format_speed(double bytes_per_second) { return format_bytes(bytes_per_second) + "/s"; }

// For 3723: 3723/3600 = 1 gives "1h", 3723/60 % 60 = 2 gives "2m", and 3723 % 60 = 3 gives "3s",
// so "1h2m3s"; 3600 gives "1h0m0s".
std::string format_duration(std::int64_t seconds) {
  if (seconds < 0) return "-";
  std::string out;
  if (seconds >= 3600) out += std::to_string(seconds / 3600) + "h";
  if (seconds >= 60) out += std::to_string(seconds / 60 % 60) + "m";
  out += std::to_string(seconds % 60) + "s";
  return out;
}

// A zero total reads as 100, so an empty file shows as complete. 1 of 3 truncates to 33.
int percent_of(std::int64_t done, std::int64_t total) {
  if (total < 0) return -1;
  if (total == 0 || done >= total) return 100;
  if (done <= 0) return 0;
  return static_cast<int>(static_cast<double>(done) * 100.0 / static_cast<double>(total));
}

std::string overall_line(const ProgressTotals& t) {
  return "Transferred: " + format_bytes(static_cast<double>(t.done)) + " / " +
         (t.total < 0 ? std::string("?") : format_bytes(static_cast<double>(t.total))) + ", " +
         percent_text(t.done, t.total) + ", " + format_speed(t.speed) + ", ETA " + eta_of(t.done, t.total, t.speed) +
         ", files " + std::to_string(t.files_finished) + "/" + std::to_string(t.files);
}

std::string file_line(const std::string& name, std::int64_t done, std::int64_t total, double speed,
                      std::int64_t eta_seconds) {
  return " * " + name + ": " + percent_text(done, total) + " of " +
         (total < 0 ? std::string("?") : format_bytes(static_cast<double>(total))) + ", " + format_speed(speed) +
         ", ETA " + format_duration(eta_seconds);
}

std::string summary_line(const ProgressSummary& s) {
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.1fs", s.seconds < 0 ? 0.0 : s.seconds);
  const double speed = s.seconds > 0 ? static_cast<double>(s.bytes) / s.seconds : 0;
  return "Done: " + format_bytes(static_cast<double>(s.bytes)) + " in " + seconds + ", " + format_speed(speed) +
         "; files: " + std::to_string(s.done) + " done, " + std::to_string(s.skipped) + " skipped, " +
         std::to_string(s.failed) + " failed";
}

// started_ is set here, not in begin(), so the summary's seconds include the time before the
// redraws start.
Progress::Progress(std::ostream& out, Options options)
    : out_(out), options_(options), started_(std::chrono::steady_clock::now()) {}

// At most one ticker thread is started. With neither a terminal nor a positive interval there is
// none, and only the summary is written.
void Progress::begin() {
  if (!options_.enabled || ticker_.joinable()) return;
  if (options_.terminal || options_.interval.count() > 0) ticker_ = std::thread([this] { run(); });
}

// finish() joins the ticker before the members it reads are destroyed; it returns at once if it
// has already run.
Progress::~Progress() { finish(); }

// operator[] adds or overwrites the entry; repeating an id replaces the name and size but keeps
// the last report.
void Progress::expect(int task_id, const std::string& utf8_name, std::int64_t size) {
  std::lock_guard lock(mutex_);
  File& f = files_[task_id];
  f.name = utf8_name;
  f.expected = size;
}

void Progress::not_run(bool skipped) {
  std::lock_guard lock(mutex_);
  ++(skipped ? skipped_ : failed_);
}

// Reports for ids never passed to expect() are dropped, and only the newest report per file is
// kept.
void Progress::update(const core::TaskInfo& task) {
  std::lock_guard lock(mutex_);
  auto it = files_.find(task.id);
  if (it == files_.end()) return;
  File& f = it->second;
  f.last = task;
  f.seen = true;
}

// Caller holds mutex_. Each file uses its reported total when known, else its expected size; one
// unknown size makes the sum -1 for good, so 100 plus -1 gives -1.
ProgressTotals Progress::totals_locked() const {
  ProgressTotals t;
  t.total = 0;
  for (const auto& [id, f] : files_) {
    const std::int64_t total = f.seen && f.last.total >= 0 ? f.last.total : f.expected;
    if (total < 0 || t.total < 0)
      t.total = -1;
    else
      t.total += total;
    if (f.seen) {
      // A finished file adds its whole total, so the overall bytes reach the total even when the
      // last report lagged.
      t.done += f.last.state == core::TaskState::done ? (f.last.total >= 0 ? f.last.total : f.last.done) : f.last.done;
      if (f.last.state == core::TaskState::running) t.speed += f.last.speed;
      if (settled(f.last.state)) ++t.files_finished;
    }
  }
  // Skipped and failed files have no files_ entry, yet count in both the finished count and the
  // file count.
  t.files_finished += skipped_ + failed_;
  t.files = static_cast<int>(files_.size()) + skipped_ + failed_;
  return t;
}

void Progress::draw_locked() {
  std::vector<std::string> lines{overall_line(totals_locked())};
  for (const auto& [id, f] : files_)
    if (f.seen && f.last.state == core::TaskState::running)
      lines.push_back(file_line(f.name, f.last.done, f.last.total >= 0 ? f.last.total : f.expected, f.last.speed,
                                f.last.eta_seconds));
  std::string text;
  if (options_.terminal) {
    // Back to the first line of the block drawn before, and clear it and what follows.
    text += "\r";
    // The block is joined without a trailing newline, so the cursor sits on its last line; with 3
    // lines drawn, "\x1b[2A" climbs to the first, and "\x1b[J" erases from there down.
    if (drawn_lines_ > 1) text += "\x1b[" + std::to_string(drawn_lines_ - 1) + "A";
    text += "\x1b[J";
    for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i];
    drawn_lines_ = static_cast<int>(lines.size());
  } else {
    // Plain mode erases nothing; each tick appends a fresh block.
    for (const std::string& line : lines) text += line + "\n";
  }
  out_ << text << std::flush;
}

// Runs on the ticker and holds the lock except while waiting. The predicate returns true once
// stopping_ is set, so the thread leaves without drawing again.
void Progress::run() {
  const auto interval = options_.terminal ? TERMINAL_REDRAW : options_.interval;
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (wake_.wait_for(lock, interval, [&] { return stopping_; })) break;
    draw_locked();
  }
}

// The flag is set under the lock so later calls return. The join happens outside the lock, because
// run() needs the lock in order to wake and exit.
void Progress::finish(const std::vector<std::string>& notes) {
  {
    std::lock_guard lock(mutex_);
    if (finished_) return;
    finished_ = true;
    stopping_ = true;
    wake_.notify_all();
  }
  if (ticker_.joinable()) ticker_.join();
  // When disabled, only the notes are written, with no summary.
  if (!options_.enabled) {
    for (const std::string& note : notes) out_ << note << "\n";
    out_ << std::flush;
    return;
  }
  std::lock_guard lock(mutex_);
  ProgressSummary s;
  s.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
  s.skipped = skipped_;
  s.failed = failed_;
  // Files never reported count neither as done nor as failed.
  for (const auto& [id, f] : files_) {
    if (!f.seen) continue;
    if (f.last.state == core::TaskState::done) {
      ++s.done;
      s.bytes += std::max<std::int64_t>(0, f.last.total >= 0 ? f.last.total : f.last.done);
    } else if (settled(f.last.state)) {
      ++s.failed;
    }
  }
  std::string text;
  // The last drawn block is erased so that the notes and the summary take its place.
  if (options_.terminal && drawn_lines_ > 0) {
    text += "\r";
    if (drawn_lines_ > 1) text += "\x1b[" + std::to_string(drawn_lines_ - 1) + "A";
    text += "\x1b[J";
  }
  for (const std::string& note : notes) text += note + "\n";
  out_ << text << summary_line(s) << "\n" << std::flush;
}

}  // namespace corvane::cli
