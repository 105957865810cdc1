/*
 * Reads the service's printed figures into typed values and writes local times as ISO 8601.
 * Durations are scanned as number-and-unit pairs whose units must come in decreasing order. Local
 * times are parsed field by field by one lambda that consumes the text. local_moment then checks
 * them against the zone with a round trip through mktime and platform::local_time, and the result
 * is formatted with the offset valid at that moment. The status line is cut between fixed labels.
 * An update notice is read as a clock part followed by one of the NOTICE_FORMS texts. Each reader
 * returns nullopt or an empty string instead of a partial value.
 */
#include "core/service_values.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "core/browsing.h"
#include "platform/local_time.h"
#include "text/gbk_text.h"

namespace corvane::core {

namespace {

// Unit words matched byte for byte at the current position of the duration text.
constexpr std::string_view SECOND = "\xC3\xEB";         /* 秒 */
constexpr std::string_view MINUTE = "\xB7\xD6";         /* 分 */
constexpr std::string_view HOUR = "\xD0\xA1\xCA\xB1";   /* 小时 */
constexpr std::string_view HOUR_SHORT = "\xCA\xB1";     /* 时 */

// Each figure is the text between one label and the next, so the labels must appear in this order;
// the following label starts with "M " and so ends the previous figure.
constexpr std::string_view STATUS_SIZE = "\xBF\xD5\xBC\xE4:";               /* 空间: */
constexpr std::string_view STATUS_FREE = "M \xCA\xA3\xD3\xE0:";             /* M 剩余: */
constexpr std::string_view STATUS_ONLINE = "M \xD4\xDA\xCF\xDF:";           /* M 在线: */
constexpr std::string_view STATUS_PERSONS = "\xC8\xCB";                     /* 人 */

// Forms that name a directory are prefixes followed by the name; the others must equal the whole
// rest of the notice.
struct NoticeForm {
  ChangeKind kind;
  std::string_view text;  // after the time and its blank
  bool names_directory;
};

constexpr NoticeForm NOTICE_FORMS[] = {
    {ChangeKind::file_deleted, "\xC9\xBE\xB3\xFD\xCE\xC4\xBC\xFE,\xCE\xBB\xD3\xDA:" /* 删除文件,位于: */, true},
    {ChangeKind::file_added, "\xD0\xC2\xD4\xF6\xCE\xC4\xBC\xFE,\xCE\xBB\xD3\xDA:" /* 新增文件,位于: */, true},
    {ChangeKind::file_edited, "\xB1\xE0\xBC\xAD\xCE\xC4\xBC\xFE,\xCE\xBB\xD3\xDA:" /* 编辑文件,位于: */, true},
    {ChangeKind::directory_added, "\xD0\xC2\xD4\xF6\xC4\xBF\xC2\xBC" /* 新增目录 */, false},
    {ChangeKind::directory_edited, "\xB1\xE0\xBC\xAD\xC4\xBF\xC2\xBC" /* 编辑目录 */, false},
    {ChangeKind::directory_deleted, "\xC9\xBE\xB3\xFD\xC4\xBF\xC2\xBC" /* 删除目录 */, false},
};


// Digits only, at most max_digits of them.
std::optional<int> plain_integer(std::string_view text, std::size_t max_digits) {
  // max_digits keeps the value inside int; nine digits stay below 10^9. "0930" with four allowed
  // gives 930.
  if (text.empty() || text.size() > max_digits) return std::nullopt;
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// "+08:00", "-04:00", "+05:30" for an offset in seconds east of UTC.
std::string offset_text(long seconds_east) {
  const char sign = seconds_east < 0 ? '-' : '+';
  // -16200 seconds gives 270 minutes and the text "-04:30".
  const long minutes = std::labs(seconds_east) / 60;
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%c%02ld:%02ld", sign, minutes / 60, minutes % 60);
  return buffer;
}

std::string iso8601_of_tm(const std::tm& tm) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  // The offset is taken for that moment, so summer and winter dates may get different offsets.
  return buffer + offset_text(platform::seconds_east_of_utc(tm));
}

std::optional<std::tm> local_tm(std::time_t t) { return platform::local_time(t); }

// The local time with the given fields, as the clock shows it (with its offset); nullopt
// when the clock never shows it.
std::optional<std::tm> local_moment(int year, int month, int day, int hour, int minute, int second) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = -1;  // the zone's rules decide
  // mktime's -1 for "no such time" is also one second before 1970; the comparison
  // below tells them apart.
  const std::optional<std::tm> back = local_tm(std::mktime(&tm));
  // A day that does not exist (2月30日) or a time in the hour the clocks skip comes back
  // as another wall-clock time.
  if (!back || back->tm_year != year - 1900 || back->tm_mon != month - 1 || back->tm_mday != day ||
      back->tm_hour != hour || back->tm_min != minute || back->tm_sec != second)
    return std::nullopt;
  // Only a time that survives the round trip unchanged gets here.
  return back;
}

}  // namespace

