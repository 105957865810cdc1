#pragma once
// The global options as settings: the name each has on the command line, in the
// environment and in the configuration file, and how a text becomes its value.
#include <string>
#include <vector>

#include "cli/cli.h"

namespace corvane::cli {

struct Setting {
  const char* option;       // "--account"
  const char* value_name;   // "NAME"; nullptr for a flag
  const char* environment;  // "CORVANE_ACCOUNT"; nullptr when the environment has none
  bool in_config_file;      // whether the configuration file may set it
  const char* description;  // one line for the help of a command
  // Sets the option from text (a flag: "true", "1", "yes", "on" or "false", "0", "no",
  // "off"); false with error set for a text that is no valid value.
  bool (*set)(GlobalOptions& options, const std::string& text, std::string& error);
};

// The settings, in the order --help shows them.
const std::vector<Setting>& settings();
const Setting* find_setting(const std::string& option);

// The value a flag's text stands for; false when it stands for none.
bool flag_value(const std::string& text, bool& value);

}  // namespace corvane::cli
