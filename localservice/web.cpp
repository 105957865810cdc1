/*
 * Implements the web-side helpers the header declares: form, query and script-escape decoding,
 * multipart upload parsing, cookie and host extraction, name checks, HTML escaping and random
 * tokens. Random text is produced by secure_random, filtered by random_from into the wanted
 * alphabet, and returned by random_token and random_view_state. script_unescape collects UTF-16
 * units and hands them to the platform converter to get GBK. parse_upload_body uses
 * header_parameter and starts_with_ci to read part headers. No function keeps state between calls,
 * and every result is a new string except UploadPart::content, which points into the caller's
 * body.
 */
#include "localservice/web.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <stdexcept>

#include "platform/codepage.h"

namespace corvane::local {

namespace {

// Returns the digit's value 0 to 15, or -1 for any other character; callers use -1 to reject or
// keep a "%" sequence.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Bytes from the system's secure random source: getrandom(), or /dev/urandom where the
// kernel lacks it. Session ids, keys and codes are guessable from a seeded generator's
// earlier output, so none comes from one. Throws when neither source gives anything;
// the server answers that request 500 rather than hand out a weak id.
void secure_random(unsigned char* out, std::size_t n) {
  // got counts the bytes filled so far. getrandom may return fewer bytes than asked or fail with
  // EINTR when a signal arrives, so the loop retries until n bytes arrive or a real failure stops
  // it.
  std::size_t got = 0;
  while (got < n) {
    const ssize_t r = ::getrandom(out + got, n - got, 0);
    if (r > 0) got += static_cast<std::size_t>(r);
    else if (r < 0 && errno == EINTR) continue;
    else break;
  }
  // The fallback fills only the bytes still missing, writing from out + got onward.
  if (got < n) {
    const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    while (fd >= 0 && got < n) {
      const ssize_t r = ::read(fd, out + got, n - got);
      if (r > 0) got += static_cast<std::size_t>(r);
      else if (r < 0 && errno == EINTR) continue;
      else break;
    }
    if (fd >= 0) ::close(fd);
  }
  if (got < n) throw std::runtime_error("no secure random source");
}

std::string random_from(std::string_view alphabet, std::size_t n) {
  // Bytes at or above the largest multiple of the alphabet's size are drawn again, so
  // that every character is equally likely.
  const unsigned limit = 256 - 256 % static_cast<unsigned>(alphabet.size());
  // Random bytes are fetched 64 at a time. used starts at sizeof pool so that the first pass
  // through the loop fills the pool.
  unsigned char pool[64];
  std::size_t used = sizeof pool;
  std::string out;
  out.reserve(n);
  while (out.size() < n) {
    if (used == sizeof pool) {
      secure_random(pool, sizeof pool);
      used = 0;
    }
    const unsigned b = pool[used++];
    // With the 36-character token alphabet, limit is 256 - 256 % 36 = 252, so bytes 252 to 255 are
    // drawn again. With the 64-character view-state alphabet, limit is 256 and no byte is skipped.
    if (b < limit) out += alphabet[b % alphabet.size()];
  }
  return out;
}

}  // namespace

std::string form_decode(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    char c = value[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < value.size() &&
               hex_value(value[i + 1]) >= 0 && hex_value(value[i + 2]) >= 0) {
      // An escape such as "%41" gives 4*16+1 = 65, which is "A". A "%4" at the very end fails the
      // length test and is copied unchanged.
      out += static_cast<char>(hex_value(value[i + 1]) * 16 + hex_value(value[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

std::optional<std::map<std::string, std::string>> ordered_form(
    std::string_view body, const std::vector<std::string>& names) {
  std::map<std::string, std::string> fields;
  std::size_t pos = 0;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string head = (i ? "&" : "") + names[i] + "=";
    // Each expected name must start exactly where the previous field ended. The first has no
    // leading "&". Any other order or an extra prefix makes the whole form fail.
    if (body.compare(pos, head.size(), head) != 0) return std::nullopt;
    pos += head.size();
    std::size_t end = body.size();
    if (i + 1 < names.size()) {
      // With names {a,b} and the body "a=x&y=1&b=2", the search for "&b=" from index 2 stops at 7,
      // so a becomes "x&y=1" and b takes the rest, "2".
      end = body.find("&" + names[i + 1] + "=", pos);
      if (end == std::string_view::npos) return std::nullopt;
    }
    fields[names[i]] = form_decode(body.substr(pos, end - pos));
    pos = end;
  }
  return fields;
}

std::map<std::string, std::string> raw_query(std::string_view query) {
  std::map<std::string, std::string> out;
  std::size_t pos = 0;
  // Using <= lets the last pair after a trailing "&" be examined too; empty pairs are skipped.
  while (pos <= query.size()) {
    std::size_t end = query.find('&', pos);
    if (end == std::string_view::npos) end = query.size();
    std::string_view pair = query.substr(pos, end - pos);
    if (!pair.empty()) {
      std::size_t eq = pair.find('=');
      std::string key(pair.substr(0, eq));
      // When a key repeats, the first value is kept. A pair without "=" maps its key to "".
      if (!out.count(key))
        out[key] = eq == std::string_view::npos ? std::string() : std::string(pair.substr(eq + 1));
    }
    pos = end + 1;
  }
  return out;
}

std::optional<std::string> script_unescape(std::string_view escaped) {
  std::u16string units;
  for (std::size_t i = 0; i < escaped.size(); ++i) {
    char c = escaped[i];
    if (c != '%') {
      // A raw byte of 0x80 or above makes the whole input malformed; only ASCII passes through
      // unescaped.
      if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
      units += static_cast<char16_t>(c);
      continue;
    }
    // "%u" needs four more characters, each a hex digit; "%u4E2D" gives the unit 0x4E2D and i
    // skips the five characters after "%".
    if (i + 5 < escaped.size() && (escaped[i + 1] == 'u' || escaped[i + 1] == 'U')) {
      int v = 0;
      for (int k = 2; k < 6; ++k) {
        int h = hex_value(escaped[i + k]);
        if (h < 0) return std::nullopt;
        v = v * 16 + h;
      }
      units += static_cast<char16_t>(v);
      i += 5;
      continue;
    }
    // Unlike form_decode, a "%" without two hex digits after it rejects the whole input.
    if (i + 2 >= escaped.size() || hex_value(escaped[i + 1]) < 0 || hex_value(escaped[i + 2]) < 0)
      return std::nullopt;
    units += static_cast<char16_t>(hex_value(escaped[i + 1]) * 16 + hex_value(escaped[i + 2]));
    i += 2;
  }
  // Units without a GBK form come back as "?" rather than failing.
  return platform::utf16_to_gbk(units);
}

std::string percent_encode(std::string_view bytes) {
  static const char* HEX = "0123456789ABCDEF";
  std::string out;
  for (unsigned char b : bytes) {
    // Only these bytes pass unchanged. A blank becomes %20 and the byte 0xD6 becomes %D6.
    if ((b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b == '-' ||
        b == '.' || b == '_') {
      out += static_cast<char>(b);
    } else {
      out += '%';
      out += HEX[b >> 4];
      out += HEX[b & 15];
    }
  }
  return out;
}

bool valid_name(std::string_view name) {
  // The limit counts bytes, so 100 bytes hold at most 50 double-byte characters.
  if (name.empty() || name.size() > 100) return false;
  if (name.front() == ' ' || name.back() == ' ') return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(name[i]);
    // A lead byte from 0x81 to 0xFE takes the next byte as its trail, which must be 0x40 to 0xFE
    // but not 0x7F. The trail is not tested against the forbidden punctuation below.
    if (b >= 0x81 && b <= 0xFE) {
      if (i + 1 >= name.size()) return false;
      unsigned char t = static_cast<unsigned char>(name[i + 1]);
      if (t < 0x40 || t == 0x7F || t == 0xFF) return false;
      ++i;
      continue;
    }
    // 0x80 and 0xFF are rejected as single bytes, as are control characters.
    if (b < 0x20 || b == 0x7F || b == 0x80 || b == 0xFF) return false;
    if (std::string_view("\\/:*?\"<>|").find(static_cast<char>(b)) != std::string_view::npos)
      return false;
  }
  return true;
}

std::string random_token(std::size_t n) {
  return random_from("0123456789abcdefghijklmnopqrstuvwxyz", n);
}

std::string random_view_state(std::size_t n) {
  return random_from("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz+/", n);
}

std::string format_time(int64_t unix_seconds) {
  std::time_t t = static_cast<std::time_t>(unix_seconds);
  std::tm tm{};
  // Uses the machine's time zone. tm_year counts from 1900 and tm_mon from 0, hence the +1900 and
  // +1 below.
  localtime_r(&t, &tm);
  char buffer[80];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buffer;
}

namespace {

// The value of a parameter such as boundary=... or name="..." in a header value.
std::string header_parameter(std::string_view value, std::string_view name) {
  std::size_t pos = 0;
  while ((pos = value.find(name, pos)) != std::string_view::npos) {
    // A match counts only at the start of a parameter, directly followed by "="; searching for
    // "name" therefore skips the "name" inside "filename".
    bool starts = pos == 0 || value[pos - 1] == ' ' || value[pos - 1] == ';' || value[pos - 1] == '\t';
    std::size_t eq = pos + name.size();
    if (!starts || eq >= value.size() || value[eq] != '=') {
      pos = eq;
      continue;
    }
    std::size_t start = eq + 1;
    // A quoted value runs to the next quote, with no escapes inside; a missing closing quote gives
    // "".
    if (start < value.size() && value[start] == '"') {
      std::size_t end = value.find('"', start + 1);
      if (end == std::string_view::npos) return {};
      return std::string(value.substr(start + 1, end - start - 1));
    }
    // An unquoted value runs to ";" or the end, with trailing blanks and tabs trimmed.
    std::size_t end = value.find(';', start);
    std::string_view v = value.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
    return std::string(v);
  }
  return {};
}

}  // namespace

std::optional<UploadPart> parse_upload_body(std::string_view body, std::string_view content_type) {
  if (!starts_with_ci(content_type, "multipart/form-data")) return std::nullopt;
  const std::string boundary = header_parameter(content_type, "boundary");
  if (boundary.empty() || boundary.size() > 200) return std::nullopt;
  const std::string delimiter = "--" + boundary;
  const std::string next = "\r\n" + delimiter;
  std::size_t pos = 0;
  // The body must open with the delimiter itself; a preamble before it is not accepted.
  if (body.compare(0, delimiter.size(), delimiter) != 0) return std::nullopt;
  while (true) {
    pos += delimiter.size();
    if (body.compare(pos, 2, "\r\n") != 0) return std::nullopt;  // "--" ends the body
    pos += 2;
    std::size_t head_end = body.find("\r\n\r\n", pos);
    if (head_end == std::string_view::npos) return std::nullopt;
    std::string_view head = body.substr(pos, head_end - pos);
    std::size_t content_start = head_end + 4;
    // The client's form ends with a fixed tail after the file: the closing delimiter,
    // then a last part. Found there, it marks the end of the file exactly, whatever
    // the file holds; otherwise the first delimiter line ends the part.
    const std::string tail = next + "--\r\nContent-Disposition: form-data; name=\"Upload\"\r\n\r\n"
                             "Submit Query\r\n" + delimiter + "--";
    std::size_t content_end = std::string_view::npos;
    // pos equals delimiter.size() + 2 only for the first part, so the fixed tail is tried only
    // there.
    if (pos == delimiter.size() + 2 && body.size() >= content_start + tail.size() &&
        body.compare(body.size() - tail.size(), tail.size(), tail) == 0)
      content_end = body.size() - tail.size();
    else
      content_end = body.find(next, content_start);
    if (content_end == std::string_view::npos) return std::nullopt;
    std::string disposition;
    std::size_t line_start = 0;
    while (line_start <= head.size()) {
      std::size_t line_end = head.find("\r\n", line_start);
      if (line_end == std::string_view::npos) line_end = head.size();
      std::string_view line = head.substr(line_start, line_end - line_start);
      // 20 is the length of "content-disposition:"; the rest keeps its leading blank, which
      // header_parameter accepts. A later such line replaces an earlier one.
      if (starts_with_ci(line, "content-disposition:")) disposition = std::string(line.substr(20));
      line_start = line_end + 2;
    }
    const bool has_filename = disposition.find("filename=") != std::string::npos;
    // Parts that are neither a file nor named "f" are skipped.
    if (has_filename || header_parameter(disposition, "name") == "f") {
      return UploadPart{header_parameter(disposition, "filename"),
                        body.substr(content_start, content_end - content_start)};
    }
    // Moves past the CRLF onto the next delimiter. If that delimiter is followed by "--", the
    // check at the loop's start returns nullopt.
    pos = content_end + 2;
  }
}

std::optional<int64_t> parse_id(std::string_view text) {
  // At most 18 digits keeps v below 10^18, inside int64_t, so the sum cannot overflow. "0" and
  // leading zeros are accepted.
  if (text.empty() || text.size() > 18) return std::nullopt;
  int64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}

std::string format_fixed(double value, int decimals) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  return buffer;
}

// For example, 1 byte gives 1, 1024 gives 1 and 1025 gives 2.
int64_t size_in_kb(int64_t bytes) { return bytes <= 0 ? 0 : (bytes + 1023) / 1024; }

std::string host_name(std::string_view host) {
  // The part after the last ":" is dropped, so "Example.COM:8080" gives "example.com". Trailing
  // dots are removed below.
  std::size_t colon = host.rfind(':');
  if (colon != std::string_view::npos) host = host.substr(0, colon);
  std::string out(host);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  while (!out.empty() && out.back() == '.') out.pop_back();
  return out;
}

std::string cookie_value(std::string_view header, std::string_view name) {
  std::size_t pos = 0;
  while (pos < header.size()) {
    std::size_t end = header.find(';', pos);
    if (end == std::string_view::npos) end = header.size();
    std::string_view pair = header.substr(pos, end - pos);
    while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
    std::size_t eq = pair.find('=');
    if (eq != std::string_view::npos && pair.substr(0, eq) == name)
      return std::string(pair.substr(eq + 1));
    pos = end + 1;
  }
  return {};
}

bool starts_with_ci(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char a = text[i], b = prefix[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

std::string html_escape(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      // Escaping the single quote too makes the output usable inside attributes in either quote
      // style.
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace corvane::local
