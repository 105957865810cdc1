#pragma once
// How texts for people (help, the manual page, error messages) name the folders of
// paths.h on this system: the environment variable that places a folder, how to write
// it, where it is when the variable is unset, and why there may be none. The program
// itself finds the folders through paths.h; these texts only describe them.
#include <string>
#include <string_view>

namespace corvane::platform {

struct FolderNames {
  std::string variable;  // the environment variable: "XDG_STATE_HOME", "LOCALAPPDATA"
  std::string place;     // the folder written with it: "$XDG_STATE_HOME/corvane"
  std::string fallback;  // the folder when the variable is unset; "" when there is none
  std::string missing;   // why there is no folder: "neither XDG_STATE_HOME nor HOME is set"
  char separator = '/';  // what joins a file name to place
};

// The folder of state_directory(name) (sessions, history).
FolderNames state_folder_names(std::string_view name);

// The folder of user_config_directory(name) (a command-line program's settings).
FolderNames user_config_folder_names(std::string_view name);

}  // namespace corvane::platform
