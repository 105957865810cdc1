// Where the global options come from when the command line does not give them: the
// environment, then the configuration file, then the defaults.
#include "cli/settings.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/console.h"
#include "platform/paths.h"

namespace corvane::cli {

namespace {

// Text options take any string, the empty one included, so this never fails.
bool set_text(std::string& into, const std::string& text) {
  into = text;
  return true;
}

// Accepts what flag_value accepts, with case ignored. On any other text, into keeps its value and
// error names the option, e.g. --json takes true or false, not "maybe".
bool set_flag(bool& into, const std::string& text, const char* option, std::string& error) {
  if (flag_value(text, into)) return true;
  error = std::string(option) + " takes true or false, not \"" + text + "\"";
  return false;
}

bool set_transfers(GlobalOptions& o, const std::string& text, std::string& error) {
  int n = 0;
  // The text must be at most two characters, all digits, so std::stoi below cannot throw or
  // overflow. The empty text fails at once because the loop can only keep false.
  bool digits = !text.empty() && text.size() <= 2;
  for (const char c : text) digits = digits && c >= '0' && c <= '9';
  if (digits) n = std::stoi(text);
  // Zero passes the digit check and is turned away here: "0" and "17" both fail, while "8" sets 8.
  if (!digits || n < 1 || n > 16) {
    error = "--transfers takes a number from 1 to 16, not \"" + text + "\"";
    return false;
  }
  o.transfers = n;
  return true;
}

bool set_retries(GlobalOptions& o, const std::string& text, std::string& error) {
  // A limit of two digits gives the range 0 to 99 with no further check; "007" fails on its length
  // although its value would fit.
  bool digits = !text.empty() && text.size() <= 2;
  for (const char c : text) digits = digits && c >= '0' && c <= '9';
  if (!digits) {
    error = "--retries takes a number from 0 to 99, not \"" + text + "\"";
    return false;
  }
  o.retries = std::stoi(text);
  return true;
}

// "5s", "500ms", "1m", "1h" or a number of seconds; "0" turns the lines off.
bool set_stats(GlobalOptions& o, const std::string& text, std::string& error) {
  // Counts the leading digits; the rest must be exactly one of the units. For example, "1.5s"
  // leaves ".5s", which gets factor 0 and fails.
  std::size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  const std::string unit = text.substr(digits);
  long long factor = unit.empty() || unit == "s" ? 1000 : unit == "ms" ? 1 : unit == "m" ? 60000 : unit == "h" ? 3600000 : 0;
  if (digits == 0 || digits > 6 || factor == 0) {
    error = "--stats takes a time like 5s, 500ms or 1m (0 for none), not \"" + text + "\"";
    return false;
  }
  // Capped at one day so that an int holds it: "90m" gives 90 × 60000 = 5400000 ms, while "48h"
  // gives 172800000 and is cut to 86400000.
  o.stats_milliseconds = static_cast<int>(std::min<long long>(std::stoll(text.substr(0, digits)) * factor, 24LL * 3600000));
  return true;
}

// The environment variable's value; "" when it is unset. An empty variable counts as
// unset, so that CORVANE_DOMAIN= clears what a profile set.
std::string environment_value(const char* name) {
  // Settings without an environment variable have a null name and so always read as unset.
  return name ? platform::environment_text(name).value_or(std::string()) : std::string();
}

bool given_on_command_line(const std::vector<std::string>& given, const std::string& option) {
  return std::find(given.begin(), given.end(), option) != given.end();
}

// The configuration file to read: --config, else CORVANE_CONFIG, else cli.toml or cli.ini
// in the configuration folder when one of them exists. named tells whether the person
// named it (then it must exist).
std::filesystem::path config_path(const GlobalOptions& o, bool& named) {
  // An explicit source (command line or CORVANE_CONFIG) counts as named; only the fallback search
  // clears named.
  named = true;
  if (!o.config_file.empty()) return platform::path_from_utf8(o.config_file);
  const std::string from_environment = environment_value("CORVANE_CONFIG");
  if (!from_environment.empty()) return platform::path_from_utf8(from_environment);
  named = false;
  const std::string folder = platform::user_config_directory("corvane");
  if (folder.empty()) return {};
  // cli.toml is tried first, so it wins when both exist. A failed check sets the error_code and
  // counts as absent instead of throwing.
  for (const char* name : {"cli.toml", "cli.ini"}) {
    std::filesystem::path candidate = platform::native_path(folder + name);
    std::error_code ec;
    if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
  }
  return {};
}

}  // namespace

bool flag_value(const std::string& text, bool& value) {
  std::string t = text;
  // Lower-cased through unsigned char so that bytes above 127 never reach std::tolower as negative
  // values; "YES" and "On" match.
  std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (t == "1" || t == "true" || t == "yes" || t == "on") {
    value = true;
    return true;
  }
  if (t == "0" || t == "false" || t == "no" || t == "off") {
    value = false;
    return true;
  }
  return false;
}

const std::vector<Setting>& settings() {
  // Built once, on the first call, so the pointers find_setting hands out stay valid for the rest
  // of the run. --password-stdin and --password have in_config_file false, so the file never sets
  // them.
  static const std::vector<Setting> table = {
      {"--domain", "HOST[:PORT]", "CORVANE_DOMAIN", true, "the service's domain",
       [](GlobalOptions& o, const std::string& t, std::string&) { return set_text(o.domain, t); }},
      {"--main-host", "HOST[:PORT]", "CORVANE_MAIN_HOST", true, "back end and registration host",
       [](GlobalOptions& o, const std::string& t, std::string&) { return set_text(o.main_host, t); }},
      {"--shortener-host", "HOST[:PORT]", "CORVANE_SHORTENER_HOST", true, "address shortener",
       [](GlobalOptions& o, const std::string& t, std::string&) { return set_text(o.shortener_host, t); }},
      {"--account", "NAME", "CORVANE_ACCOUNT", true, "the space to log into",
       [](GlobalOptions& o, const std::string& t, std::string&) { return set_text(o.account, t); }},
      {"--password-file", "FILE", "CORVANE_PASSWORD_FILE", true,
       "the owner's password is the first line of FILE",
       [](GlobalOptions& o, const std::string& t, std::string&) { return set_text(o.password_file, t); }},
      {"--password-stdin", nullptr, nullptr, false,
       "the owner's password is the first line of standard input",
       [](GlobalOptions& o, const std::string& t, std::string& e) {
         return set_flag(o.password_stdin, t, "--password-stdin", e);
       }},
      {"--password", "PW", "CORVANE_PASSWORD", false,
       "the owner's password (on the command line other users can see it)",
       [](GlobalOptions& o, const std::string& t, std::string&) {
         o.password_given = true;
         return set_text(o.password, t);
       }},
      {"--visitor", nullptr, "CORVANE_VISITOR", true, "a visitor session (no password)",
       [](GlobalOptions& o, const std::string& t, std::string& e) { return set_flag(o.visitor, t, "--visitor", e); }},
      {"--proxy", "HOST:PORT", "CORVANE_PROXY", true, "HTTP proxy for the page requests and transfers",
       [](GlobalOptions& o, const std::string& t, std::string&) {
         // proxy_given marks the option as supplied even when the text is empty, as it is for a
         // configuration entry without a value.
         o.proxy_given = true;
         return set_text(o.proxy, t);
       }},
      {"--transfers", "N", "CORVANE_TRANSFERS", true, "transfers at once for get and put", set_transfers},
      {"--retries", "N", "CORVANE_RETRIES", true, "further tries of a failed transfer (default 3)",
       set_retries},
      {"--stats", "TIME", "CORVANE_STATS", true,
       "progress lines every TIME when standard error is no terminal (default 5s; 0: none)", set_stats},
      {"--json", nullptr, "CORVANE_JSON", true, "one JSON document on standard output",
       [](GlobalOptions& o, const std::string& t, std::string& e) { return set_flag(o.json, t, "--json", e); }},
      {"--no-session", nullptr, "CORVANE_NO_SESSION", true,
       "log in for this run only: no session kept from before or for later",
       [](GlobalOptions& o, const std::string& t, std::string& e) {
         return set_flag(o.no_session, t, "--no-session", e);
       }},
      {"--pretty", nullptr, "CORVANE_PRETTY", true, "JSON indented over several lines instead of one",
       [](GlobalOptions& o, const std::string& t, std::string& e) { return set_flag(o.pretty, t, "--pretty", e); }},
  };
  return table;
}

const Setting* find_setting(const std::string& option) {
  for (const auto& s : settings())
    if (option == s.option) return &s;
  return nullptr;
}

bool apply_settings(GlobalOptions& o, const std::vector<std::string>& given, int& status) {
  // The password's sources are one setting: any of them on the command line silences
  // the others, and a password from the environment silences a password file named in
  // the environment or the configuration file.
  const bool password_on_command_line = given_on_command_line(given, "--password") ||
                                        given_on_command_line(given, "--password-file") ||
                                        given_on_command_line(given, "--password-stdin");
  // done holds every option already settled, starting with those from the command line. A later
  // source skips any option listed here, so the command line beats the environment, which beats
  // the configuration file.
  std::vector<std::string> done = given;
  // All three password options join done at once, so neither the environment nor the file can add
  // a second password source.
  if (password_on_command_line) done.insert(done.end(), {"--password", "--password-file", "--password-stdin"});

  std::string error;
  for (const Setting& s : settings()) {
    if (given_on_command_line(done, s.option)) continue;
    const std::string value = environment_value(s.environment);
    if (value.empty()) continue;
    // The first bad value stops everything with EXIT_USAGE; settings applied before it stay in o.
    if (!s.set(o, value, error)) {
      warn(std::string("corvane-cli: ") + s.environment + ": " + error);
      status = EXIT_USAGE;
      return false;
    }
    // Recorded so that the configuration file cannot override a value the environment gave.
    done.push_back(s.option);
    if (std::string(s.option) == "--password") {
      o.password_from_environment = true;
      // Keeps a password-file entry in the configuration file from applying alongside the
      // environment's password.
      done.push_back("--password-file");
    }
  }

  bool named = false;
  const std::filesystem::path path = config_path(o, named);
  // No file was named and none was found: the defaults stay, and that counts as success.
  if (path.empty()) return true;
  std::vector<CLI::ConfigItem> items;
  try {
    std::ifstream in(path);
    if (!in) {
      // A file found by the folder search but unreadable is passed over; one the user named is an
      // error (EXIT_LOCAL).
      if (!named) return true;
      warn("corvane-cli: cannot read the configuration file " + path.string());
      status = EXIT_LOCAL;
      return false;
    }
    // Both forms read "name = value" lines; they differ in their comments (';' or '#').
    if (path.extension() == ".ini")
      items = CLI::ConfigINI().from_config(in);
    else
      items = CLI::ConfigTOML().from_config(in);
  } catch (const CLI::Error& e) {
    // Parse errors from CLI11's readers arrive as CLI::Error and count as a usage error.
    warn("corvane-cli: " + path.string() + ": " + e.what());
    status = EXIT_USAGE;
    return false;
  }
  o.config_file = path.string();
  for (const CLI::ConfigItem& item : items) {
    // Markers of a section's start and end.
    if (item.name == "++" || item.name == "--") continue;
    std::string name = item.name;
    // Underscores map to dashes, so password_file matches --password-file.
    std::replace(name.begin(), name.end(), '_', '-');
    // Only top-level names are settings; any item inside a section gets no match and is warned
    // about.
    const Setting* s = item.parents.empty() ? find_setting("--" + name) : nullptr;
    // Unknown names, and names barred from the file, are warned about and skipped rather than
    // treated as errors.
    if (!s || !s->in_config_file) {
      std::string full;
      for (const auto& p : item.parents) full += p + ".";
      warn("corvane-cli: " + path.string() + ": " + full + item.name +
           (name == "password" ? " is not read from a file of settings (use password-file)"
                               : " is no setting (ignored)"));
      continue;
    }
    // Skipped when already settled on the command line, in the environment or earlier in this
    // file, so for a name repeated in the file the first entry wins.
    if (given_on_command_line(done, s->option)) continue;
    // Only the first value of an item is used; an item without one gives the empty text.
    const std::string value = item.inputs.empty() ? std::string() : item.inputs.front();
    if (!s->set(o, value, error)) {
      warn("corvane-cli: " + path.string() + ": " + error);
      status = EXIT_USAGE;
      return false;
    }
    done.push_back(s->option);
  }
  return true;
}

}  // namespace corvane::cli
