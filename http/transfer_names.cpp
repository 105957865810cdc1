// The parts of a transfer that do not depend on the HTTP library: the address a
// request goes to, the upload pieces, and the name a download is stored under.
#include <algorithm>

#include "http/transfer_client.h"
#include "text/gbk_text.h"

namespace corvane {

namespace {

bool is_device_name(std::string_view stem) {
  std::string s = ascii_upper(stem);
  if (s == "CON" || s == "PRN" || s == "AUX" || s == "NUL") return true;
  return s.size() == 4 && (s.starts_with("COM") || s.starts_with("LPT")) && s[3] >= '1' &&
         s[3] <= '9';
}

}  // namespace

std::int64_t upload_piece_length(std::int64_t body_length, std::int64_t offset) {
  if (offset < 0 || offset >= body_length) return 0;
  std::int64_t first = body_length % UPLOAD_PIECE_BYTES;
  if (offset == 0 && first > 0) return first;
  return std::min(UPLOAD_PIECE_BYTES, body_length - offset);
}

TransferAddress transfer_address(std::string_view url) {
  TransferAddress parts;
  std::string lower = ascii_lower(url);
  std::size_t scheme = 0;
  if (lower.starts_with("http://"))
    scheme = 7;
  else if (lower.starts_with("https://"))
    scheme = 8;
  parts.secure = lower.starts_with("https");
  std::string host_text = lower.substr(scheme, lower.find('/', scheme) - scheme);
  auto colon = host_text.find(':');
  parts.host = host_text.substr(0, colon);
  long port = 0;
  if (colon != std::string::npos) {
    long long n = to_integer(std::string_view(host_text).substr(colon + 1));
    port = (n < 0 || n > 65535) ? -1 : static_cast<long>(n);
  }
  parts.port = port != 0 ? port : (parts.secure ? 443 : 80);
  // The host is looked for after the scheme, so that a host such as "p" or "t" is not
  // found inside "http" itself.
  parts.path.assign(1, '/');
  if (!parts.host.empty()) {
    std::size_t at = find_text(url, parts.host, static_cast<long>(scheme) + 1, true);
    if (at > 0) {
      std::size_t slash = url.find('/', at - 1 + parts.host.size());
      if (slash != std::string_view::npos) parts.path = std::string(url.substr(slash));
    }
  }
  return parts;
}

std::string safe_file_name(std::string_view gbk_name) {
  static constexpr std::string_view unsafe = "\\/:*?\"<>|";
  std::string out;
  for (std::size_t i = 0; i < gbk_name.size();) {
    // A lead byte makes a character only with a real trail byte after it (0x40-0x7E,
    // 0x80-0xFE): "\x81/" is a stray byte and a "/", and the "/" must go like any other.
    // None of the unsafe bytes nor a control character can be a trail byte.
    std::size_t n = char_length(gbk_name, i);
    if (n == 2) {
      const unsigned char trail = static_cast<unsigned char>(gbk_name[i + 1]);
      if (trail < 0x40 || trail == 0x7F || trail == 0xFF) n = 1;
    }
    unsigned char c = static_cast<unsigned char>(gbk_name[i]);
    if (n == 1 && (c < 0x20 || c == 0x7F || unsafe.find(static_cast<char>(c)) != unsafe.npos))
      out += '_';
    else
      out.append(gbk_name.substr(i, n));
    i += n;
  }
  // Trailing dots and spaces: only single-byte characters can be either.
  for (std::size_t i = out.size(); i > 0 && (out[i - 1] == '.' || out[i - 1] == ' '); --i) {
    // A trail byte is never "." or " " (trail bytes are 0x40 and above), so this never
    // cuts a double-byte character.
    out[i - 1] = '_';
  }
  if (out.empty()) return "_";
  if (is_device_name(std::string_view(out).substr(0, out.find('.')))) out.insert(out.begin(), '_');
  return out;
}

}  // namespace corvane
