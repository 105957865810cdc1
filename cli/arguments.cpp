// The command line: global options anywhere (before or after the command, also as
// --name=value), each command with its own options and its own --help. CLI11 reports
// its parse errors as exceptions; they end here, as a usage error.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdlib>
#include <tuple>
#include <iostream>
#include <map>

#include "cli/cli.h"
#include "cli/docs.h"
#include "cli/json_output.h"
#include "cli/settings.h"
#include "corvane/version.h"
#include "platform/console.h"

namespace corvane::cli {

namespace {

// What one command's parse collects.
struct CommandValues {
  const Command* command = nullptr;
  CLI::App* app = nullptr;
  std::vector<std::string> positional;
  std::map<std::string, std::string> values;  // by option name
  std::map<std::string, CLI::Option*> options;
};

// One line: the message and where to read more; with --json also the usage error's
// document on standard output.
int usage_failure(const std::string& message, const std::string& command_name) {
  std::string line = "corvane-cli: " + message;
  std::replace(line.begin(), line.end(), '\n', ' ');
  line += " (see corvane-cli " + (command_name.empty() ? "" : command_name + " ") + "--help)";
  warn(line);
  print_failure_envelope(EXIT_USAGE, line);
  return EXIT_USAGE;
}

// What the command line and the environment say of --json and --pretty before the
// command line is read, so that a script asking for JSON gets its usage errors as JSON.
OutputStyle early_output_style(int argc, char** argv) {
  OutputStyle style;
  bool json_given = false, pretty_given = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--") break;
    for (auto [name, value, given] : {std::tuple{"--json", &style.json, &json_given},
                                      std::tuple{"--pretty", &style.pretty, &pretty_given}}) {
      const std::string n = name;
      if (a == n) {
        *value = *given = true;
      } else if (a.rfind(n + "=", 0) == 0) {
        *given = true;
        if (!flag_value(a.substr(n.size() + 1), *value)) *value = false;
      }
    }
  }
  for (auto [variable, value, given] : {std::tuple{"CORVANE_JSON", &style.json, json_given},
                                        std::tuple{"CORVANE_PRETTY", &style.pretty, pretty_given}}) {
    const std::optional<std::string> text = given ? std::nullopt : platform::environment_text(variable);
    if (text && !flag_value(*text, *value)) *value = false;
  }
  return style;
}

std::string command_footer(const Command& c) {
  return std::string("\nusage: corvane-cli [options] ") + c.name + (c.usage[0] ? " " : "") + c.usage +
         "\n\nThe global options (see corvane-cli --help) may come before or after the "
         "command.\n\n" + EXIT_STATUS_HELP;
}

}  // namespace

