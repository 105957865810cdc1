#include "platform/paths.h"

#include <cstdlib>
#include <fstream>
#include <system_error>

#include "platform/codepage.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/descriptor_io.h"
#endif

namespace corvane::platform {

namespace {

// The shell routines work on zero-terminated texts: nothing after a zero byte counts.
std::string_view up_to_zero(std::string_view text) { return text.substr(0, text.find('\0')); }

bool is_separator(char c) { return c == '\\' || c == '/'; }

#ifndef _WIN32

// The GBK form of an environment variable holding a path; "" when unset, empty or
// without a GBK form (such a path could not be reached through a GBK text).
std::string gbk_env_path(const char* name) {
  const char* env = std::getenv(name);
  if (!env || !*env) return {};
  std::string gbk = utf8_to_gbk(env);
  return gbk_to_utf8(gbk) == env ? gbk : std::string();
}

#endif

}  // namespace

std::string temp_directory() {
#ifdef _WIN32
  char buffer[MAX_PATH + 1];
  DWORD n = GetTempPathA(sizeof buffer, buffer);
  std::string dir = (n > 0 && n < sizeof buffer) ? std::string(buffer, n) : std::string();
  if (dir.empty() || dir.back() != '\\') dir.push_back('\\');
  return dir;
#else
  std::string dir = "/tmp";
  const char* env = std::getenv("TMPDIR");
  if (env && *env) {
    // A directory whose name has no GBK form cannot be reached through a GBK path; the
    // settings would silently go nowhere, so use the system default instead.
    std::string gbk = utf8_to_gbk(env);
    if (gbk_to_utf8(gbk) == env) dir = gbk;
  }
  if (dir.back() != '/') dir.push_back('/');
  return dir;
#endif
}

std::string config_directory(std::string_view name) {
#ifdef _WIN32
  (void)name;
  return temp_directory();
#else
  // Relative values are to be ignored: they would point somewhere else for every
  // working directory the program is started in.
  std::string base = gbk_env_path("XDG_CONFIG_HOME");
  if (base.empty() || base.front() != '/') {
    base = gbk_env_path("HOME");
    if (base.empty()) return {};
    if (base.back() != '/') base.push_back('/');
    base += ".config";
  }
  if (base.back() != '/') base.push_back('/');
  return base + std::string(name) + "/";
#endif
}

std::string user_config_directory(std::string_view name) {
#ifdef _WIN32
  const wchar_t* env = _wgetenv(L"APPDATA");
  if (!env || !*env) return {};
  std::u16string wide;
  for (; *env; ++env) wide.push_back(static_cast<char16_t>(*env));
  std::string base = utf16_to_gbk(wide);
  // A folder whose name has no GBK form cannot be reached through a GBK path.
  if (gbk_to_utf16(base) != wide) return {};
  if (base.back() != '\\' && base.back() != '/') base.push_back('\\');
  return base + std::string(name) + "\\";
#else
  return config_directory(name);
#endif
}

std::filesystem::path state_directory(std::string_view name) {
#ifdef _WIN32
  const wchar_t* env = _wgetenv(L"LOCALAPPDATA");
  if (!env || !*env) return {};
  std::filesystem::path base(env);
  if (!base.is_absolute()) return {};
  return base / std::string(name);
#else
  // Relative values are ignored: they would name another folder in every working
  // directory.
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state && state[0] == '/') return std::filesystem::path(state) / std::string(name);
  const char* home = std::getenv("HOME");
  if (!home || home[0] != '/') return {};
  return std::filesystem::path(home) / ".local" / "state" / std::string(name);
#endif
}

bool make_private_directory(std::string_view gbk_path) {
  if (up_to_zero(gbk_path).empty()) return false;
  std::filesystem::path dir = native_path(up_to_zero(gbk_path));
  std::error_code ec;
#ifdef _WIN32
  std::filesystem::create_directories(dir, ec);
  return std::filesystem::is_directory(dir, ec);
#else
  while (!dir.empty() && dir.filename().empty()) dir = dir.parent_path();  // "a/b/" is "a/b"
  if (!dir.parent_path().empty()) std::filesystem::create_directories(dir.parent_path(), ec);
  if (::mkdir(dir.c_str(), S_IRWXU) != 0 && errno != EEXIST) return false;
  struct stat st {};
  return ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
#endif
}

