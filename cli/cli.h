#pragma once
// corvane-cli: the command-line client on the same core as the desktop client. Each
// command is a few lines over ServiceClient; this header holds what they share.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/session_state.h"
#include "core/browsing.h"
#include "core/remote_path.h"
#include "core/transfer_engine.h"
#include "service/service_client.h"

namespace corvane::cli {

// JSON documents keep their members in the order they were written.
using Json = nlohmann::ordered_json;

// Exit statuses.
inline constexpr int EXIT_OK = 0;
inline constexpr int EXIT_REFUSED = 1;   // the service said no (or the person cancelled)
inline constexpr int EXIT_USAGE = 2;
inline constexpr int EXIT_NETWORK = 3;   // no usable answer from the service (network, time-out, server error)
inline constexpr int EXIT_NOT_FOUND = 4; // no such directory, sub-directory or file in the space
inline constexpr int EXIT_LOCAL = 5;     // this machine: a file could not be read or written

// The global options. Each comes from the command line, else from its environment
// variable, else from the configuration file, else its default (settings.cpp).
struct GlobalOptions {
  std::string domain, main_host, shortener_host;
  std::string account;            // UTF-8 as typed
  std::string password;           // UTF-8 as typed
  bool password_given = false;    // password holds the password to use
  bool password_on_command_line = false;  // --password: visible to other users
  bool password_from_environment = false;  // CORVANE_PASSWORD
  std::string password_file;      // --password-file: its first line is the password
  bool password_stdin = false;    // --password-stdin: the first line of standard input
  bool visitor = false;
  std::string proxy;
  bool proxy_given = false;
  int transfers = 0;              // transfers at once for get and put; 0: the engine's own
  // get, put and cat: further tries of a transfer that failed on the way (with growing
  // waits), and the interval of the progress lines when standard error is no terminal
  // (0: none; the summary line comes all the same).
  int retries = 3;
  int stats_milliseconds = 5000;
  bool json = false;
  bool no_session = false;        // neither use nor keep a session between runs
  bool pretty = false;            // JSON indented over several lines instead of one
  std::string config_file;        // UTF-8 path of the configuration file read, if any
};

class TerminalPrompter;

// Everything a command works with: the options, the session values, the prompter and
// the service client.
struct Context {
  GlobalOptions options;
  SessionState state;
  std::unique_ptr<TerminalPrompter> prompter;
  std::unique_ptr<ServiceClient> client;
  bool logged_in = false;  // the shell logs in once and keeps the session
  // While the session is one kept between runs (session_store.h): the cookie lines its
  // file holds.
  bool session_kept = false;
  std::vector<std::string> kept_cookies;
  std::string login_failure;  // why the last login got no usable answer (ASCII)

