// shell: an interactive session on one login. Commands come from readline on a
// terminal and as plain lines otherwise, so that scripts and tests can drive it; each
// runs the command of the same name with the current place filled in.
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <readline/history.h>
#include <readline/readline.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>

#include "cli/cli.h"
#include "cli/interrupt.h"
#include "cli/terminal_prompter.h"
#include "core/remote_path.h"
#include "http/request_abandon.h"

namespace corvane::cli {

namespace {

constexpr const char* SHELL_HELP = R"(commands (paths as elsewhere: DIR[/SUBDIR][/NAME], DIR a number or a name; a path
without a leading / starts at the current place; quote names with blanks, or Tab them):
  cd PATH | cd .. | cd / | cd   change the current place (a directory or sub-directory)
  pwd                        the current place
  ls [PATH]                  the directories at the top, else the rows of the place
  get NAME [-o DIR]          download a file of the current place
  put FILE... [--subdir NAME]  upload into the current directory (or its sub-directory)
  rm NAME|PATH [--id ID]     delete a file or sub-directory; at the top, a directory
  mkdir NAME [--password PW] a new directory (at the top)
  status                     the space's size, free space and visitors, and any update notice
  help                       this text
  quit                       end the session (also: exit, end of input)
Every other command of corvane-cli works too, with its own arguments (e.g. online,
downloads, rename 文档/a.txt b.txt).
On a terminal: Tab completes commands, remote names and, for put and -o, local paths;
Ctrl-C clears the line, or stops the command that runs; the history is kept in
$XDG_STATE_HOME/corvane/shell_history (~/.local/state/corvane/), without the lines that
start with a blank or carry a --password.
)";

constexpr std::size_t HISTORY_LINES = 1000;

// Splits a command line into words: blanks separate, '...' keeps everything, "..."
// keeps everything but \" and \\, and a backslash outside quotes keeps the next
// character. False for an unterminated quote.
bool split_words(const std::string& line, std::vector<std::string>& words) {
  words.clear();
  std::string word;
  bool in_word = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == ' ' || c == '\t') {
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
      continue;
    }
    in_word = true;
    if (c == '\\' && i + 1 < line.size()) {
      word += line[++i];
    } else if (c == '\'' || c == '"') {
      for (++i; i < line.size() && line[i] != c; ++i) {
        if (c == '"' && line[i] == '\\' && i + 1 < line.size() &&
            (line[i + 1] == '"' || line[i + 1] == '\\'))
          ++i;
        word += line[i];
      }
      if (i >= line.size()) return false;
    } else {
      word += c;
    }
  }
  if (in_word) words.push_back(word);
  return true;
}

// The current place: a root directory (by its number, which stays exact when names
// repeat) and maybe one of its sub-directories; names in GBK for the prompt.
struct Where {
  std::string directory;       // number; empty at the top
  std::string directory_name;  // GBK
  std::string subdirectory;    // GBK name; empty for the directory itself

  // The place as a path the commands resolve exactly ("12", "12/2023年"), UTF-8.
  std::string path() const {
    if (directory.empty()) return {};
    return subdirectory.empty() ? directory : directory + "/" + to_terminal(subdirectory);
  }
  // The place as people read it ("/文档/2023年"), UTF-8, control characters escaped.
  std::string shown() const {
    if (directory.empty()) return "/";
    return "/" + to_column(directory_name) + (subdirectory.empty() ? "" : "/" + to_column(subdirectory));
  }
};

bool is_option(const std::string& word) { return word.size() > 1 && word[0] == '-'; }

// Where the history is kept: $XDG_STATE_HOME/corvane/shell_history, else
// ~/.local/state/corvane/shell_history; "" when there is no home.
std::filesystem::path history_path() {
  const char* state = std::getenv("XDG_STATE_HOME");
  std::filesystem::path base;
  if (state && state[0] == '/') {
    base = state;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || !home[0]) return {};
    base = std::filesystem::path(home) / ".local" / "state";
  }
  return base / "corvane" / "shell_history";
}

class Shell;
Shell* active_shell = nullptr;  // readline's callbacks are plain functions

class Shell {
 public:
  explicit Shell(Context& ctx) : ctx_(ctx), tty_(isatty(STDIN_FILENO) == 1) {}

