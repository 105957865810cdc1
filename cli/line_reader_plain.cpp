// The shell's prompt where there is no readline (Windows): the console edits the line
// itself (arrows, F7 for the lines of this run, its own history), there is no Tab
// completion, and the lines are still kept in the history file, for the record and for
// the next build that reads it.
#include <fstream>
#include <iostream>

#include "cli/cli.h"
#include "cli/line_reader.h"
#include "platform/console.h"
#include "platform/private_files.h"

namespace corvane::cli {

struct LineReader::State {
  std::function<void()> cleared;
  std::filesystem::path history_file;
  bool history_warned = false;
};

LineReader::LineReader(std::filesystem::path history, Completer, std::function<void()> cleared)
    : state_(new State) {
  state_->cleared = std::move(cleared);
  if (history.empty()) return;
  std::string error;
  // Made for its owner alone: the lines name the files and places of the space.
  if (!platform::make_private_folder(history.parent_path(), error) || !platform::make_private_file(history)) {
    warn("corvane-cli: the shell history cannot be kept in " + history.string());
    return;
  }
  state_->history_file = std::move(history);
}

LineReader::~LineReader() {
  // The file keeps its last HISTORY_LINES lines.
  if (!state_->history_file.empty()) {
    std::string bytes;
    if (platform::read_own_regular_file(state_->history_file, 64u << 20, bytes)) {
      std::size_t lines = 0, cut = bytes.size();
      while (cut > 0) {
        const std::size_t newline = bytes.rfind('\n', cut - 1);
        if (newline == std::string::npos) break;
        if (newline + 1 < bytes.size() && ++lines == HISTORY_LINES) {
          std::string error;
          platform::replace_private_file(state_->history_file, bytes.substr(newline + 1), error);
          break;
        }
        cut = newline;
      }
    }
  }
  delete state_;
}

bool LineReader::read(const std::string& prompt, std::string& line) {
  for (;;) {
    std::cout << prompt << std::flush;
    switch (platform::read_console_line(line)) {
      case platform::ConsoleLine::line:
        return true;
      case platform::ConsoleLine::end:
        std::cout << "\n" << std::flush;
        return false;
      case platform::ConsoleLine::interrupted:
        // The line typed so far is gone; a fresh prompt.
        std::cout << "^C\n" << std::flush;
        if (state_->cleared) state_->cleared();
        break;
    }
  }
}

void LineReader::remember(const std::string& line) {
  if (line.empty() || line[0] == ' ' || line[0] == '\t') return;
  if (line.find("--password") != std::string::npos) return;
  State& state = *state_;
  if (state.history_file.empty()) return;
  std::ofstream out(state.history_file, std::ios::binary | std::ios::app);
  out << line << "\n";
  out.flush();
  if (!out && !state.history_warned) {
    state.history_warned = true;
    warn("corvane-cli: the shell history cannot be written to " + state.history_file.string());
  }
}

// The console's read itself comes back when Ctrl-C is typed.
void LineReader::interrupt() {}

bool LineReader::completes() { return false; }

}  // namespace corvane::cli