TakeOver take_over_file(std::string_view from, std::string_view to) {
  const std::filesystem::path old_path = native_path(up_to_zero(from));
  const std::filesystem::path new_path = native_path(up_to_zero(to));
  if (old_path.empty() || new_path.empty() || old_path == new_path) return TakeOver::nothing;
#ifdef _WIN32
  if (GetFileAttributesW(old_path.c_str()) == INVALID_FILE_ATTRIBUTES) return TakeOver::nothing;
  if (GetFileAttributesW(new_path.c_str()) != INVALID_FILE_ATTRIBUTES) return TakeOver::target_exists;
  return MoveFileExW(old_path.c_str(), new_path.c_str(), MOVEFILE_COPY_ALLOWED) ? TakeOver::moved
                                                                                : TakeOver::failed;
#else
  // The old place is often a shared temporary directory: a link or someone else's file
  // there is never followed, read or removed.
  int in = ::open(old_path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (in < 0) {
    if (errno == ENOENT) return TakeOver::nothing;
    return errno == ELOOP ? TakeOver::refused : TakeOver::failed;
  }
  struct stat old_st {};
  if (::fstat(in, &old_st) != 0 || !S_ISREG(old_st.st_mode) || old_st.st_uid != ::geteuid()) {
    ::close(in);
    return TakeOver::refused;
  }
  struct stat new_st {};
  if (::lstat(new_path.c_str(), &new_st) == 0) {
    ::close(in);
    return TakeOver::target_exists;
  }
  std::string content;
  const bool read_ok = read_all(in, content);
  ::close(in);
  if (!read_ok) return TakeOver::failed;

  // Written whole under a temporary name, then linked in: link() never replaces an
  // entry, so a file that appeared at the new place meanwhile still wins, and a reader
  // never sees half a file. The temporary directory is usually another file system, so
  // rename() could not do this.
  std::string temp = (new_path.parent_path() / ("." + new_path.filename().string() + ".XXXXXX")).string();
  int out = ::mkstemp(temp.data());
  if (out < 0) return TakeOver::failed;
  bool ok = ::fchmod(out, S_IRUSR | S_IWUSR) == 0 && write_all(out, content) && ::fsync(out) == 0;
  ok = ::close(out) == 0 && ok;
  int link_error = 0;
  if (ok && ::link(temp.c_str(), new_path.c_str()) != 0) {
    link_error = errno;
    ok = false;
  }
  ::unlink(temp.c_str());
  if (!ok) return link_error == EEXIST ? TakeOver::target_exists : TakeOver::failed;

  // Only the file that was read goes: not one that took its name in the meantime.
  struct stat now {};
  if (::lstat(old_path.c_str(), &now) == 0 && now.st_dev == old_st.st_dev && now.st_ino == old_st.st_ino)
    ::unlink(old_path.c_str());
  return TakeOver::moved;
#endif
}

#ifndef _WIN32
namespace {

// The desktop's download folder from user-dirs.dirs (XDG_DOWNLOAD_DIR="$HOME/Downloads" or
// an absolute path), as GBK without a final separator; "" when it names none, or one that
// is missing or has no GBK form. home is HOME as GBK with a final separator.
std::string xdg_download_directory(const std::string& home) {
  std::string config = gbk_env_path("XDG_CONFIG_HOME");
  if (config.empty() || config.front() != '/') config = home.empty() ? std::string() : home + ".config";
  if (config.empty()) return {};
  if (config.back() != '/') config.push_back('/');
  std::ifstream in(native_path(config + "user-dirs.dirs"));
  std::string line;
  while (std::getline(in, line)) {
    constexpr std::string_view KEY = "XDG_DOWNLOAD_DIR=\"";
    if (line.rfind(KEY, 0) != 0) continue;
    const std::size_t end = line.find('"', KEY.size());
    if (end == std::string::npos) return {};
    // The file is UTF-8; a folder without a GBK form could not be reached.
    std::string value = line.substr(KEY.size(), end - KEY.size());
    const std::string gbk = utf8_to_gbk(value);
    if (gbk_to_utf8(gbk) != value) return {};
    value = gbk;
    if (value.rfind("$HOME/", 0) == 0) {
      if (home.empty()) return {};
      value = home + value.substr(6);
    } else if (value.empty() || value.front() != '/') {
      return {};
    }
    while (value.size() > 1 && value.back() == '/') value.pop_back();
    return path_is_directory(value) ? value : std::string();
  }
  return {};
}

}  // namespace
#endif

std::string download_root(std::string_view name) {
#ifdef _WIN32
  return "C:\\" + std::string(name);
#else
  std::string home = gbk_env_path("HOME");
  if (!home.empty() && home.back() != '/') home.push_back('/');
  // A folder of that name already in the home directory stays where downloads go: the
  // files, and the part files of unfinished downloads, are there.
  if (!home.empty() && path_is_directory(home + std::string(name))) return home + std::string(name);
  const std::string desktop = xdg_download_directory(home);
  if (!desktop.empty()) return desktop + "/" + std::string(name);
  std::string base = home.empty() ? temp_directory() : home;
  if (base.back() != '/') base.push_back('/');
  return base + std::string(name);
#endif
}

std::string path_find_extension(std::string_view path) {
  std::string_view text = up_to_zero(path);
  std::size_t dot = std::string_view::npos;
  for (std::size_t i = 0; i < text.size(); i += char_length(text, i)) {
    char c = text[i];
    if (is_separator(c) || c == ' ')
      dot = std::string_view::npos;
    else if (c == '.')
      dot = i;
  }
  return dot == std::string_view::npos ? std::string() : std::string(text.substr(dot));
}

std::string path_find_file_name(std::string_view path) {
  std::string_view text = up_to_zero(path);
  std::size_t name = 0;
  for (std::size_t i = 0; i < text.size(); i += char_length(text, i)) {
    char c = text[i];
    if ((is_separator(c) || c == ':') && i + 1 < text.size() && !is_separator(text[i + 1]))
      name = i + 1;
  }
  return std::string(text.substr(name));
}

bool path_is_directory(std::string_view gbk_path) {
  if (up_to_zero(gbk_path).empty()) return false;
  std::error_code ec;
  return std::filesystem::is_directory(native_path(up_to_zero(gbk_path)), ec);
}

std::filesystem::path path_from_utf8(std::string_view utf8) {
#ifdef _WIN32
  const std::u16string wide = utf8_to_utf16(utf8);
  return std::filesystem::path(std::wstring(wide.begin(), wide.end()));
#else
  return std::filesystem::path(std::string(utf8));
#endif
}

std::filesystem::path native_path(std::string_view gbk_path) {
#ifdef _WIN32
  std::u16string wide = gbk_to_utf16(gbk_path);
  return std::filesystem::path(std::wstring(wide.begin(), wide.end()));
#else
  return std::filesystem::path(gbk_to_utf8(gbk_path));
#endif
}

std::string gbk_from_native(const std::filesystem::path& path) {
#ifdef _WIN32
  std::wstring wide = path.native();
  return utf16_to_gbk(std::u16string(wide.begin(), wide.end()));
#else
  return utf8_to_gbk(path.native());
#endif
}

}  // namespace corvane::platform
