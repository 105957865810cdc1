#pragma once
// Sessions kept between runs of corvane-cli. A login leaves the service's session cookie
// in the process-wide cookie store and the space's frame address in the client; saved
// here, they let the next run go on in the same session instead of logging in again
// (which would count one more visitor online each time, and after one wrong password
// ask every later run for a captcha).
//
// One file per account, domain and mode (owner or visitor) in the corvane folder of the
// user's state folder (platform::state_directory: $XDG_STATE_HOME, else ~/.local/state;
// %LOCALAPPDATA% on Windows): the folder and each file are the user's alone (0700 and
// 0600 on POSIX; on Windows by the profile folder's access list), and a file is replaced
// whole (written beside it, then renamed over it), so a run never reads half of one.
#include <filesystem>
#include <string>
#include <vector>

namespace corvane::cli {

struct KeptSession {
  std::string account;  // as typed (UTF-8)
  std::string domain;   // the service's domain, port included
  bool visitor = false;
  std::string frame_url;         // GBK, as the login found it
  std::string content_base_url;  // GBK
  std::vector<std::string> cookies;  // cookie-file lines of the process-wide store
};

// The folder sessions are kept in (empty when the system names no state folder).
std::filesystem::path session_directory();

// The file of the session of account on domain in the mode; empty when there is no
// folder. Every byte of account and domain other than letters, digits, "." , "-" and
// "_" is written as %XX, so no name leaves the folder or meets another's file.
std::filesystem::path session_file(const std::string& account, const std::string& domain, bool visitor);

// Reads the session kept at path into session. False when there is none, or when the
// file is not a regular file of the current user, cannot be read, is not a session of
// this format, or belongs to another account, domain or mode than the ones session
// holds on entry (the caller fills them in).
bool load_session(const std::filesystem::path& path, KeptSession& session);

// Keeps session at path, making the folder when it is missing. False with error (ASCII
// and the path) when the file could not be written; the previous file is then as it was.
bool save_session(const std::filesystem::path& path, const KeptSession& session, std::string& error);

// Forgets the session kept at path. True when a file was there and is gone.
bool remove_session(const std::filesystem::path& path);

}  // namespace corvane::cli
