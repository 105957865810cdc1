#pragma once
// Transfer tasks: what the task list needs besides the MainWindow routines that run the
// tasks. Speed and status parsing are Qt-free; the hooks let tests see what the task
// list would open without starting a program.
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace corvane {

class ListView;

// Opens a directory (GBK path) in the desktop's file manager. Tests replace it so that
// no program starts; an empty hook brings back the desktop's.
using OpenDirectoryHook = std::function<void(const std::string& gbk_directory)>;
void set_open_directory_hook(OpenDirectoryHook hook);

// Draws column `column` of the list as a progress bar that keeps the cell's text.
void install_progress_delegate(ListView* list, int column);

// The status code in the first line of a raw header block ("HTTP/1.1 404 Not Found"
// gives 404); 0 when the block does not start with a status line.
int response_status(std::string_view header_block);

// The current speed of a transfer from its progress reports (bytes done, milliseconds
// elapsed), measured over the reports of about the last WINDOW_MS so that it follows
// changes without jumping with every 10 ms report.
class TransferSpeed {
 public:
  static constexpr std::int64_t WINDOW_MS = 1000;

  // Takes one report and returns the speed in KB/s since the oldest report kept; none
  // when no time passed since then, or for a report older than the last one.
  std::optional<double> add(std::int64_t done, std::int64_t elapsed_ms);

 private:
  std::deque<std::pair<std::int64_t, std::int64_t>> reports_{{0, 0}};  // done, elapsed
};

// A speed for the task list's speed column: one decimal, "512.0 KB/s".
std::string speed_text(double kb_per_second);

}  // namespace corvane
