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
  // The C library has no offset field: the same fields read as UTC and as local time
  // (with the daylight flag localtime set) lie that far apart.
  std::tm as_utc = local, as_local = local;
  const std::time_t utc = _mkgmtime(&as_utc);
  const std::time_t moment = std::mktime(&as_local);
  if (utc == static_cast<std::time_t>(-1) || moment == static_cast<std::time_t>(-1)) return 0;
  return static_cast<long>(utc - moment);
#else
  return local.tm_gmtoff;
#endif
}

}  // namespace corvane::platform
