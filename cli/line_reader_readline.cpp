// The shell's prompt with GNU readline: line editing, history and Tab completion. The
// prompt waits for the terminal and for Ctrl-C at once (readline's callback interface
// and poll), so that Ctrl-C clears the line the way shells do without readline's own
// signal handling.
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <readline/history.h>
#include <readline/readline.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "cli/cli.h"
#include "cli/line_reader.h"
#include "platform/private_files.h"

namespace corvane::cli {

struct LineReader::State {
  Completer completer;
  std::function<void()> cleared;
  std::string history_file;
  bool history_warned = false;
  int wake[2] = {-1, -1};  // Ctrl-C at the prompt
  std::string line;
  bool line_ready = false, end_of_input = false;
};

namespace {

LineReader::State* active = nullptr;  // readline's callbacks are plain functions

std::vector<std::string>& matches() {
  static std::vector<std::string> list;
  return list;
}

char* next_match(const char*, int state) {
  static std::size_t at = 0;
  if (state == 0) at = 0;
  if (at >= matches().size()) return nullptr;
  return strdup(matches()[at++].c_str());
}

// A completion with the characters that would split or quote it escaped, as the shell
// reads them back.
char* quote(char* text, int, char* quote_pointer) {
  std::string out;
  const char open = quote_pointer ? *quote_pointer : '\0';
  for (const char* c = text; *c; ++c) {
    if (open == '\0' ? std::strchr(" \t\"'\\", *c) != nullptr : (*c == open || (open == '"' && *c == '\\')))
      out += '\\';
    out += *c;
  }
  return strdup(out.c_str());
}

char* dequote(char* text, int quote_char) {
  std::string out;
  for (const char* c = text; *c; ++c) {
    if (*c == '\\' && c[1] && (quote_char != '\'')) ++c;
    out += *c;
  }
  return strdup(out.c_str());
}

int is_quoted(char* text, int index) {
  int backslashes = 0;
  for (int i = index - 1; i >= 0 && text[i] == '\\'; --i) ++backslashes;
  return backslashes % 2;
}

char** complete(const char* text, int start, int) {
  rl_attempted_completion_over = 1;  // nothing else when this finds nothing
  Completion found;
  if (active && active->completer)
    found = active->completer(std::string(rl_line_buffer, static_cast<std::size_t>(start)), text);
  matches() = std::move(found.words);
  switch (found.kind) {
    case Completion::Kind::none:
      return nullptr;
    case Completion::Kind::words:
      return rl_completion_matches(text, &next_match);
    case Completion::Kind::local_paths:
      rl_variable_bind("mark-directories", "on");
      return rl_completion_matches(text, rl_filename_completion_function);
    case Completion::Kind::remote_names:
      break;
  }
  if (matches().empty()) return nullptr;
  // A sub-directory goes on with its files: no blank after its "/". The names are not
  // local files: nothing to mark with a "/" of the local file system.
  rl_completion_suppress_append = matches().size() == 1 && matches().front().ends_with("/");
  rl_filename_completion_desired = 1;
  rl_filename_quoting_desired = 1;
  rl_variable_bind("mark-directories", "off");
  return rl_completion_matches(text, &next_match);
}

void set_up_readline() {
  rl_readline_name = "corvane";
  // Ctrl-C is the shell's own (see clear_line); readline leaves the signals alone.
  rl_catch_signals = 0;
  rl_attempted_completion_function = &complete;
  rl_completer_word_break_characters = " \t";
  rl_completer_quote_characters = "\"'";
  rl_filename_quote_characters = " \t\"'\\";
  rl_filename_quoting_function = &quote;
  rl_filename_dequoting_function = &dequote;
  rl_char_is_quoted_p = &is_quoted;
}

void line_handler(char* text) {
  LineReader::State& state = *active;
  if (!text) {
    state.end_of_input = true;
    return;
  }
  state.line = text;
  std::free(text);
  state.line_ready = true;
  // No further characters go to this prompt.
  rl_callback_handler_remove();
}

void drain_wake(int fd) {
  if (fd < 0) return;
  pollfd p{fd, POLLIN, 0};
  char buf[64];
  while (poll(&p, 1, 0) > 0 && (p.revents & POLLIN))
    if (::read(fd, buf, sizeof buf) <= 0) break;
}

// Ctrl-C at the prompt: the line typed so far is dropped and a fresh prompt shown.
void clear_line(LineReader::State& state, const std::string& prompt) {
  // "^C" after what was typed, the way shells show it.
  rl_point = rl_end;
  rl_redisplay();
  std::fputs("^C", rl_outstream);
  std::fflush(rl_outstream);
  rl_free_line_state();
  rl_callback_sigcleanup();
  rl_cleanup_after_signal();
  rl_callback_handler_remove();
  if (state.cleared) state.cleared();
  std::fputs("\n", rl_outstream);
  std::fflush(rl_outstream);
  rl_callback_handler_install(prompt.c_str(), &line_handler);
}

}  // namespace

LineReader::LineReader(std::filesystem::path history, Completer completer, std::function<void()> cleared)
    : state_(new State) {
  state_->completer = std::move(completer);
  state_->cleared = std::move(cleared);
  active = state_;
  // The terminal gets UTF-8 whatever the locale says; readline measures the prompt and
  // moves over the line by characters only in a UTF-8 locale.
  if (!std::setlocale(LC_CTYPE, "") || std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0)
    std::setlocale(LC_CTYPE, "C.UTF-8");
  set_up_readline();
  using_history();
  stifle_history(static_cast<int>(HISTORY_LINES));
  if (!history.empty()) {
    std::string error;
    // Made for its owner alone: the lines name the files and places of the space.
    if (!platform::make_private_folder(history.parent_path(), error) || !platform::make_private_file(history)) {
      warn("corvane-cli: the shell history cannot be kept in " + history.string());
    } else {
      state_->history_file = history.string();
      read_history(state_->history_file.c_str());
      history_truncate_file(state_->history_file.c_str(), HISTORY_LINES);
    }
  }
  if (pipe2(state_->wake, O_CLOEXEC | O_NONBLOCK) != 0) state_->wake[0] = state_->wake[1] = -1;
}

LineReader::~LineReader() {
  if (!state_->history_file.empty()) history_truncate_file(state_->history_file.c_str(), HISTORY_LINES);
  active = nullptr;
  if (state_->wake[0] >= 0) {
    close(state_->wake[0]);
    close(state_->wake[1]);
  }
  delete state_;
}

bool LineReader::read(const std::string& prompt, std::string& line) {
  State& state = *state_;
  drain_wake(state.wake[0]);
  state.line_ready = state.end_of_input = false;
  rl_callback_handler_install(prompt.c_str(), &line_handler);
  while (!state.line_ready && !state.end_of_input) {
    pollfd fds[2] = {{fileno(rl_instream), POLLIN, 0}, {state.wake[0], POLLIN, 0}};
    const int n = poll(fds, state.wake[0] >= 0 ? 2 : 1, -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      state.end_of_input = true;
      break;
    }
    if (state.wake[0] >= 0 && (fds[1].revents & POLLIN)) {
      drain_wake(state.wake[0]);
      clear_line(state, prompt);
      continue;
    }
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) rl_callback_read_char();
  }
  rl_callback_handler_remove();
  if (state.end_of_input) {
    std::cout << "\n" << std::flush;
    return false;
  }
  line = state.line;
  return true;
}

void LineReader::remember(const std::string& line) {
  if (line.empty() || line[0] == ' ' || line[0] == '\t') return;
  if (line.find("--password") != std::string::npos) return;
  add_history(line.c_str());
  State& state = *state_;
  if (!state.history_file.empty() && append_history(1, state.history_file.c_str()) != 0 && !state.history_warned) {
    state.history_warned = true;
    warn("corvane-cli: the shell history cannot be written to " + state.history_file);
  }
}

void LineReader::interrupt() {
  const char byte = 'c';
  if (state_->wake[1] >= 0) [[maybe_unused]] const ssize_t w = write(state_->wake[1], &byte, 1);
}

bool LineReader::completes() { return true; }

}  // namespace corvane::cli
