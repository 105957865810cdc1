// shell: an interactive session on one login. Commands come from the line reader on a
// terminal and as plain lines otherwise, so that scripts and tests can drive it; each
// runs the command of the same name with the current place filled in.
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>

#include "cli/cli.h"
#include "cli/interrupt.h"
#include "cli/line_reader.h"
#include "cli/terminal_prompter.h"
#include "core/remote_path.h"
#include "http/request_abandon.h"
#include "platform/console.h"
#include "platform/folder_names.h"
#include "platform/paths.h"

namespace corvane::cli {

namespace {

constexpr const char* SHELL_HELP = R"(commands (paths as elsewhere: DIR[/SUBDIR][/NAME], DIR a number or a name; a path
without a leading / starts at the current place; quote names with blanks)";
constexpr const char* SHELL_HELP_TAB = ", or Tab them";
constexpr const char* SHELL_HELP_COMMANDS = R"():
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
)";

// What the help says about the terminal, in the build's words.
constexpr const char* SHELL_HELP_READLINE =
    R"(On a terminal: Tab completes commands, remote names and, for put and -o, local paths;
Ctrl-C clears the line, or stops the command that runs; the history is kept in
)";
constexpr const char* SHELL_HELP_PLAIN =
    R"(On a console: the console edits the line (no Tab completion); Ctrl-C clears the line,
or stops the command that runs; the history is kept in
)";

// Where the history is, as this system names the folder, and which lines it leaves out.
std::string shell_help_history() {
  const platform::FolderNames names = platform::state_folder_names("corvane");
  std::string text = names.place + names.separator + "shell_history";
  if (!names.fallback.empty()) text += " (" + names.fallback + names.separator + ")";
  return text + R"(, without the lines that
start with a blank or carry a --password.
)";
}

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

// Where the history is kept: shell_history in the state folder (see
// platform::state_directory); empty when there is none.
std::filesystem::path history_path() {
  const std::filesystem::path folder = platform::state_directory("corvane");
  return folder.empty() ? folder : folder / "shell_history";
}

class Shell {
 public:
  explicit Shell(Context& ctx) : ctx_(ctx), tty_(platform::is_terminal(platform::StandardStream::input)) {}

  int run() {
    if (!tty_) return run_lines();
    reader_.emplace(
        history_path(),
        [this](const std::string& line_before, const std::string& word) { return complete(line_before, word); },
        [this] { abandon_ = false; });
    // The shell hears of Ctrl-C instead of ending: at the prompt it clears the line, while
    // a command runs it gives up the command's page requests.
    int status = EXIT_OK;
    {
      ScopedAbandonWatch watch(abandon_);
      ScopedInterrupt guard([this] {
        abandon_ = true;
        reader_->interrupt();
      });
      status = run_lines();
    }
    reader_.reset();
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
    abandon_ = false;  // a Ctrl-C of before does not give up what Tab asks for
    const std::string prompt = ctx_.options.account + ":" + where_.shown() + "> ";
    if (!reader_->read(prompt, line)) return false;
    reader_->remember(line);
    return true;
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
      std::cout << SHELL_HELP << (LineReader::completes() ? SHELL_HELP_TAB : "") << SHELL_HELP_COMMANDS
                << (LineReader::completes() ? SHELL_HELP_READLINE : SHELL_HELP_PLAIN) << shell_help_history()
                << std::flush;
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

  // What Tab may put in place of word, the line before it being line_before.
  Completion complete(const std::string& line_before, const std::string& word) {
    Completion found;
    std::vector<std::string> before;
    split_words(line_before, before);
    if (before.empty()) {
      found.kind = Completion::Kind::words;
      for (const char* builtin : {"cd", "pwd", "help", "quit", "exit"})
        if (std::string(builtin).starts_with(word)) found.words.push_back(builtin);
      for (const Command& c : commands())
        if (std::string(c.name).starts_with(word) && std::string(c.name) != "shell") found.words.push_back(c.name);
      return found;
    }
    const std::string& command = before.front();
    const std::string& previous = before.back();
    // Local paths: the files put sends and the folder -o names.
    if (previous == "-o" || (command == "put" && previous != "--subdir")) {
      found.kind = Completion::Kind::local_paths;
      return found;
    }
    if (is_option(word)) return found;
    static const std::vector<std::string> remote = {"cd", "ls", "get", "rm", "rmdir", "link", "rename",
                                                    "edit-dir", "edit-subdir", "put"};
    if (std::find(remote.begin(), remote.end(), command) == remote.end()) return found;
    const bool places_only = command == "cd" || command == "put" || command == "rmdir" || command == "edit-dir";
    found.kind = Completion::Kind::remote_names;
    found.words = remote_matches(word, places_only);
    if (previous == "--subdir") {
      // put's --subdir takes a sub-directory's bare name.
      std::erase_if(found.words, [](const std::string& m) { return m.find('/') + 1 != m.size(); });
      for (auto& m : found.words) m.pop_back();
    }
    return found;
  }

  // The remote names that may complete word, relative to the current place as the
  // commands read it (a leading "/" from the top).
  std::vector<std::string> remote_matches(const std::string& word, bool places_only) {
    std::vector<std::string> found;
    std::string gbk_word;
    if (!gbk_of_argument(word, gbk_word)) return found;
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
      found.push_back(to_terminal(full.substr(base.size())));
    }
    return found;
  }

  Context& ctx_;
  const bool tty_;
  Where where_;
  int last_ = EXIT_OK;

  // The terminal's prompt.
  std::optional<LineReader> reader_;
  std::atomic<bool> abandon_{false};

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
