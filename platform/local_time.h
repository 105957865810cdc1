#pragma once
// The local clock: the broken-down local time of a moment and its distance from UTC,
// by the system's own time-zone rules.
#include <ctime>
#include <optional>

namespace corvane::platform {

// The local time at t (the fields localtime gives, tm_isdst included); nullopt when the
// system cannot tell it.
std::optional<std::tm> local_time(std::time_t t);

// How many seconds the local time local (as local_time gave it) is ahead of UTC:
// 28800 for +08:00, -14400 for -04:00.
long seconds_east_of_utc(const std::tm& local);

}  // namespace corvane::platform