bool parse_command_line(int argc, char** argv, Context& ctx, const Command*& command,
                        std::vector<std::string>& args, int& status) {
  // Hidden: the completion scripts and the manual page, which the build makes.
  if (generate_docs_if_asked(argc, argv, status)) return false;

  set_output_style(early_output_style(argc, argv));
  CLI::App app("A command-line client for a Corvane personal cloud-disk space.", "corvane-cli");
  app.set_help_flag("-h,--help", "this text");
  app.set_version_flag("--version", std::string("corvane-cli ") + version());
  // Global options after the command's name reach the main parser too.
  app.fallthrough();
  // One command per run: a later word that names a command ("rm 1 status", "help get")
  // is an argument of the first.
  app.require_subcommand(0, 1);

  std::map<std::string, std::string> global_values;
  std::map<std::string, CLI::Option*> global_options;
  for (const Setting& s : settings()) {
    CLI::Option* option =
        s.value_name ? app.add_option(s.option, global_values[s.option], s.description)->type_name(s.value_name)
                     : app.add_flag(s.option, s.description)->disable_flag_override();
    if (s.environment) option->description(std::string(s.description) + " ($" + s.environment + ")");
    global_options[s.option] = option;
  }
  std::string config_file;
  CLI::Option* config_option =
      app.add_option("--config", config_file, "the configuration file ($CORVANE_CONFIG)")->type_name("FILE");

  // A word where a command belongs that names none.
  std::vector<std::string> stray;
  app.add_option("COMMAND", stray)->group("");

  std::vector<CommandValues> parsed(commands().size());
  for (std::size_t i = 0; i < commands().size(); ++i) {
    const Command& c = commands()[i];
    CommandValues& v = parsed[i];
    v.command = &c;
    v.app = app.add_subcommand(c.name, c.summary);
    v.app->fallthrough();
    v.app->footer(command_footer(c));
    v.app->add_option("ARGS", v.positional, c.usage[0] ? c.usage : "(none)");
    for (const CommandOption& o : c.options) {
      CLI::Option* option = o.value_name
                                ? v.app->add_option(o.name, v.values[o.name], o.description)->type_name(o.value_name)
                                : v.app->add_flag(o.name, o.description)->disable_flag_override();
      v.options[o.name] = option;
    }
  }
  std::vector<std::string> help_topic;
  CLI::App* help = app.add_subcommand("help", "this text, or the help of COMMAND");
  // help get: get is the topic here, not the command to run.
  help->fallthrough(false);
  help->add_option("COMMAND", help_topic);

  std::string selected_name;
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    const auto selected = app.get_subcommands();
    if (selected.empty())
      print_help();
    else
      std::cout << selected.front()->help("corvane-cli");
    status = EXIT_OK;
    return false;
  } catch (const CLI::CallForVersion& e) {
    std::cout << e.what() << "\n";
    status = EXIT_OK;
    return false;
  } catch (const CLI::ParseError& e) {
    const auto selected = app.get_subcommands();
    status = usage_failure(e.what(), selected.empty() ? std::string() : selected.front()->get_name());
    return false;
  }

  if (!stray.empty()) {
    status = usage_failure("unknown command " + stray.front(), "");
    return false;
  }
  if (help->parsed()) {
    status = EXIT_OK;
    if (help_topic.empty()) {
      print_help();
    } else if (CLI::App* topic = find_command(help_topic.front()) ? app.get_subcommand(help_topic.front()) : nullptr) {
      std::cout << topic->help("corvane-cli");
    } else {
      status = usage_failure("no command " + help_topic.front(), "");
    }
    return false;
  }
  const CommandValues* chosen = nullptr;
  for (const CommandValues& v : parsed)
    if (v.app->parsed()) chosen = &v;
  if (!chosen) {
    status = usage_failure("a command is missing", "");
    return false;
  }

  GlobalOptions& o = ctx.options;
  std::vector<std::string> given;
  std::string error;
  for (const Setting& s : settings()) {
    CLI::Option* option = global_options[s.option];
    if (option->count() == 0) continue;
    given.push_back(s.option);
    if (!s.set(o, s.value_name ? global_values[s.option] : "true", error)) {
      status = usage_failure(error, "");
      return false;
    }
  }
  if (global_options["--password"]->count() > 0) o.password_on_command_line = true;
  const int password_sources = static_cast<int>(global_options["--password"]->count() > 0) +
                               static_cast<int>(global_options["--password-file"]->count() > 0) +
                               static_cast<int>(global_options["--password-stdin"]->count() > 0);
  if (password_sources > 1) {
    status = usage_failure("--password, --password-file and --password-stdin exclude each other", "");
    return false;
  }
  if (config_option->count() > 0) o.config_file = config_file;
  if (!apply_settings(o, given, status)) {
    print_failure_envelope(status, "corvane-cli: the settings could not be read (see standard error)");
    return false;
  }
  set_output_style({o.json, o.pretty});
  // A visitor reads no password: the line meant for it would reach the shell, or a
  // captcha question, as an answer.
  if (o.visitor && o.password_stdin) {
    status = usage_failure("a visitor session reads no password (--password-stdin)", "");
    return false;
  }

  // The command's arguments in the form its function reads (the shell's form): its
  // options first, then "--" and the positional arguments, so that a name that starts
  // with "-" stays a name.
  command = chosen->command;
  args.clear();
  for (const CommandOption& option : command->options) {
    if (chosen->options.at(option.name)->count() == 0) continue;
    args.push_back(option.name);
    if (option.value_name) args.push_back(chosen->values.at(option.name));
  }
  if (!chosen->positional.empty()) {
    args.push_back("--");
    args.insert(args.end(), chosen->positional.begin(), chosen->positional.end());
  }
  return true;
}

}  // namespace corvane::cli
