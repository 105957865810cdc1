#pragma once
// The settings file "cv.ini": section "corv512" holds only the remembered account
// ("user") and its password ("pass"), in plain text; section "corvane" holds the
// desktop client's own preferences. Keys and values are GBK texts.
//
// The file lives in the user's configuration folder ("corvane" in $XDG_CONFIG_HOME or
// ~/.config), open to the user only. It used to live in the temporary directory, which
// many systems empty at every boot, so a remembered login did not survive a restart: a
// file still found there is moved over the first time the settings are used.
#include <cstddef>
#include <string>
#include <string_view>

namespace corvane {

inline constexpr std::string_view SETTINGS_FILE_NAME = "cv.ini";
inline constexpr std::string_view SETTINGS_FOLDER_NAME = "corvane";
inline constexpr std::string_view SETTINGS_SECTION = "corv512";
inline constexpr std::string_view SETTING_USER = "user";
inline constexpr std::string_view SETTING_PASS = "pass";
inline constexpr std::size_t SETTINGS_BUFFER_SIZE = 10240;

// The desktop client's preferences, beside the remembered login in the same file.
inline constexpr std::string_view PREFERENCES_SECTION = "corvane";
inline constexpr std::string_view PREFERENCE_DOWNLOAD_DIRECTORY = "download_directory";
inline constexpr std::string_view PREFERENCE_TRANSFERS = "transfers";  // "1" to "5"
inline constexpr std::string_view PREFERENCE_LANGUAGE = "language";    // "", "zh" or "en"
inline constexpr std::string_view PREFERENCE_WINDOW = "window";        // "x,y,width,height"

// The full path of the settings file (GBK) in the configuration folder; the temporary
// directory's when there is no configuration folder (no home directory). When the
// folder cannot be made, reads and writes keep using the temporary directory's file.
std::string settings_file();

// Where the settings file was kept before (GBK): the temporary directory. A file found
// there is moved to settings_file() by the first read or write: the old file is removed
// after the move, and a file already in the new place is never overwritten (the old one
// is then left as it was).
std::string legacy_settings_file();

// The value of key, "" when the key or the file is missing or the file is unreadable.
std::string read_setting(std::string_view key);

// Writes key = value, creating the file and the section when needed; an empty value
// writes the key with an empty value. Failures are not reported to the user; the
// result is there for the tests.
bool write_setting(std::string_view key, std::string_view value);

// Forgets the remembered login: "" to "user", then "" to "pass".
void clear_saved_login();

// The same for the preferences section.
std::string read_preference(std::string_view key);
bool write_preference(std::string_view key, std::string_view value);

}  // namespace corvane
