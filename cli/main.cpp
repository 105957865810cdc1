// corvane-cli [options] COMMAND [arguments]: the commands, their help, and the start.
#include <iostream>

#include "cli/cli.h"
#include "platform/console.h"
#include "platform/folder_names.h"
#include "service/endpoints.h"

namespace corvane::cli {

// Built once, on the first call, and handed out by reference, so the entries and the pointers
// find_command returns stay valid for the whole run. Each entry holds the name, the usage text
// (empty for none), the summary print_help shows, the function main runs, and the command's own
// options, whose value name is nullptr for a flag.
const std::vector<Command>& commands() {
  // One value name shared by the --password options of mkdir and edit-dir, which set a directory's
  // access password rather than the owner's.
  static const char* const ACCESS_PASSWORD = "PW";
  // Two --id options with one flag but different values. ls, rmdir and edit-dir take this one, a
  // root directory's number; rm, rename and link take FILE_ID, the id ls prints.
  static const CommandOption DIRECTORY_ID = {"--id", "NUMBER",
                                             "the directory's number, to pick one of several of that name"};
  static const CommandOption FILE_ID = {"--id", "ID", "the file's id as ls shows it, to pick one of several of that name"};
  // The order here is the order of the command list in print_help. find_command returns the first
  // entry of a name, so a repeated name would hide the later entry.
  static const std::vector<Command> table = {
      {"login", "", "log in, keep the session for the next commands, and print the result "
       "(登录成功, 游客身份, ...)", command_login, {}},
      {"logout", "", "end the kept session of the account (owner, or --visitor)", command_logout, {}},
      {"dirs", "", "list the root directories: number, 加密文件夹 or -, name", command_dirs, {}},
      {"ls", "DIR[/SUBDIR] [--id NUMBER]", "list a directory or sub-directory: kind, size, time, id, name",
       command_ls, {DIRECTORY_ID}},
      {"get", "DIR[/SUBDIR][/NAME] [NAME...] [-o DIR|-] [-r] [--no-clobber|--ignore-existing]",
       "download files (or with -r a sub-directory NAME, or without NAME the whole directory or "
       "sub-directory) into -o DIR; -o - writes one file to standard output", command_get,
       {{"-o", "DIR", "the folder to download into (made when missing; default: the current one); "
                      "- for standard output"},
        {"-r", nullptr, "whole directories and sub-directories, as folders"},
        {"--no-clobber", nullptr, "never replace a local file: skip it"},
        {"--ignore-existing", nullptr, "skip a local file of the listed size"}}},
      {"put", "DIR[/SUBDIR] FILE|FOLDER... [-r] [--subdir NAME] [--flatten] [--no-clobber|--ignore-existing]",
       "upload files (15 MB each at most), into sub-directory NAME (made with its first file); "
       "with -r a folder becomes a sub-directory of its name (--flatten: with the files of its folders)",
       command_put,
       {{"--subdir", "NAME", "the sub-directory to upload into (made with its first file)"},
        {"-r", nullptr, "folders: their files into a sub-directory of the folder's name"},
        {"--flatten", nullptr, "a folder's own folders give their files to its sub-directory"},
        {"--no-clobber", nullptr, "skip a file whose name the target already lists"},
        {"--ignore-existing", nullptr, "the same as --no-clobber"}}},
      {"cat", "DIR[/SUBDIR]/NAME  (or DIR[/SUBDIR] NAME)", "write a file's bytes to standard output",
       command_cat, {}},
      {"rm", "DIR[/SUBDIR]/NAME [--id ID]  (or DIR[/SUBDIR] NAME)",
       "delete a file, or a sub-directory (DIR/SUBDIR/ with the final /, when a file has its name too)",
       command_rm, {FILE_ID}},
      {"rmdir", "DIR [--id NUMBER]", "delete a root directory with everything in it", command_rmdir,
       {DIRECTORY_ID}},
      {"mkdir", "NAME [--password PW]", "create a root directory, with an access password",
       command_mkdir, {{"--password", ACCESS_PASSWORD, "the directory's access password"}}},
      {"edit-dir", "DIR NEWNAME [--password PW] [--id NUMBER]",
       "rename a root directory; --password sets its access password (\"\" removes it)",
       command_edit_dir,
       {{"--password", ACCESS_PASSWORD,
         "the directory's new access password (\"\" removes it; without it the directory keeps "
         "its own)"},
        DIRECTORY_ID}},
      {"rename", "DIR[/SUBDIR]/NAME NEWNAME [--to DIR] [--id ID]  (or DIR[/SUBDIR] NAME NEWNAME)",
       "rename a file, and move it to --to DIR", command_rename,
       {{"--to", "DIR", "the root directory to move the file to (a number or a name)"}, FILE_ID}},
      {"edit-subdir", "DIR/SUBDIR NEWNAME [--to DIR]  (or DIR SUBDIR NEWNAME)",
       "rename a sub-directory, and move it to --to DIR", command_edit_subdir,
       {{"--to", "DIR", "the root directory to move the sub-directory to (a number or a name)"}}},
      {"status", "[--watch [--interval S] [--count N]]",
       "size, free space and visitors online, and the latest update notice; --watch polls "
       "every five seconds and prints what changed",
       command_status,
       {{"--watch", nullptr, "poll until interrupted, printing a line when something changed"},
        {"--interval", "S", "seconds between the polls of --watch (default 5)"},
        {"--count", "N", "stop --watch after N polls"}}},
      {"online", "", "the visitors online: ip, entered, online", command_online, {}},
      {"downloads", "", "the download records, every page: time, ip, amount, speed, taken, file",
       command_downloads, {}},
      {"deleted", "", "the files deleted within five days (back-end login with a captcha)",
       command_deleted, {}},
      {"restore", "", "restore every file deleted within five days (back-end login)",
       command_restore, {}},
      {"register", "ACCOUNT EMAIL",
       "register a new space (a captcha; no login needed); its password comes like the "
       "owner's: --password-file, --password-stdin, CORVANE_PASSWORD or typed (twice)",
       command_register, {}},
      {"link", "DIR[/SUBDIR]/NAME [--id ID]  (or DIR[/SUBDIR] NAME)", "the short download address of a file",
       command_link, {FILE_ID}},
      {"shell", "", "an interactive session on one login (type help in it)", command_shell, {}},
  };
  return table;
}

// A linear, case-sensitive search by exact name. It gives null for any name not listed, including
// "help", which has no entry in the table.
const Command* find_command(const std::string& name) {
  for (const auto& c : commands())
    if (name == c.name) return &c;
  return nullptr;
}

// A folder of the help as this system names it: "$XDG_STATE_HOME/corvane (default
// ~/.local/state/corvane)", "%LOCALAPPDATA%\\corvane".
std::string folder_for_help(const platform::FolderNames& names) {
  // Only the fallback decides the form: an empty one yields the place alone, with no parentheses,
  // as in the second example above.
  return names.fallback.empty() ? names.place : names.place + " (default " + names.fallback + ")";
}

// Writes the whole help to standard output in one pass: the fixed option text, a line for each
// entry of commands(), then paths, configuration, JSON, transfers and the exit statuses. The
// folder names are asked of the platform at call time, so the help shows this system's own places.
void print_help() {
  // The sessions folder is spliced in by hand rather than through folder_for_help, because its
  // parenthesis goes on with more text. With a fallback it reads "P (default F; files readable
  // by...", without one "P (files readable by...".
  const platform::FolderNames sessions = platform::state_folder_names("corvane");
  // The configuration folder ends a sentence, so folder_for_help's plain "P (default F)" form fits
  // there.
  const std::string config_folder = folder_for_help(platform::user_config_folder_names("corvane"));
  std::cout <<
      R"(usage: corvane-cli [options] COMMAND [arguments] [command options]

A command-line client for a Corvane personal cloud-disk space. Every command but register
works in a session of the space: the one an earlier run kept, while the service accepts it,
else a new login with the options below. Text on the terminal is UTF-8.

sessions: a login is kept for the next runs, one per account, domain and mode (owner or
visitor), in )" << sessions.place << " (" << (sessions.fallback.empty() ? "" : "default " + sessions.fallback + "; ")
            << R"(files readable by
their owner only). A session the service no longer accepts is replaced by a new login.
logout forgets it; --no-session logs in for one run without keeping anything.

options (before or after the command; --name=value works too; each one also from the
environment variable named, then from the configuration file, see below):
  --domain HOST[:PORT]     the service's domain (default corvane.example; $CORVANE_DOMAIN);
                           spaces are ACCOUNT.DOMAIN
  --main-host HOST[:PORT]  back end and registration host (default www.DOMAIN;
                           $CORVANE_MAIN_HOST)
  --shortener-host HOST    address shortener (default s.DOMAIN; $CORVANE_SHORTENER_HOST)
  --account NAME           the space to log into ($CORVANE_ACCOUNT)
  --password-file FILE     the owner's password is the first line of FILE, which should be
                           readable by its owner only ($CORVANE_PASSWORD_FILE)
  --password-stdin         the owner's password is the first line of standard input
  --password PW            the owner's password on the command line, where other users of
                           the machine can see it: prefer the two above or $CORVANE_PASSWORD.
                           Without any of them the password is asked for on a terminal.
  --visitor                open a visitor session instead (no password; $CORVANE_VISITOR)
  --proxy HOST:PORT        HTTP proxy for the page requests and the transfers
                           ($CORVANE_PROXY)
  --transfers N            files get and put transfer at once (1 to 16; default 2;
                           $CORVANE_TRANSFERS)
  --retries N              further tries of a transfer that failed on the way, after 1 s,
                           2 s, 4 s, ... (0 to 99; default 3; $CORVANE_RETRIES)
  --stats TIME             progress lines every TIME (5s, 500ms, 1m) when standard error
                           is no terminal; 0: none (default 5s; $CORVANE_STATS)
  --json                   print one JSON document on standard output ($CORVANE_JSON)
  --no-session             log in for this run only, keeping no session ($CORVANE_NO_SESSION)
  --pretty                 indent the JSON over several lines (default: one line;
                           $CORVANE_PRETTY)
  --config FILE            the configuration file ($CORVANE_CONFIG)
  --version                the version of corvane-cli
  -h, --help               this text; COMMAND --help or help COMMAND: the command's own

commands:
  help [COMMAND]          this text, or the help of COMMAND
)";
  for (const auto& c : commands()) {
    // usage[0] is read directly, so every entry needs a non-null usage. An empty one drops the
    // joining space: "  dirs" rather than "  dirs ".
    std::string head = std::string("  ") + c.name + (c.usage[0] ? " " : "") + c.usage;
    std::cout << head;
    // Summaries start at column 26. "  dirs" is 6 characters and gets 20 spaces; "  ls
    // DIR[/SUBDIR] [--id NUMBER]" is 31, so its summary moves to the next line, indented 26. A
    // head of exactly 26 also takes the new line, so a head and its summary are never joined
    // without a space.
    if (head.size() < 26)
      std::cout << std::string(26 - head.size(), ' ');
    else
      std::cout << "\n" << std::string(26, ' ');
    std::cout << c.summary << "\n";
  }
  // The help closes with EXIT_STATUS_HELP, which ends in its own newline, so nothing further is
  // written after it.
  std::cout << R"(
