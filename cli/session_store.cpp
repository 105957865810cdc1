/*
 * Keeps one login session per account, domain and mode as a small JSON file in the program's state
 * folder. session_file() builds the file name from the percent-escaped account and domain.
 * load_session() accepts a file only when its format, account, domain and mode match the
 * KeptSession it is given, and then fills in the addresses and cookies. save_session() writes the
 * same fields back. Addresses are GBK in memory and UTF-8 in the file, and are converted at each
 * crossing.
 */
#include "cli/session_store.h"

#include <nlohmann/json.hpp>

#include "platform/codepage.h"
#include "platform/folder_names.h"
#include "platform/paths.h"
#include "platform/private_files.h"

namespace corvane::cli {

namespace {

// load_session() refuses a file that carries any other format number, so changing this makes older
// files count as no session.
constexpr int FORMAT = 1;
// A session file is a few cookies and two addresses; anything much larger is not one.
constexpr std::size_t LARGEST_FILE = 256 * 1024;

// Letters, digits, '.', '-' and '_' are kept, and every other byte becomes '%' plus two uppercase
// hex digits, so "a b@c" gives "a%20b%40c". The '@' that session_file() puts between account and
// domain therefore cannot come from either part, and no '/' can reach the path.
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

// The GBK text as UTF-8 for the file; false when it would not come back byte for byte.
bool utf8_for_file(const std::string& gbk, std::string& utf8) {
  utf8 = platform::gbk_to_utf8(gbk);
  // The round trip has to return the exact bytes, so that load_session(), which converts back to
  // GBK, restores the same address.
  return platform::utf8_to_gbk(utf8) == gbk;
}

}  // namespace

std::filesystem::path session_directory() { return platform::state_directory("corvane"); }

// An empty path means there is no state folder; load, save and remove each treat it as failure.
std::filesystem::path session_file(const std::string& account, const std::string& domain, bool visitor) {
  const std::filesystem::path folder = session_directory();
  if (folder.empty()) return {};
  return folder / (escaped_name_part(account) + "@" + escaped_name_part(domain) +
                   (visitor ? ".visitor" : ".owner") + ".session");
}

bool load_session(const std::filesystem::path& path, KeptSession& session) {
  if (path.empty()) return false;
  std::string bytes;
  // A file larger than LARGEST_FILE, or one the helper will not read, counts the same as no
  // session at all.
  if (!platform::read_own_regular_file(path, LARGEST_FILE, bytes)) return false;

  // With exceptions turned off, malformed JSON gives a discarded value instead of throwing, and it
  // is rejected on the next line.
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
  // A file whose fields name another account, domain or mode is refused, even when it sits under
  // the expected name.
  if (account != session.account || domain != session.domain ||
      mode != (session.visitor ? "visitor" : "owner"))
    return false;
  const auto cookies = doc.find("cookies");
  if (cookies == doc.end() || !cookies->is_array()) return false;
  std::vector<std::string> lines;
  // A single non-string cookie rejects the whole file, and session is written only after every
  // check has passed, so a refused file leaves it as it was.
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
    error = "no folder for sessions (" + platform::state_folder_names("corvane").missing + ")";
    return false;
  }
  std::string frame_url, content_base_url;
  if (!utf8_for_file(session.frame_url, frame_url) ||
      !utf8_for_file(session.content_base_url, content_base_url)) {
    error = "the space's addresses cannot be written down";
    return false;
  }
  std::string bytes;
  // dump() throws on text that is not valid UTF-8; account, domain and cookies go in unconverted,
  // so bad bytes there end up in the catch.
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

  // The parent folder is created first, so the first save on a machine works without any setup.
  if (!platform::make_private_folder(path.parent_path(), error)) return false;
  // A new file beside the old one, open to its owner only from its first byte, then
  // renamed over it: a reader finds the old file or the new one, whole.
  return platform::replace_private_file(path, bytes, error);
}

// An empty path returns false without touching any file.
bool remove_session(const std::filesystem::path& path) {
  if (path.empty()) return false;
  return platform::remove_file(path);
}

}  // namespace corvane::cli