std::optional<std::int64_t> speed_in_bytes_per_second(std::string_view speed_text) {
  // The "/s" is required; the rest is read as a size.
  if (!speed_text.ends_with("/s")) return std::nullopt;
  speed_text.remove_suffix(2);
  return size_in_bytes(speed_text);
}

std::optional<double> duration_in_seconds(std::string_view text) {
  if (text.empty()) return std::nullopt;
  // A bare number is taken as seconds.
  if (auto bare = plain_decimal(text)) return bare;
  struct Unit {
    std::string_view name;
    double seconds;
  };
  // Largest first; each may come once, in this order.
  constexpr Unit UNITS[] = {{HOUR, 3600}, {HOUR_SHORT, 3600}, {MINUTE, 60}, {SECOND, 1}};
  double total = 0;
  std::size_t next_unit = 0;
  while (!text.empty()) {
    std::size_t digits = 0;
    while (digits < text.size() && ((text[digits] >= '0' && text[digits] <= '9') || text[digits] == '.')) ++digits;
    const std::optional<double> number = plain_decimal(text.substr(0, digits));
    if (!number) return std::nullopt;
    text.remove_prefix(digits);
    bool matched = false;
    // The search starts at next_unit, so "3分5秒" gives 180 + 5 = 185, while "5秒3分" fails because
    // the minute unit comes before the one already used.
    for (std::size_t u = next_unit; u < std::size(UNITS) && !matched; ++u) {
      if (!text.starts_with(UNITS[u].name)) continue;
      total += *number * UNITS[u].seconds;
      text.remove_prefix(UNITS[u].name.size());
      // "小时" and "时" are one unit.
      next_unit = u < 2 ? 2 : u + 1;
      matched = true;
    }
    // Text left over that starts with no allowed unit refuses the whole duration.
    if (!matched) return std::nullopt;
  }
  return total;
}

std::optional<std::string> iso8601_of_local_time(std::string_view text) {
  // date: year, month, day with "-" or "/" between them, unpadded allowed.
  auto field = [&text](std::size_t max_digits, std::string_view separators) -> std::optional<int> {
    std::size_t n = 0;
    while (n < text.size() && text[n] >= '0' && text[n] <= '9') ++n;
    std::optional<int> value = plain_integer(text.substr(0, n), max_digits);
    if (!value) return std::nullopt;
    text.remove_prefix(n);
    if (separators.empty()) return value;
    if (text.empty() || separators.find(text.front()) == std::string_view::npos) return std::nullopt;
    text.remove_prefix(1);
    return value;
  };
  const std::string_view original = text;
  const auto year = field(4, "-/");
  // A year below 1000 is refused, so the year has exactly four digits and original[4] is the
  // separator that followed it.
  if (!year || *year < 1000) return std::nullopt;
  const char date_separator = original[4];
  // The month must be followed by the same separator as the year, so "2023-5/1" fails.
  const auto month = field(2, std::string_view(&date_separator, 1));
  if (!month) return std::nullopt;
  const auto day = field(2, "T ");
  if (!day) return std::nullopt;
  while (text.starts_with(' ')) text.remove_prefix(1);
  const auto hour = field(2, ":");
  if (!hour) return std::nullopt;
  // Seconds are present exactly when a ':' remains after the hour's colon: "10:20" has none,
  // "10:20:30" has one.
  const bool has_seconds = text.find(':') != std::string_view::npos;
  const auto minute = field(2, has_seconds ? ":" : "");
  if (!minute) return std::nullopt;
  std::optional<int> second = 0;
  if (has_seconds) second = field(2, "");
  // Any text left after the last field refuses the time.
  if (!second || !text.empty()) return std::nullopt;
  // A 31st day in a 30-day month passes this check and is refused by local_moment.
  if (*month < 1 || *month > 12 || *day < 1 || *day > 31 || *hour > 23 || *minute > 59 || *second > 59)
    return std::nullopt;
  const std::optional<std::tm> moment = local_moment(*year, *month, *day, *hour, *minute, *second);
  if (!moment) return std::nullopt;
  return iso8601_of_tm(*moment);
}