Paths: DIR[/SUBDIR][/NAME]. DIR is a root directory by its number (as dirs shows it) or by
its name; SUBDIR and NAME are names as ls shows them, byte for byte, case included. DIR of
digits only is the directory with that number when there is one, else a name. A leading /
is ignored; a final / names a directory or sub-directory, never a file. Names can repeat
(two root directories, two files of one place; a sub-directory and a file): a path that
fits more than one is refused with status 2 and the candidates listed with their numbers
and ids; give the directory's number instead of its name, and pick a file (or the
directory the path ends with) with --id, the id as ls shows it (for a directory its
number). --id only picks among entries of the path's name. No such directory,
sub-directory or file: status 4. The older forms with the name as an argument of its own
("rm DIR NAME") still work, and take NAME whole. get and put take DIR[/SUBDIR] (DIR a
number) and NAME as arguments of their own.

A command's own options (-o, --subdir, --password, --to) come after its name: "--password
PW" after mkdir or edit-dir is the directory's access password, anywhere else the owner's.

configuration: every option above but the passwords, --password-stdin and --config can
be set in a configuration file, one "name = value" line each under its long name
(account = "demo", main-host = ..., transfers = 2, visitor = true, password-file = ...):
--config FILE, else $CORVANE_CONFIG, else cli.toml or cli.ini in
)" << config_folder << R"(.
The command line wins over the environment, which wins over the configuration file, which
wins over the defaults.

When the service asks for a captcha, its image is written to a temporary file whose path
is printed on standard error; type the four characters and Enter (an empty line cancels).
An access password is asked for the same way when a protected directory is listed.

--json prints one JSON document per command on standard output, on one line (--pretty:
indented), and the messages for people still on standard error:
  {"ok":true,"result":RESULT}
  {"ok":false,"error":{"code":CODE,"message":TEXT,"exit":STATUS}}
CODE follows the exit status: "refused" or "cancelled" (1), "usage" (2), "network" (3),
"not_found" (4), "local" (5). Sizes are bytes, counts and ids are numbers, times are
ISO 8601 local time with the offset ("2023-05-01T10:20:30+08:00"), null stands for
none; the service's own text of a value is kept beside it (size_text, time_text, ...).
RESULT is, by command:
  dirs       [{number, name, protected, key}]
  ls         [{kind: "subdirectory"|"file", id, name, size, size_text, time, time_text,
              address, files}] (files: a sub-directory's number of files)
  status     {size_mb, free_mb, online, text, update, checked}; update is null or
             {kind: "file_deleted"|"file_added"|"file_edited"|"directory_added"|
             "directory_edited"|"directory_deleted", directory, time, text}; with --watch
             one document per line, each time something changed (a poll that gets no
             answer prints the failure document once; the watch goes on)
  online     [{ip, entered, entered_text, online_seconds, online_text}]
  downloads  [{time, time_text, ip, file, amount, amount_text, speed (bytes per second),
              speed_text, taken_seconds, taken_text}]
  deleted    [{name, size, size_text, deleted, deleted_text}]
  login      {message, account, visitor}
  restore    {message, files: [names restored]}
  register   {message, account}
  link       {message (the short address), address, file}
  rm, rmdir, mkdir, edit-dir, rename, edit-subdir: {message}
  get, put   {files: [{name, path, size (bytes), status: "done"|"skipped"|"failed",
              reason, resumed}]}, also beside "error" when some file failed

transfers: get, put and cat go through one queue, --transfers files at a time; a transfer
that fails on the way (no connection, a cut, a server error) is tried again --retries
times. Progress goes to standard error, never to standard output: on a terminal a block
redrawn in place (bytes done of the total, speed, time left, overall and per file),
otherwise a plain line every --stats interval; a summary line ends every run.
A download goes to NAME.corvane-part beside its file (with NAME.corvane-part.meta, where
it came from) and takes the file's name only once it arrived whole, so a file is never
left half written. When a download is cut short (a lost connection, Ctrl-C, a killed
process) the part file stays, and the next get of the same file into the same folder
continues it where it stopped, provided the service still has the same file.
get replaces a local file of the same name once the new one arrived whole (like cp and
rclone); --no-clobber never replaces one, --ignore-existing skips one of the listed size.
put never sends a file whose name the target already lists (the service would keep both
under one name): without --no-clobber or --ignore-existing that file fails (status 1),
with them it is skipped. Without -r a directory (get) or a folder (put) is a usage error.
cat and get -o - write the file's bytes alone to standard output.

)" << EXIT_STATUS_HELP;
}

