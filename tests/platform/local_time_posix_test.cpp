#include "platform/local_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace corvane::platform {
namespace {

// Sets TZ for the test's life and puts the old value back.
class ZoneFor {
 public:
  explicit ZoneFor(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ZoneFor() {
    if (old_)
      setenv("TZ", old_->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  std::optional<std::string> old_;
};

// The offset follows the zone's rules for the moment asked about, summer time included.
TEST(LocalTime, OffsetFollowsTheZoneAndItsSummerTime) {
  struct Case {
    const char* zone;
    std::time_t t;
    long east;
    int hour;
  };
  const Case cases[] = {
      {"CST-8", 1700000000, 8 * 3600, 6},                    // 2023-11-14 22:13:20 UTC
      {"EST5EDT,M3.2.0,M11.1.0", 1700000000, -5 * 3600, 17},  // winter
      {"EST5EDT,M3.2.0,M11.1.0", 1720000000, -4 * 3600, 5},   // 2024-07-03 09:46:40 UTC
      {"IST-5:30", 1700000000, 5 * 3600 + 1800, 3},
      {"UTC0", 1700000000, 0, 22},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zone);
    ZoneFor zone(c.zone);
    const std::optional<std::tm> local = local_time(c.t);
    ASSERT_TRUE(local);
    EXPECT_EQ(seconds_east_of_utc(*local), c.east);
    EXPECT_EQ(local->tm_hour, c.hour);
  }
}

}  // namespace
}  // namespace corvane::platform
