#include "platform/local_time.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace corvane::platform {
namespace {

// Days from 1970-01-01 to the given date of the proleptic Gregorian calendar.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// Whatever the machine's zone: the local fields, read as if they were UTC, lie exactly
// the offset ahead of the moment they came from, in winter and summer, before and after
// 2038.
TEST(LocalTime, FieldsAndOffsetDescribeTheMoment) {
  const std::time_t moments[] = {
      0,
      1700000000,           // 2023-11-14 (northern winter time)
      1720000000,           // 2024-07-03 (northern summer time)
      1798675200,           // 2026-12-31
      std::time_t{2} << 31,  // 2038-01-19, past 32 bits
  };
  for (const std::time_t t : moments) {
    SCOPED_TRACE(std::to_string(static_cast<long long>(t)));
    const std::optional<std::tm> local = local_time(t);
    ASSERT_TRUE(local);
    const std::int64_t as_utc =
        days_from_civil(local->tm_year + 1900, static_cast<unsigned>(local->tm_mon + 1),
                        static_cast<unsigned>(local->tm_mday)) * 86400 +
        local->tm_hour * 3600 + local->tm_min * 60 + local->tm_sec;
    const long offset = seconds_east_of_utc(*local);
    EXPECT_EQ(as_utc - static_cast<std::int64_t>(t), offset);
    EXPECT_EQ(offset % 60, 0);
    EXPECT_LE(offset < 0 ? -offset : offset, 14 * 3600);
  }
}

}  // namespace
}  // namespace corvane::platform
