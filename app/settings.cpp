#include "app/settings.h"

#include <filesystem>
#include <system_error>

#include "platform/ini_file.h"
#include "platform/paths.h"

namespace corvane {

namespace {

std::string configuration_folder() { return platform::config_directory(SETTINGS_FOLDER_NAME); }

bool entry_exists(const std::string& gbk_path) {
  std::error_code ec;
  return std::filesystem::symlink_status(platform::native_path(gbk_path), ec).type() !=
         std::filesystem::file_type::not_found;
}

// The file to use now. The configuration folder is made for a write, or when a file in
// the old place waits to be taken over; a read with nothing to take over creates
// nothing. Without a usable folder the old place serves, as it always did.
std::string usable_file(bool for_write) {
  const std::string folder = configuration_folder();
  const std::string legacy = legacy_settings_file();
  if (folder.empty()) return legacy;
  const bool legacy_waiting = entry_exists(legacy);
  if (for_write || legacy_waiting) platform::make_private_directory(folder);
  if (!platform::path_is_directory(folder)) return legacy;
  const std::string target = folder + std::string(SETTINGS_FILE_NAME);
  if (legacy_waiting) platform::take_over_file(legacy, target);
  return target;
}

std::string read_in(std::string_view section, std::string_view key) {
  return platform::read_profile_string(usable_file(false), section, key, SETTINGS_BUFFER_SIZE);
}

bool write_in(std::string_view section, std::string_view key, std::string_view value) {
  return platform::write_profile_string(usable_file(true), section, key, value);
}

}  // namespace

std::string settings_file() {
  const std::string folder = configuration_folder();
  return folder.empty() ? legacy_settings_file() : folder + std::string(SETTINGS_FILE_NAME);
}

std::string legacy_settings_file() {
  return platform::temp_directory() + std::string(SETTINGS_FILE_NAME);
}

std::string read_setting(std::string_view key) { return read_in(SETTINGS_SECTION, key); }

bool write_setting(std::string_view key, std::string_view value) {
  return write_in(SETTINGS_SECTION, key, value);
}

void clear_saved_login() {
  write_setting(SETTING_USER, "");
  write_setting(SETTING_PASS, "");
}

std::string read_preference(std::string_view key) { return read_in(PREFERENCES_SECTION, key); }

bool write_preference(std::string_view key, std::string_view value) {
  return write_in(PREFERENCES_SECTION, key, value);
}

}  // namespace corvane
