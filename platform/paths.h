#pragma once
// Where GBK path texts meet the file system. Paths inside the core are GBK texts; they
// become native paths only here. The shell-style routines step through a path character
// by character, so a trail byte that happens to be "\\" (as in 誠, D5 5C) is never taken
// for a separator.
#include <filesystem>
#include <string>
#include <string_view>

namespace corvane::platform {

// The user's temporary directory as a GBK text that ends in a separator.
// POSIX: $TMPDIR when set and non-empty, else /tmp. Windows: GetTempPathA.
std::string temp_directory();

// The folder a program keeps its settings in, named name (GBK), as a GBK text that ends
// in a separator; "" when there is none. POSIX: name in $XDG_CONFIG_HOME when that is an
// absolute path with a GBK form, else in $HOME/.config. Windows: the temporary
// directory, where the settings file has always been looked for (name is not used).
std::string config_directory(std::string_view name);

// The folder a command-line program keeps its settings in, named name (GBK), as a GBK
// text that ends in a separator; "" when there is none. POSIX: as config_directory.
// Windows: name in the user's roaming application data (%APPDATA%), "" when that is
// unset or has no GBK form.
std::string user_config_directory(std::string_view name);

// The folder a program keeps its per-user state in (history, sessions kept between
// runs), named name (ASCII), as a native path; empty when there is none. POSIX: name in
// $XDG_STATE_HOME when that is an absolute path, else in $HOME/.local/state (HOME
// absolute too). Windows: name in the user's local application data (%LOCALAPPDATA%),
// taken as the wide text it is, so a profile folder of any name works.
std::filesystem::path state_directory(std::string_view name);

// Creates the GBK directory path and its missing parents; a folder made here (the last
// one) is open to its owner only (0700 on POSIX). True when the path is a directory of
// the current user afterwards, never when it is a symbolic link.
bool make_private_directory(std::string_view gbk_path);

enum class TakeOver {
  moved,           // the file now lives at the new place and no longer at the old one
  nothing,         // there was no file at the old place
  target_exists,   // a file at the new place wins; the old one is left as it was
  refused,         // the old entry is not a regular file of the current user: left alone
  failed,          // reading or writing failed; both places are as they were
};

// Moves the regular file from to the path to (both GBK), also across file systems, but
// never over an existing entry at to. The new file is open to its owner only (0600 on
// POSIX). The old file is removed only once the new one is complete in place.
TakeOver take_over_file(std::string_view from, std::string_view to);

// The directory downloads go to, named name (GBK), with no final separator: "C:\\" + name
// on Windows; elsewhere name in the home directory when a folder of that name is already
// there, else name in the desktop's download folder (XDG_DOWNLOAD_DIR of user-dirs.dirs,
// when it names an existing folder), else name in the home directory ($HOME, the
// temporary directory when it is unset or has no GBK form).
std::string download_root(std::string_view name);

// The extension of the last path component with its dot, "" when there is none: the
// last "." after the last "\\", "/" or space ("a.b c" has none, "x." gives ".").
std::string path_find_extension(std::string_view path);

// The part after the last "\\", "/" or ":" that is followed by a character other than
// a separator; the whole text when there is none ("C:\\d\\a.txt" gives "a.txt",
// "C:\\d\\" gives "d\\").
std::string path_find_file_name(std::string_view path);

// True when the GBK path names an existing directory.
bool path_is_directory(std::string_view gbk_path);

// The path a UTF-8 text names (a path typed on the command line or set in the
// environment): POSIX the bytes as they are; Windows the text as UTF-16 (a
// std::filesystem::path made from a std::string there takes it byte by byte).
std::filesystem::path path_from_utf8(std::string_view utf8);

// The native form of a GBK path (POSIX: UTF-8 bytes; Windows: UTF-16), and back.
std::filesystem::path native_path(std::string_view gbk_path);
std::string gbk_from_native(const std::filesystem::path& path);

}  // namespace corvane::platform