  Context();
  ~Context();
};

// Text of the core (GBK) for the terminal and JSON (UTF-8), and back.
std::string to_terminal(const std::string& gbk);
std::string from_terminal(const std::string& utf8);
// A text of the service for one column of a text line: to_terminal, with every control
// character (tabs and line ends included) written as \xHH,
// so that no name can move the cursor, retitle or clear the terminal, or break the
// columns. JSON output carries the texts unchanged (its escaping is the reader's).
std::string to_column(const std::string& gbk);
// The GBK form of a text typed on the terminal, or false when some character of it has
// no GBK form (it would reach the service, or the file system, as another name).
bool gbk_of_argument(const std::string& utf8, std::string& gbk);

// Prints the command's outcome: the JSON document with --json (one line, or indented
// with --pretty), else the text lines.
void emit(const Context& ctx, const Json& document, const std::string& text);
// emit() of the envelope {"ok": true, "result": result}.
void emit_result(const Context& ctx, Json result, const std::string& text);
// One line on standard error, in UTF-8.
void warn(const std::string& utf8);

// The password to use, from the first source that has one: --password, --password-file,
// --password-stdin, CORVANE_PASSWORD, a password file named by the environment or the
// configuration file, else a prompt when standard input is a terminal (asked twice with
// confirm). Leaves ctx.options.password set and password_given true. EXIT_OK, or the
// status to end with (the reason already reported); no source and no terminal leaves the
// password empty with EXIT_OK, the service then says what it says to an empty password.
int obtain_password(Context& ctx, bool confirm = false);

// Logs in with the global options; prints nothing on success. Returns the exit status
// to end with when the login failed, or EXIT_OK. A successful login is kept for the
// next runs (session_store.h) unless --no-session; a failed one leaves none kept.
int login_with_options(Context& ctx, std::string* result_text = nullptr);
// What a command needs besides an open session.
enum class LoginNeeds {
  session,
  owner_password,  // the owner's password too (the back end asks for it again)
};
// An open session once per context: the commands call it first, and in the shell every
// command after the first finds the session open. The session the last run kept is
// taken up without a login when the service still accepts it (checked once; a
// session it no longer accepts is replaced by a new login), else login_with_options.
int ensure_login(Context& ctx, LoginNeeds needs = LoginNeeds::session);
// Writes the kept session down again when the service replaced its cookies during the
// run (a visitor's session it no longer knew gets a new cookie, which the next run must
// send, or it would count as one more visitor). Called when the command ended.
void update_kept_session(Context& ctx);

// Whether the service answers at all: any HTTP answer from the space's home page
// counts, an error page included. Failed operations ask it to tell a refusal (the
// service answered, EXIT_REFUSED) from a network failure (nothing answered,
// EXIT_NETWORK), since the operations themselves report both as an empty result.
bool service_answers(const Context& ctx);
// "http://" + account + "." + domain + "/", the page service_answers asks for (GBK).
std::string home_page_url(const Context& ctx);
int failure_status(const Context& ctx);
// Ends a command that did not succeed: the message on standard error and, with --json,
// {"ok": false, "error": {"code": code, "message": message, "exit": status}} on standard
// output. code: a stable word (json_output.h); without one, the word of the status.
// Returns status.
int fail(const Context& ctx, int status, const std::string& utf8_message, const char* code = nullptr);
// The --json part of fail() alone, for a command that printed its message itself.
void emit_failure(const Context& ctx, int status, const std::string& utf8_message,
                  const char* code = nullptr);
// fail() with failure_status() and the result text (GBK) of the operation.
int fail_operation(const Context& ctx, const std::string& gbk_result);
// Ends a command whose operation succeeded: result (GBK) as the text line, or with
// --json {"ok": true, "result": {"message": result, ...the extra members}}.
int succeed(const Context& ctx, const std::string& gbk_result, Json extra = {});

// The arguments of a command after its name: options (and their values) apart from the
// positional arguments. "--" ends the options; "--name=value" is accepted too.
struct CommandArgs {
  std::vector<std::string> positional;
  std::map<std::string, std::string> values;
  bool has(const std::string& option) const { return values.count(option) != 0; }
};
// value_options: the options of the command, each taking a value ("-o", "--to", ...).
// False (with a message) for an unknown option or a missing value.
// flag_options: options without a value ("--flatten").
bool parse_command_args(const std::vector<std::string>& args,
                        const std::vector<std::string>& value_options, CommandArgs& out,
                        const std::vector<std::string>& flag_options = {});
// The desktop client offers the download records, the deleted files and their recovery
// to the owner only; false (after the message, status set) for a visitor session.
bool require_owner(const Context& ctx, const char* command_name, int& status);

// The exit status for a transfer that failed for the given reason.
int transfer_failure_status(core::FailureKind failure);

// Prints "corvane-cli: usage: corvane-cli [options] NAME USAGE (see corvane-cli NAME
// --help)" for the named command, one line (and with --json the usage error's
// document); EXIT_USAGE.
int usage_error(const char* command_name);

// --- The space's tree as the listings show it (cmd_listing.cpp) ---

// Rows are the core's typed entries: a root directory (id = its number, raw_id = its
// key), a sub-directory, or a file (raw_size = the size text the listing shows).
using DirectoryRow = core::Entry;
using ListingRow = core::Entry;
inline bool is_subdirectory(const ListingRow& row) { return row.kind == core::EntryKind::subdirectory; }

// Where a command works: "DIR" or "DIR/SUBDIR" (UTF-8 on the command line).
struct Place {
  std::string directory;     // number, as the directory listing shows it
  std::string subdirectory;  // GBK name; empty for the directory itself
};
bool parse_place(const std::string& utf8, Place& place);

// The root directories; EXIT_OK, or the status to end with.
int read_directories(Context& ctx, std::vector<DirectoryRow>& rows);
// The directory row numbered number among rows; nullptr when there is none.
const DirectoryRow* find_directory(const std::vector<DirectoryRow>& rows,
                                   const std::string& number);
// The rows shown at place, read the way the desktop client navigates: the directory
// listing first (the number must be one of its directories), then the directory's files
// (access password asked for when the service wants it), then, for a sub-directory, its
// files from the same answer. upload_code receives the directory's upload code.
// EXIT_OK, or the status to end with (the reason already reported).
int read_place(Context& ctx, const Place& place, std::vector<ListingRow>& rows,
               std::string* upload_code = nullptr, std::vector<DirectoryRow>* directories = nullptr);
// The first row named name (GBK), in listing order; nullptr when there is none.
const ListingRow* find_row(const std::vector<ListingRow>& rows, const std::string& name,
                           bool files_only = false);

// Paths by name: DIR[/SUBDIR][/NAME] with DIR a number or a name, by the rules of
// core/remote_path.h. utf8_name, when given, is one more part taken whole (the
// two-argument forms "rm DIR NAME", where NAME may hold anything); id is --id. Fills
// resolved and returns EXIT_OK, else the status to end with, the reason reported:
// EXIT_USAGE for a path that cannot name what the command works on or that names more
// than one entry (the candidates listed with their numbers or ids), EXIT_NOT_FOUND, or
// the status of a listing that failed. A directory listing read becomes the session's
// current directory (and upload code), as read_place does.
// directories, when given, are the root directories already read (no request is made
// for them: --to DIR of a move).
int resolve_path(Context& ctx, const std::string& utf8_path, const core::PathQuery& query,
                 core::ResolvedPath& resolved, const std::string* utf8_name = nullptr,
                 const std::vector<DirectoryRow>* directories = nullptr);
// query.id from the command's --id, when given; false (after the message, status set)
// for an empty one.
bool id_option(const Context& ctx, const CommandArgs& a, core::PathQuery& query, int& status);

using CommandFunction = int (*)(Context&, const std::vector<std::string>& args);

// An option of a command, after the command's name.
struct CommandOption {
  const char* name;         // "-o", "--to", ...
  const char* value_name;   // "DIR", ...; nullptr for a flag
  const char* description;
};

struct Command {
  const char* name;
  const char* usage;    // arguments, after the name
  const char* summary;  // one line for --help
  CommandFunction run;
  std::vector<CommandOption> options;
};

const std::vector<Command>& commands();
const Command* find_command(const std::string& name);
// The text of corvane-cli --help.
void print_help();
// The exit statuses as --help explains them.
extern const char* const EXIT_STATUS_HELP;

// Reads the command line (and the environment and the configuration file) into ctx's
// options; the command to run and its arguments, in the form the command functions
// read, go to command and args. Prints help, the version or a usage error itself:
// returns false with the status to end with in status.
bool parse_command_line(int argc, char** argv, Context& ctx, const Command*& command,
                        std::vector<std::string>& args, int& status);

// Fills the options the command line did not give from the environment (CORVANE_*), then
// from the configuration file: --config FILE, else CORVANE_CONFIG, else cli.toml or
// cli.ini in the corvane configuration folder. given holds the options the command line
// gave ("--account", ...). False (after the message) for a configuration file that
// cannot be read or a value that is not valid; status then holds the status to end with.
bool apply_settings(GlobalOptions& options, const std::vector<std::string>& given, int& status);

// Commands.
int command_login(Context& ctx, const std::vector<std::string>& args);
int command_logout(Context& ctx, const std::vector<std::string>& args);
int command_dirs(Context& ctx, const std::vector<std::string>& args);
int command_ls(Context& ctx, const std::vector<std::string>& args);
int command_get(Context& ctx, const std::vector<std::string>& args);
int command_put(Context& ctx, const std::vector<std::string>& args);
int command_cat(Context& ctx, const std::vector<std::string>& args);
int command_rm(Context& ctx, const std::vector<std::string>& args);
int command_rmdir(Context& ctx, const std::vector<std::string>& args);
int command_mkdir(Context& ctx, const std::vector<std::string>& args);
int command_edit_dir(Context& ctx, const std::vector<std::string>& args);
int command_rename(Context& ctx, const std::vector<std::string>& args);
int command_edit_subdir(Context& ctx, const std::vector<std::string>& args);
int command_status(Context& ctx, const std::vector<std::string>& args);
int command_online(Context& ctx, const std::vector<std::string>& args);
int command_downloads(Context& ctx, const std::vector<std::string>& args);
int command_deleted(Context& ctx, const std::vector<std::string>& args);
int command_restore(Context& ctx, const std::vector<std::string>& args);
int command_register(Context& ctx, const std::vector<std::string>& args);
int command_link(Context& ctx, const std::vector<std::string>& args);
int command_shell(Context& ctx, const std::vector<std::string>& args);

}  // namespace corvane::cli
