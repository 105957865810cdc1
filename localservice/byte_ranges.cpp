#include "localservice/byte_ranges.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <optional>

#include "localservice/web.h"

namespace corvane::local {

namespace {

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Decimal digits only; a value past the largest integer stays at the largest, so a
// start far beyond any file is unsatisfiable and an end far beyond it is cut.
std::optional<int64_t> byte_position(std::string_view text) {
  if (text.empty()) return std::nullopt;
  constexpr int64_t MAX = std::numeric_limits<int64_t>::max();
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const int digit = c - '0';
    value = value > (MAX - digit) / 10 ? MAX : value * 10 + digit;
  }
  return value;
}

// If-Range holds either an entity tag or a date. Only a strong tag equal to the file's
// own, or exactly the file's Last-Modified, lets the range through; a weak tag never
// does, since the bytes must be the very same ones.
bool same_version(std::string_view if_range, std::string_view etag, std::string_view last_modified) {
  if_range = trim_blanks(if_range);
  if (if_range.starts_with("W/")) return false;
  if (if_range.starts_with("\"")) return if_range == etag;
  return if_range == last_modified;
}

}  // namespace

ByteRange choose_range(std::string_view range, std::string_view if_range, int64_t size,
                       std::string_view etag, std::string_view last_modified) {
  ByteRange whole;
  range = trim_blanks(range);
  if (range.empty() || !starts_with_ci(range, "bytes=")) return whole;
  range = trim_blanks(range.substr(6));
  // Several ranges would need a multipart answer; the whole file serves them as well.
  if (range.find(',') != std::string_view::npos) return whole;
  const std::size_t dash = range.find('-');
  if (dash == std::string_view::npos) return whole;
  if (!if_range.empty() && !same_version(if_range, etag, last_modified)) return whole;

  const std::string_view first_text = trim_blanks(range.substr(0, dash));
  const std::string_view last_text = trim_blanks(range.substr(dash + 1));
  ByteRange part;
  part.kind = ByteRange::PART;
  if (first_text.empty()) {
    // "-N": the last N bytes.
    const std::optional<int64_t> suffix = byte_position(last_text);
    if (!suffix) return whole;
    if (*suffix == 0 || size == 0) return {ByteRange::UNSATISFIABLE, 0, 0};
    part.first = size - std::min(*suffix, size);
    part.last = size - 1;
    return part;
  }
  const std::optional<int64_t> first = byte_position(first_text);
  if (!first) return whole;
  std::optional<int64_t> last;
  if (!last_text.empty()) {
    last = byte_position(last_text);
    if (!last || *last < *first) return whole;
  }
  if (*first >= size) return {ByteRange::UNSATISFIABLE, 0, 0};
  part.first = *first;
  part.last = std::min(last.value_or(size - 1), size - 1);
  return part;
}

std::string entity_tag(const File& f) {
  // FNV-1a over what names the bytes: the file's id, the name of its contents and its size.
  uint64_t hash = 0xcbf29ce484222325ull;
  const std::string key = std::to_string(f.id) + ":" + f.blob + ":" + std::to_string(f.size);
  for (unsigned char c : key) {
    hash ^= c;
    hash *= 0x100000001b3ull;
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  return "\"" + std::to_string(f.id) + "-" + hex + "\"";
}

std::string http_date(int64_t unix_seconds) {
  using namespace std::chrono;
  static const char* const DAYS[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const sys_seconds t{seconds{unix_seconds}};
  const sys_days day = floor<days>(t);
  const year_month_day date{day};
  const hh_mm_ss clock{t - day};
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%s, %02u %s %04d %02d:%02d:%02d GMT",
                DAYS[weekday{day}.c_encoding()], static_cast<unsigned>(date.day()),
                MONTHS[static_cast<unsigned>(date.month()) - 1], static_cast<int>(date.year()),
                static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()));
  return buffer;
}

}  // namespace corvane::local
