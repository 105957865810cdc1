#include "platform/local_time.h"

namespace corvane::platform {

std::optional<std::tm> local_time(std::time_t t) {
  std::tm tm{};
#ifdef _WIN32
  if (localtime_s(&tm, &t) != 0) return std::nullopt;
#else
  if (!localtime_r(&t, &tm)) return std::nullopt;
#endif
  return tm;
}

long seconds_east_of_utc(const std::tm& local) {
#ifdef _WIN32
  // The C library keeps no offset in the fields; its localtime subtracts the zone's
  // distance west of UTC, and the daylight bias when tm_isdst is set (both known since
  // localtime's _tzset). Unlike a round trip through mktime this holds for every moment,
  // those before 1970 local time included.
  long west = _timezone;
  if (local.tm_isdst > 0) west += _dstbias;
  return -west;
#else
  return local.tm_gmtoff;
#endif
}

}  // namespace corvane::platform