std::string iso8601_now(std::time_t now) {
  const std::optional<std::tm> tm = local_tm(now);
  // An empty string when local time cannot be had.
  return tm ? iso8601_of_tm(*tm) : std::string();
}

std::string iso8601_of_time_of_day(const TimeOfDay& time, std::time_t now) {
  const std::optional<std::tm> today = local_tm(now);
  if (!today) return {};
  int year = today->tm_year + 1900, month = today->tm_mon + 1, day = today->tm_mday;
  const int now_seconds = today->tm_hour * 3600 + today->tm_min * 60 + today->tm_sec;
  const int then_seconds = time.hour * 3600 + time.minute * 60 + time.second;
  // A time still to come today belongs to yesterday; 23:59:59 read at 00:00:01 gives 86399 > 1,
  // and an equal time counts as today.
  if (then_seconds > now_seconds) {
    // Noon of the day before is safe from the clocks' changes, which happen at night.
    std::tm noon = *today;
    noon.tm_hour = 12;
    noon.tm_min = noon.tm_sec = 0;
    // Day 0 is normalized by mktime to the last day of the previous month.
    noon.tm_mday -= 1;
    noon.tm_isdst = -1;
    const std::time_t t = std::mktime(&noon);
    // If yesterday cannot be read back, today's date is kept.
    if (const std::optional<std::tm> before = local_tm(t)) {
      year = before->tm_year + 1900;
      month = before->tm_mon + 1;
      day = before->tm_mday;
    }
  }
  // Empty when that wall-clock time did not exist on the chosen day.
  if (const std::optional<std::tm> moment = local_moment(year, month, day, time.hour, time.minute, time.second))
    return iso8601_of_tm(*moment);
  return {};
}

SpaceFigures space_figures(std::string_view status_text) {
  SpaceFigures f;
  f.size_mb = plain_decimal(text_between(status_text, STATUS_SIZE, STATUS_FREE));
  f.free_mb = plain_decimal(text_between(status_text, STATUS_FREE, STATUS_ONLINE));
  const std::string online = text_between(status_text, STATUS_ONLINE, STATUS_PERSONS);
  // Nine digits at most, so the count fits in int.
  if (const std::optional<int> n = plain_integer(online, 9)) f.online = *n;
  return f;
}

std::optional<UpdateNotice> read_update_notice(std::string_view text) {
  // The time, one blank, the kind of change: the blank is ASCII, which no GBK character
  // holds as its second byte.
  const std::size_t blank = text.find(' ');
  if (blank == std::string_view::npos) return std::nullopt;
  const std::string_view clock = text.substr(0, blank);
  const std::string_view rest = text.substr(blank + 1);
  const std::size_t c1 = clock.find(':');
  // c2 stays npos when either colon is missing.
  const std::size_t c2 = c1 == std::string_view::npos ? c1 : clock.find(':', c1 + 1);
  if (c2 == std::string_view::npos) return std::nullopt;
  // Fields may be unpadded, as in "14:9:5".
  const auto hour = plain_integer(clock.substr(0, c1), 2);
  const auto minute = plain_integer(clock.substr(c1 + 1, c2 - c1 - 1), 2);
  const auto second = plain_integer(clock.substr(c2 + 1), 2);
  if (!hour || !minute || !second || *hour > 23 || *minute > 59 || *second > 59) return std::nullopt;
  for (const NoticeForm& form : NOTICE_FORMS) {
    if (form.names_directory ? !rest.starts_with(form.text) : rest != form.text) continue;
    UpdateNotice notice;
    notice.time = {*hour, *minute, *second};
    notice.kind = form.kind;
    notice.names_directory = form.names_directory;
    // The directory name is everything after the form's text and may be empty.
    if (form.names_directory) notice.directory = std::string(rest.substr(form.text.size()));
    return notice;
  }
  return std::nullopt;
}

const char* change_kind_word(ChangeKind kind) {
  switch (kind) {
    case ChangeKind::file_deleted:
      return "file_deleted";
    case ChangeKind::file_added:
      return "file_added";
    case ChangeKind::file_edited:
      return "file_edited";
    case ChangeKind::directory_added:
      return "directory_added";
    case ChangeKind::directory_edited:
      return "directory_edited";
    case ChangeKind::directory_deleted:
      return "directory_deleted";
  }
  // Reached only for a value outside the listed kinds.
  return "";
}

}  // namespace corvane::core
