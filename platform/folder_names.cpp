#include "platform/folder_names.h"

namespace corvane::platform {

namespace {

FolderNames make(const char* variable, std::string_view name, std::string fallback, std::string missing) {
  FolderNames names;
  names.variable = variable;
#ifdef _WIN32
  names.separator = '\\';
  names.place = "%" + names.variable + "%\\" + std::string(name);
#else
  names.separator = '/';
  names.place = "$" + names.variable + "/" + std::string(name);
#endif
  names.fallback = std::move(fallback);
  names.missing = std::move(missing);
  return names;
}

}  // namespace

FolderNames state_folder_names(std::string_view name) {
#ifdef _WIN32
  // Windows has no fallback folder, so fallback is empty and missing gives the reason.
  return make("LOCALAPPDATA", name, "", "LOCALAPPDATA is not set to a full path");
#else
  return make("XDG_STATE_HOME", name, "~/.local/state/" + std::string(name),
              "neither XDG_STATE_HOME nor HOME is set");
#endif
}

FolderNames user_config_folder_names(std::string_view name) {
#ifdef _WIN32
  return make("APPDATA", name, "", "APPDATA is not set");
#else
  return make("XDG_CONFIG_HOME", name, "~/.config/" + std::string(name),
              "neither XDG_CONFIG_HOME nor HOME is set");
#endif
}

}  // namespace corvane::platform
