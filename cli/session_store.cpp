#include "cli/session_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>

#include "platform/codepage.h"

namespace corvane::cli {

namespace {

constexpr int FORMAT = 1;
// A session file is a few cookies and two addresses; anything much larger is not one.
constexpr off_t LARGEST_FILE = 256 * 1024;

std::string escaped_name_part(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
        c == '-' || c == '_') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string absolute_environment_path(const char* name) {
  const char* value = std::getenv(name);
  // Relative values are ignored: they would name another folder in every working
  // directory.
  if (!value || value[0] != '/') return {};
  return value;
}

// The GBK text as UTF-8 for the file; false when it would not come back byte for byte.
bool utf8_for_file(const std::string& gbk, std::string& utf8) {
  utf8 = platform::gbk_to_utf8(gbk);
  return platform::utf8_to_gbk(utf8) == gbk;
}

// Makes the folder (and its parents) when missing, open to its owner only. False when
// it is not a directory of the current user afterwards.
bool make_folder(const std::filesystem::path& folder, std::string& error) {
  std::error_code ec;
  if (!folder.parent_path().empty()) std::filesystem::create_directories(folder.parent_path(), ec);
  if (::mkdir(folder.c_str(), S_IRWXU) != 0 && errno != EEXIST) {
    error = "cannot make " + folder.string() + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
    error = folder.string() + " is not a folder of this user";
    return false;
  }
  // A folder someone made open to others is closed: it holds sessions.
  if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0 && ::chmod(folder.c_str(), S_IRWXU) != 0) {
    error = "cannot close " + folder.string() + " to other users: " + std::strerror(errno);
    return false;
  }
  return true;
}

bool write_all(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::filesystem::path session_directory() {
  std::string base = absolute_environment_path("XDG_STATE_HOME");
  if (base.empty()) {
    const std::string home = absolute_environment_path("HOME");
    if (home.empty()) return {};
    base = home + "/.local/state";
  }
  return std::filesystem::path(base) / "corvane";
}

std::filesystem::path session_file(const std::string& account, const std::string& domain, bool visitor) {
  const std::filesystem::path folder = session_directory();
  if (folder.empty()) return {};
  return folder / (escaped_name_part(account) + "@" + escaped_name_part(domain) +
                   (visitor ? ".visitor" : ".owner") + ".session");
}

bool load_session(const std::filesystem::path& path, KeptSession& session) {
  if (path.empty()) return false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  std::string bytes;
  struct stat st {};
  const bool usable = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
                      st.st_size <= LARGEST_FILE;
  if (usable) {
    char buffer[8192];
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      bytes.append(buffer, static_cast<std::size_t>(n));
      if (bytes.size() > static_cast<std::size_t>(LARGEST_FILE)) break;
    }
  }
  ::close(fd);
  if (!usable || bytes.size() > static_cast<std::size_t>(LARGEST_FILE)) return false;

  const nlohmann::json doc = nlohmann::json::parse(bytes, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return false;
  auto text = [&](const char* name, std::string& into) {
    const auto it = doc.find(name);
    if (it == doc.end() || !it->is_string()) return false;
    into = it->get<std::string>();
    return true;
  };
  std::string account, domain, mode, frame_url, content_base_url;
  const auto format = doc.find("format");
  if (format == doc.end() || !format->is_number_integer() || format->get<int>() != FORMAT) return false;
  if (!text("account", account) || !text("domain", domain) || !text("mode", mode) ||
      !text("frame_url", frame_url) || !text("content_base_url", content_base_url))
    return false;
  if (account != session.account || domain != session.domain ||
      mode != (session.visitor ? "visitor" : "owner"))
    return false;
  const auto cookies = doc.find("cookies");
  if (cookies == doc.end() || !cookies->is_array()) return false;
  std::vector<std::string> lines;
  for (const auto& c : *cookies) {
    if (!c.is_string()) return false;
    lines.push_back(c.get<std::string>());
  }
  session.frame_url = platform::utf8_to_gbk(frame_url);
  session.content_base_url = platform::utf8_to_gbk(content_base_url);
  session.cookies = std::move(lines);
  return true;
}

bool save_session(const std::filesystem::path& path, const KeptSession& session, std::string& error) {
  if (path.empty()) {
    error = "no folder for sessions (neither XDG_STATE_HOME nor HOME is set)";
    return false;
  }
  std::string frame_url, content_base_url;
  if (!utf8_for_file(session.frame_url, frame_url) ||
      !utf8_for_file(session.content_base_url, content_base_url)) {
    error = "the space's addresses cannot be written down";
    return false;
  }
  std::string bytes;
  try {
    nlohmann::ordered_json doc = {{"format", FORMAT},
                                  {"account", session.account},
                                  {"domain", session.domain},
                                  {"mode", session.visitor ? "visitor" : "owner"},
                                  {"frame_url", frame_url},
                                  {"content_base_url", content_base_url},
                                  {"cookies", session.cookies}};
    bytes = doc.dump(2) + "\n";
  } catch (const nlohmann::json::exception&) {
    error = "the session's cookies cannot be written down";
    return false;
  }

  if (!make_folder(path.parent_path(), error)) return false;
  // A new file beside the old one, open to its owner only from its first byte, then
  // renamed over it: a reader finds the old file or the new one, whole.
  std::string temporary = (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    error = "cannot write in " + path.parent_path().string() + ": " + std::strerror(errno);
    return false;
  }
  const bool written = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 && write_all(fd, bytes) && ::fsync(fd) == 0;
  const int saved_errno = errno;
  const bool closed = ::close(fd) == 0;
  if (!written || !closed || ::rename(temporary.c_str(), path.c_str()) != 0) {
    const int reason = !written ? saved_errno : errno;
    ::unlink(temporary.c_str());
    error = "cannot write " + path.string() + ": " + std::strerror(reason);
    return false;
  }
  // The rename itself reaches the disk with the folder.
  const int folder_fd = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder_fd >= 0) {
    ::fsync(folder_fd);
    ::close(folder_fd);
  }
  return true;
}

bool remove_session(const std::filesystem::path& path) {
  if (path.empty()) return false;
  return ::unlink(path.c_str()) == 0;
}

}  // namespace corvane::cli