  int run() {
    if (!tty_) return run_lines();
    active_shell = this;
    // The terminal gets UTF-8 whatever the locale says; readline measures the prompt and
    // moves over the line by characters only in a UTF-8 locale.
    if (!std::setlocale(LC_CTYPE, "") || std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0)
      std::setlocale(LC_CTYPE, "C.UTF-8");
    set_up_readline();
    open_history();
    // The shell hears of Ctrl-C instead of ending: at the prompt it clears the line, while
    // a command runs it gives up the command's page requests.
    if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) wake_[0] = wake_[1] = -1;
    int status = EXIT_OK;
    {
      ScopedAbandonWatch watch(abandon_);
      ScopedInterrupt guard([this] {
        abandon_ = true;
        const char byte = 'c';
        if (wake_[1] >= 0) [[maybe_unused]] const ssize_t w = write(wake_[1], &byte, 1);
      });
      status = run_lines();
    }
    if (!history_file_.empty()) history_truncate_file(history_file_.c_str(), HISTORY_LINES);
    active_shell = nullptr;
    if (wake_[0] >= 0) {
      close(wake_[0]);
      close(wake_[1]);
    }
    return status;
  }

 private:
  int run_lines() {
    std::string line;
    while (read(line)) {
      std::vector<std::string> words;
      if (!split_words(line, words)) {
        last_ = fail(ctx_, EXIT_USAGE, "corvane-cli: unterminated quote");
        continue;
      }
      if (words.empty()) continue;
      const std::string name = words.front();
      words.erase(words.begin());
      if (name == "quit" || name == "exit") break;
      abandon_ = false;
      last_ = dispatch(name, words);
      // What the command changed is listed anew when Tab asks next.
      completion_directories_.reset();
      completion_listings_.clear();
    }
    return last_;
  }

  bool read(std::string& line) {
    if (!tty_) return TerminalPrompter::read_line(line);
    drain_wake();
    abandon_ = false;  // a Ctrl-C of before does not give up what Tab asks for
    line_ready_ = end_of_input_ = false;
    const std::string prompt = ctx_.options.account + ":" + where_.shown() + "> ";
    rl_callback_handler_install(prompt.c_str(), &Shell::line_handler);
    while (!line_ready_ && !end_of_input_) {
      pollfd fds[2] = {{fileno(rl_instream), POLLIN, 0}, {wake_[0], POLLIN, 0}};
      const int n = poll(fds, wake_[0] >= 0 ? 2 : 1, -1);
      if (n < 0) {
        if (errno == EINTR) continue;
        end_of_input_ = true;
        break;
      }
      if (wake_[0] >= 0 && (fds[1].revents & POLLIN)) {
        drain_wake();
        clear_line(prompt);
        continue;
      }
      if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) rl_callback_read_char();
    }
    rl_callback_handler_remove();
    if (end_of_input_) {
      std::cout << "\n" << std::flush;
      return false;
    }
    line = line_;
    remember(line);
    return true;
  }

  // Ctrl-C at the prompt: the line typed so far is dropped and a fresh prompt shown.
  void clear_line(const std::string& prompt) {
    // "^C" after what was typed, the way shells show it.
    rl_point = rl_end;
    rl_redisplay();
    std::fputs("^C", rl_outstream);
    std::fflush(rl_outstream);
    rl_free_line_state();
    rl_callback_sigcleanup();
    rl_cleanup_after_signal();
    rl_callback_handler_remove();
    abandon_ = false;
    std::fputs("\n", rl_outstream);
    std::fflush(rl_outstream);
    rl_callback_handler_install(prompt.c_str(), &Shell::line_handler);
  }

  void drain_wake() {
    if (wake_[0] < 0) return;
    pollfd fd{wake_[0], POLLIN, 0};
    char buf[64];
    while (poll(&fd, 1, 0) > 0 && (fd.revents & POLLIN))
      if (::read(wake_[0], buf, sizeof buf) <= 0) break;
  }

  static void line_handler(char* text) {
    Shell& shell = *active_shell;
    if (!text) {
      shell.end_of_input_ = true;
      return;
    }
    shell.line_ = text;
    std::free(text);
    shell.line_ready_ = true;
    // No further characters go to this prompt.
    rl_callback_handler_remove();
  }

  // --- History ---

  void open_history() {
    using_history();
    stifle_history(static_cast<int>(HISTORY_LINES));
    const std::filesystem::path path = history_path();
    if (path.empty()) return;
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (!ec)
      std::filesystem::permissions(path.parent_path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::replace, ec);
    // Created for its owner alone: the lines name the files and places of the space.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
      warn("corvane-cli: the shell history cannot be kept in " + path.string());
      return;
    }
    fchmod(fd, 0600);
    close(fd);
    history_file_ = path.string();
    read_history(history_file_.c_str());
    history_truncate_file(history_file_.c_str(), HISTORY_LINES);
  }

  void remember(const std::string& line) {
    if (line.empty() || line[0] == ' ' || line[0] == '\t') return;
    if (line.find("--password") != std::string::npos) return;
    add_history(line.c_str());
    if (!history_file_.empty() && append_history(1, history_file_.c_str()) != 0 && !history_warned_) {
      history_warned_ = true;
      warn("corvane-cli: the shell history cannot be written to " + history_file_);
    }
  }

  // --- Paths relative to the current place ---

  // word as a path from the top: a leading "/" starts there, anything else at the
  // current place; ".." goes up a level and "." stays. False for a path that climbs
  // above the top. An empty result is the top itself.
  bool absolute(const std::string& word, std::string& path) const {
    std::vector<std::string> parts;
    if (word.empty() || word[0] != '/') {
      if (!where_.directory.empty()) parts.push_back(where_.directory);
      if (!where_.subdirectory.empty()) parts.push_back(to_terminal(where_.subdirectory));
    }
    std::size_t start = 0;
    while (start <= word.size()) {
      std::size_t end = word.find('/', start);
      if (end == std::string::npos) end = word.size();
      const std::string part = word.substr(start, end - start);
      if (part == "..") {
        if (parts.empty()) return false;
        parts.pop_back();
      } else if (!part.empty() && part != ".") {
        parts.push_back(part);
      }
      start = end + 1;
    }
    path.clear();
    for (const auto& p : parts) path += (path.empty() ? "" : "/") + p;
    if (!path.empty() && !word.empty() && word.back() == '/') path += "/";
    return true;
  }

  int not_at_top(const char* what) {
    return fail(ctx_, EXIT_USAGE, std::string("corvane-cli: ") + what + " works inside a directory (cd DIR first)");
  }

  // The current place with args appended, for the commands that work at a place.
  std::vector<std::string> at_place(const std::vector<std::string>& args) const {
    std::vector<std::string> full{where_.path()};
    full.insert(full.end(), args.begin(), args.end());
    return full;
  }

  // args with the first word that is not an option made a path from the top; false when
  // it climbs above the top.
  bool with_absolute_path(std::vector<std::string>& args, bool& top) const {
    top = where_.directory.empty();
    for (auto& a : args) {
      if (is_option(a)) continue;
      std::string path;
      if (!absolute(a, path)) return false;
      top = path.empty();
      a = path;
      break;
    }
    return true;
  }

  int dispatch(const std::string& name, std::vector<std::string> args) {
    if (name == "help") {
      std::cout << SHELL_HELP << std::flush;
      return EXIT_OK;
    }
    if (name == "cd") return change_place(args);
    if (name == "pwd") return print_place(args);
    if (name == "ls") {
      bool top = false;
      if (!with_absolute_path(args, top)) return fail(ctx_, EXIT_NOT_FOUND, "corvane-cli: nothing above the top");
      if (top) return command_dirs(ctx_, {});
      const bool has_path = std::any_of(args.begin(), args.end(), [](const std::string& a) { return !is_option(a); });
      return command_ls(ctx_, has_path ? args : at_place(args));
    }
    if (name == "get") return where_.directory.empty() ? not_at_top("get") : command_get(ctx_, at_place(args));
    if (name == "put") return where_.directory.empty() ? not_at_top("put") : command_put(ctx_, at_place(args));
    if (name == "rm") {
      // A name of the current place, or a path (it holds a "/"); at the top, a directory.
      const auto first = std::find_if(args.begin(), args.end(), [](const std::string& a) { return !is_option(a); });
      const bool path = first != args.end() && first->find('/') != std::string::npos;
      if (path || where_.directory.empty()) {
        bool top = false;
        if (!with_absolute_path(args, top)) return fail(ctx_, EXIT_NOT_FOUND, "corvane-cli: nothing above the top");
        std::string last;
        for (const auto& a : args)
          if (!is_option(a)) last = a;
        const bool directory = last.find('/') == std::string::npos;
        return directory ? command_rmdir(ctx_, args) : command_rm(ctx_, args);
      }
      return command_rm(ctx_, at_place(args));
    }
    if (name == "mkdir") {
      if (where_.directory.empty()) return command_mkdir(ctx_, args);
      return fail(ctx_, EXIT_USAGE,
                  "corvane-cli: a sub-directory is made with its first file: put FILE --subdir NAME");
    }
    if (name == "shell") return fail(ctx_, EXIT_USAGE, "corvane-cli: already in the shell");
    if (const Command* c = find_command(name)) return c->run(ctx_, args);
    return fail(ctx_, EXIT_USAGE, "corvane-cli: unknown command " + name + " (try help)");
  }

  int print_place(const std::vector<std::string>& args) {
    if (!args.empty()) return fail(ctx_, EXIT_USAGE, "usage: pwd");
    Json document = {{"path", "/" + (where_.directory.empty() ? std::string()
                                                              : to_terminal(where_.directory_name) +
                                                                    (where_.subdirectory.empty()
                                                                         ? std::string()
                                                                         : "/" + to_terminal(where_.subdirectory)))},
                     {"directory", where_.directory.empty() ? Json() : Json(where_.directory)},
                     {"subdirectory", where_.subdirectory.empty() ? Json() : Json(to_terminal(where_.subdirectory))}};
    emit(ctx_, document, where_.shown() + "\n");
    return EXIT_OK;
  }

  int change_place(const std::vector<std::string>& args) {
    static const char* const USAGE = "usage: cd [PATH | .. | /] [--id NUMBER]";
    CommandArgs a;
    if (!parse_command_args(args, {"--id"}, a) || a.positional.size() > 1) return fail(ctx_, EXIT_USAGE, USAGE);
    std::string path;
    if (!absolute(a.positional.empty() ? "/" : a.positional[0], path))
      return fail(ctx_, EXIT_NOT_FOUND, "corvane-cli: nothing above the top");
    if (path.empty()) {
      if (a.has("--id")) return fail(ctx_, EXIT_USAGE, USAGE);
      where_ = {};
      return EXIT_OK;
    }
    core::PathQuery query;
    query.target = core::PathTarget::place;
    int status = EXIT_OK;
    if (!id_option(ctx_, a, query, status)) return status;
    // Only a place that lists may become the current one.
    core::ResolvedPath r;
    if (int s = resolve_path(ctx_, path, query, r)) return s;
    where_.directory = r.directory.id;
    where_.directory_name = r.directory.name;
    where_.subdirectory = r.subdirectory ? r.subdirectory->name : std::string();
    return EXIT_OK;
  }

  // --- Completion ---

  void set_up_readline() {
    rl_readline_name = "corvane";
    // Ctrl-C is the shell's own (see clear_line); readline leaves the signals alone.
    rl_catch_signals = 0;
    rl_attempted_completion_function = &Shell::complete;
    rl_completer_word_break_characters = " \t";
    rl_completer_quote_characters = "\"'";
    rl_filename_quote_characters = " \t\"'\\";
    rl_filename_quoting_function = &Shell::quote;
    rl_filename_dequoting_function = &Shell::dequote;
    rl_char_is_quoted_p = &Shell::is_quoted;
  }

  // A completion with the characters that would split or quote it escaped, as
  // split_words reads them back.
  static char* quote(char* text, int, char* quote_pointer) {
    std::string out;
    const char open = quote_pointer ? *quote_pointer : '\0';
    for (const char* c = text; *c; ++c) {
      if (open == '\0' ? std::strchr(" \t\"'\\", *c) != nullptr : (*c == open || (open == '"' && *c == '\\')))
        out += '\\';
      out += *c;
    }
    return strdup(out.c_str());
  }

  static char* dequote(char* text, int quote_char) {
    std::string out;
    for (const char* c = text; *c; ++c) {
      if (*c == '\\' && c[1] && (quote_char != '\'')) ++c;
      out += *c;
    }
    return strdup(out.c_str());
  }

  static int is_quoted(char* text, int index) {
    int backslashes = 0;
    for (int i = index - 1; i >= 0 && text[i] == '\\'; --i) ++backslashes;
    return backslashes % 2;
  }

  static std::vector<std::string>& matches() {
    static std::vector<std::string> list;
    return list;
  }

  static char* next_match(const char*, int state) {
    static std::size_t at = 0;
    if (state == 0) at = 0;
    if (at >= matches().size()) return nullptr;
    return strdup(matches()[at++].c_str());
  }

  static char** complete(const char* text, int start, int) {
    rl_attempted_completion_over = 1;  // nothing else when this finds nothing
    Shell& shell = *active_shell;
    std::vector<std::string> before;
    split_words(std::string(rl_line_buffer, static_cast<std::size_t>(start)), before);
    const std::string word = text;
    matches().clear();
    if (before.empty()) {
      for (const char* builtin : {"cd", "pwd", "help", "quit", "exit"})
        if (std::string(builtin).starts_with(word)) matches().push_back(builtin);
      for (const Command& c : commands())
        if (std::string(c.name).starts_with(word) && std::string(c.name) != "shell") matches().push_back(c.name);
      return rl_completion_matches(text, &Shell::next_match);
    }
    const std::string& command = before.front();
    const std::string& previous = before.back();
    // Local paths: the files put sends and the folder -o names.
    if (previous == "-o" || (command == "put" && previous != "--subdir")) {
      rl_variable_bind("mark-directories", "on");
      return rl_completion_matches(text, rl_filename_completion_function);
    }
    if (is_option(word)) return nullptr;
    static const std::vector<std::string> remote = {"cd", "ls", "get", "rm", "rmdir", "link", "rename",
                                                    "edit-dir", "edit-subdir", "put"};
    if (std::find(remote.begin(), remote.end(), command) == remote.end()) return nullptr;
    const bool places_only = command == "cd" || command == "put" || command == "rmdir" || command == "edit-dir";
    shell.remote_matches(word, places_only);
    if (previous == "--subdir") {
      // put's --subdir takes a sub-directory's bare name.
      std::erase_if(matches(), [](const std::string& m) { return m.find('/') + 1 != m.size(); });
      for (auto& m : matches()) m.pop_back();
    }
    if (matches().empty()) return nullptr;
    // A sub-directory goes on with its files: no blank after its "/". The names are not
    // local files: nothing to mark with a "/" of the local file system.
    rl_completion_suppress_append = matches().size() == 1 && matches().front().ends_with("/");
    rl_filename_completion_desired = 1;
    rl_filename_quoting_desired = 1;
    rl_variable_bind("mark-directories", "off");
    char** result = rl_completion_matches(text, &Shell::next_match);
    return result;
  }

  // The remote names that may complete word, relative to the current place as the
  // commands read it (a leading "/" from the top).
  void remote_matches(const std::string& word, bool places_only) {
    std::string gbk_word;
    if (!gbk_of_argument(word, gbk_word)) return;
    const bool from_top = !word.empty() && word[0] == '/';
    std::string base;  // the current place as a path, GBK, ending in "/"
    if (!from_top && !where_.directory.empty())
      base = where_.directory + "/" + (where_.subdirectory.empty() ? "" : where_.subdirectory + "/");
    if (!completion_directories_) {
      completion_directories_.emplace();
      const core::Listing roots = core::list_directories(*ctx_.client);
      if (roots.ok()) *completion_directories_ = roots.entries;
    }
    auto list = [this](const core::Entry& d) {
      auto it = completion_listings_.find(d.id);
      if (it == completion_listings_.end()) it = completion_listings_.emplace(d.id, core::list_directory(*ctx_.client, d.id)).first;
      return it->second;
    };
    for (const std::string& full : core::path_completions(base + gbk_word, *completion_directories_, list)) {
      if (places_only && !full.ends_with("/")) continue;
      matches().push_back(to_terminal(full.substr(base.size())));
    }
  }

  Context& ctx_;
  const bool tty_;
  Where where_;
  int last_ = EXIT_OK;

  // The terminal's prompt.
  std::string line_;
  bool line_ready_ = false, end_of_input_ = false;
  int wake_[2] = {-1, -1};  // Ctrl-C at the prompt
  std::atomic<bool> abandon_{false};
  std::string history_file_;
  bool history_warned_ = false;

  // What completion listed since the last command.
  std::optional<std::vector<core::Entry>> completion_directories_;
  std::map<std::string, core::Listing> completion_listings_;
};

}  // namespace

int command_shell(Context& ctx, const std::vector<std::string>& args) {
  if (!args.empty()) return usage_error("shell");
  if (int s = ensure_login(ctx)) return s;
  return Shell(ctx).run();
}

}  // namespace corvane::cli
