#pragma once
// The shell's prompt on a terminal: reads command lines with line editing, keeps their
// history in a file between runs and, where the terminal allows it, completes words
// with Tab. Two builds: readline (line_reader_readline.cpp, with completion) and the
// console's own line editing (line_reader_plain.cpp, for systems without readline:
// history kept in the file, no completion). cli/CMakeLists.txt picks one.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace corvane::cli {

// What Tab may put in place of the word under the cursor.
struct Completion {
  enum class Kind {
    none,          // nothing
    words,         // one of words (commands and the like)
    local_paths,   // a file or folder of this machine
    remote_names,  // one of words: names of the space, "/" at the end for a place
  };
  Kind kind = Kind::none;
  std::vector<std::string> words;  // UTF-8
};

// Called for Tab with the line up to the word completed and that word as typed so far.
using Completer = std::function<Completion(const std::string& line_before, const std::string& word)>;

class LineReader {
 public:
  // history: the file kept between runs ("" for none); made for its owner alone when
  // missing. cleared is called (on the reading thread) when Ctrl-C dropped a line.
  LineReader(std::filesystem::path history, Completer completer, std::function<void()> cleared);
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // Shows prompt (UTF-8) and reads a line; false at the end of input. A Ctrl-C at the
  // prompt (see interrupt) drops what was typed and shows the prompt anew.
  bool read(const std::string& prompt, std::string& line);

  // Adds line to the history and its file, unless it starts with a blank or carries a
  // --password.
  void remember(const std::string& line);

  // Tells the prompt of a Ctrl-C; safe to call from another thread.
  void interrupt();

  // Whether Tab completes in this build.
  static bool completes();

  struct State;

 private:
  State* state_;
};

// How many lines the history keeps.
inline constexpr std::size_t HISTORY_LINES = 1000;

}  // namespace corvane::cli