// Gives the exit statuses 0 to 5 and how a network failure is told apart from a refusal: after a
// failure the home page is requested once more, and any HTTP answer at all means the service was
// reached.
const char* const EXIT_STATUS_HELP =
    R"(exit status: 0 success, 1 refused by the service (or cancelled), 2 usage error (also a
path that fits more than one entry), 3 network failure, 4 not found (no such directory,
sub-directory or file in the space), 5 local failure (a file that cannot be read or
written, a folder that cannot be made). The service's pages report a failure and a
lost connection alike, so after a failed login or operation the client asks for the
space's home page once more: when nothing answers at all (any HTTP answer counts, an
error page too), the failure is a network failure. The shell ends with the status of
its last command.
)";

// Runs one command. It prepares the console, turns the arguments into UTF-8 words, parses options
// and command, points the service endpoints at the chosen hosts, runs the command and then updates
// the kept session. Its result becomes the process's exit status through the global main below.
int main(int argc, char** argv) {
  // Done first, before anything can be printed, including what parse_command_line writes.
  platform::prepare_console_output();
  // The words as UTF-8, the terminal's text everywhere (Windows hands them over in its
  // ANSI code page otherwise).
  std::vector<std::string> words = platform::command_line_arguments(argc, argv);
  // An argv-style view of words. Each pointer points into a string's own buffer, so words must not
  // change while the pointers are used, and the list ends with nullptr the way argv[argc] does.
  std::vector<char*> word_pointers;
  for (std::string& w : words) word_pointers.push_back(w.data());
  word_pointers.push_back(nullptr);
  // ctx collects what parse_command_line reads. command and args receive the chosen command and
  // the words passed to it, and status holds EXIT_OK unless the parse sets another.
  Context ctx;
  const Command* command = nullptr;
  std::vector<std::string> args;
  int status = EXIT_OK;
  // False ends the run before any command, with the status parse_command_line left. The code takes
  // true to mean command is set, since it is called below without a null check.
  if (!parse_command_line(static_cast<int>(words.size()), word_pointers.data(), ctx, command, args, status))
    return status;
  // The endpoints are fixed once, from the three host options together, before the command runs.
  set_endpoints(resolve_endpoints(ctx.options.domain, ctx.options.main_host,
                                  ctx.options.shortener_host));
  // The command's status is kept aside, so updating the session afterwards does not change the
  // exit status.
  const int command_status = command->run(ctx, args);
  // Runs after every command, whatever its status, with the context the command worked in.
  update_kept_session(ctx);
  return command_status;
}

}  // namespace corvane::cli

// The global entry point forwards to corvane::cli::main with the process's own arguments; the two
// are separate functions, one in the namespace and one at global scope.
int main(int argc, char** argv) { return corvane::cli::main(argc, argv); }
