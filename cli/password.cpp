// The owner's password (and a new space's): from a file, standard input, the
// environment or the command line, else typed on the terminal without echo.
#include <filesystem>
#include <fstream>
#include <iostream>

#include "cli/cli.h"
#include "cli/terminal_prompter.h"
#include "platform/console.h"
#include "platform/paths.h"
#include "platform/private_files.h"
#include "platform/terminal.h"

namespace corvane::cli {

namespace {

constexpr const char* ARGV_WARNING =
    "corvane-cli: warning: a password on the command line can be seen by other users of this "
    "machine; use --password-file, --password-stdin or CORVANE_PASSWORD";

// Reads a password typed at the terminal without echo.
std::string ask_password(const char* prompt) {
  platform::EchoOff quiet;
  std::cerr << prompt << std::flush;
  std::string line;
  TerminalPrompter::read_line(line);
  std::cerr << "\n";
  return line;
}

// The first line of the file, without its line end. A file that others may read is
// used, with a warning: refusing it would break scripts that work today.
int read_password_file(const Context& ctx, const std::string& path, std::string& password) {
  const std::filesystem::path file = platform::path_from_utf8(path);
  std::ifstream in(file, std::ios::binary);
  if (!in) return fail(ctx, EXIT_LOCAL, "corvane-cli: cannot read the password file " + path);
  if (platform::others_may_read(file))
    warn("corvane-cli: warning: the password file " + path +
         " can be read by other users of this machine (chmod 600 it)");
  password.clear();
  std::getline(in, password);
  if (!password.empty() && password.back() == '\r') password.pop_back();
  return EXIT_OK;
}

}  // namespace

int obtain_password(Context& ctx, bool confirm) {
  GlobalOptions& o = ctx.options;
  if (o.password_given) {
    // Warned once per run, also when the shell asks for it again.
    if (o.password_on_command_line) warn(ARGV_WARNING);
    o.password_on_command_line = false;
    return EXIT_OK;
  }
  if (!o.password_file.empty()) {
    if (int s = read_password_file(ctx, o.password_file, o.password)) return s;
    o.password_given = true;
    return EXIT_OK;
  }
  const bool terminal = platform::is_terminal(platform::StandardStream::input);
  if (o.password_stdin && !terminal) {
    // The first line only: the lines after it answer the captcha, or drive the shell.
    TerminalPrompter::read_line(o.password);
    o.password_given = true;
    return EXIT_OK;
  }
  if (!terminal) return EXIT_OK;
  o.password = ask_password("password: ");
  if (confirm && ask_password("password again: ") != o.password)
    return fail(ctx, EXIT_USAGE, "corvane-cli: the two passwords differ");
  o.password_given = true;
  return EXIT_OK;
}

}  // namespace corvane::cli
