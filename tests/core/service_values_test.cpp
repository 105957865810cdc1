// The service's figures read as typed values: speeds, durations, local times in ISO 8601
// with the right offset (also across a change of the clocks), the status line's figures
// and the update notices. Whatever cannot be read gives nothing, never a guess.
#include "core/service_values.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/gbk.h"

namespace corvane::test {
namespace {

// Runs the test in a time zone of its own (POSIX rules, no zone files needed) and puts
// the process's zone back afterwards.
class ZoneGuard {
 public:
  // setenv followed by tzset makes the C library's local-time functions use the new zone straight
  // away.
  explicit ZoneGuard(const char* tz) {
    // old_ stays empty when TZ was unset, so the destructor can remove TZ instead of setting it to
    // a value.
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", tz, 1);
    tzset();
  }
  ~ZoneGuard() {
    if (old_)
      setenv("TZ", old_->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  // Copying is deleted so the zone is restored exactly once.
  ZoneGuard(const ZoneGuard&) = delete;
  ZoneGuard& operator=(const ZoneGuard&) = delete;

 private:
  std::optional<std::string> old_;
};

// In POSIX TZ strings the sign is inverted: "CST-8" is eight hours east of UTC, which gives
// +08:00.
constexpr const char* BEIJING = "CST-8";
// Standard time is 5 hours west of UTC, with daylight time from the second Sunday in March
// (M3.2.0) to the first Sunday in November (M11.1.0).
constexpr const char* NEW_YORK = "EST5EDT,M3.2.0,M11.1.0";
// Five and a half hours east of UTC, which checks that offsets with minutes come out as +05:30.
constexpr const char* INDIA = "IST-5:30";

// The value is scaled by 1024 and the fraction dropped: 12.34 × 1024 = 12636.16, so 12636 is
// expected. Both the KB unit and "/s" are required.
TEST(ServiceValues, SpeedsBecomeBytesPerSecond) {
  struct Case {
    const char* name;
    const char* text;
    std::optional<std::int64_t> bytes;
  } cases[] = {
      {"two decimals", "12.34KB/s", 12636},
      {"whole", "1KB/s", 1024},
      {"zero", "0.00KB/s", 0},
      {"no per second", "12.34KB", std::nullopt},
      {"no unit", "12.34/s", std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(core::speed_in_bytes_per_second(c.text), c.bytes);
  }
}

// Units must come in falling order, each at most once, and each must follow a number. A bare
// number counts as seconds. For example, 2 hours 3 minutes gives 7200 + 180 = 7380, and 1 hour 0
// minutes 2 seconds gives 3602.
TEST(ServiceValues, DurationsBecomeSeconds) {
  struct Case {
    const char* name;
    std::string text;
    std::optional<double> seconds;
  } cases[] = {
      {"seconds with decimals", gbk("1.23秒"), 1.23},
      {"minutes and seconds", gbk("3分5秒"), 185},
      {"no minutes", gbk("0分59秒"), 59},
      {"hours", gbk("2小时3分"), 7380},
      {"short hours", gbk("1时0分2秒"), 3602},
      {"bare number", "42", 42},
      {"units out of order", gbk("5秒3分"), std::nullopt},
      {"unit twice", gbk("1秒2秒"), std::nullopt},
      {"unit without number", gbk("分5秒"), std::nullopt},
      {"number without unit at the end", gbk("3分5"), std::nullopt},
      {"another unit", gbk("3天"), std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto got = core::duration_in_seconds(c.text);
    // Presence is checked first so *got is read only when a value is expected. EXPECT_DOUBLE_EQ
    // tolerates the binary rounding of values like 1.23.
    ASSERT_EQ(got.has_value(), c.seconds.has_value());
    if (got) {
      EXPECT_DOUBLE_EQ(*got, *c.seconds);
    }
  }
}

// The offset is the one the process zone has at that instant: New York gives -05:00 in January and
// -04:00 in July. A time that does not exist, such as 02:30 on 2023-03-12 when the clocks jump
// from 2:00 to 3:00, or an impossible date, gives nothing rather than a shifted value.
TEST(ServiceValues, LocalTimesBecomeIso8601WithTheirOffset) {
  struct Case {
    const char* name;
    const char* zone;
    const char* text;
    std::optional<std::string> iso;
  } cases[] = {
      {"the service's form", BEIJING, "2023-05-01 10:20:30", "2023-05-01T10:20:30+08:00"},
      {"slashes, unpadded", BEIJING, "2023/5/1 9:05:03", "2023-05-01T09:05:03+08:00"},
      {"without seconds", BEIJING, "2023-05-01 10:20", "2023-05-01T10:20:00+08:00"},
      {"with a T", BEIJING, "2023-05-01T10:20:30", "2023-05-01T10:20:30+08:00"},
      {"UTC", "UTC0", "2023-05-01 10:20:30", "2023-05-01T10:20:30+00:00"},
      {"half-hour zone", INDIA, "2023-05-01 10:20:30", "2023-05-01T10:20:30+05:30"},
      {"winter in New York", NEW_YORK, "2023-01-15 08:00:00", "2023-01-15T08:00:00-05:00"},
      {"summer in New York", NEW_YORK, "2023-07-15 08:00:00", "2023-07-15T08:00:00-04:00"},
      {"the hour the clocks skip", NEW_YORK, "2023-03-12 02:30:00", std::nullopt},
      {"no such day", BEIJING, "2023-02-30 10:00:00", std::nullopt},
      {"hour 24", BEIJING, "2023-05-01 24:00:00", std::nullopt},
      {"mixed separators", BEIJING, "2023-05/01 10:20:30", std::nullopt},
      {"date only", BEIJING, "2023-05-01", std::nullopt},
      {"trailing text", BEIJING, "2023-05-01 10:20:30 PM", std::nullopt},
      {"two-digit year", BEIJING, "23-05-01 10:20:30", std::nullopt},
      {"a sub-directory marker", BEIJING, "-", std::nullopt},
      {"empty", BEIJING, "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The guard is created inside the loop, so each case runs in its own zone and the zone is
    // restored before the next case.
    ZoneGuard zone(c.zone);
    EXPECT_EQ(core::iso8601_of_local_time(c.text), c.iso);
  }
}

// A time of day is placed on the latest date on which it was at or before now. At 00:00:05, the
// time 23:59:59 has not yet come today, so it falls on the day before. A time equal to now counts
// as today.
TEST(ServiceValues, NoticeTimesTakeTheDateTheyLastWere) {
  ZoneGuard zone(BEIJING);
  // 2023-05-01T00:00:05+08:00
  const std::time_t just_after_midnight = 1682870405;
  // This pins the timestamp to the guarded zone, and the cases below rely on it.
  ASSERT_EQ(core::iso8601_now(just_after_midnight), "2023-05-01T00:00:05+08:00");
  struct Case {
    const char* name;
    TimeOfDay time;
    const char* iso;
  } cases[] = {
      {"earlier today", {0, 0, 1}, "2023-05-01T00:00:01+08:00"},
      {"this very second", {0, 0, 5}, "2023-05-01T00:00:05+08:00"},
      {"late yesterday", {23, 59, 59}, "2023-04-30T23:59:59+08:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(core::iso8601_of_time_of_day(c.time, just_after_midnight), c.iso);
  }
}

// Each figure is read on its own: dashes or a missing number give nothing for that figure only,
// and the last case keeps just the online count.
TEST(ServiceValues, StatusLineFigures) {
  struct Case {
    const char* name;
    std::string text;
    std::optional<double> size, free;
    std::optional<std::int64_t> online;
  } cases[] = {
      {"all there", gbk("空间:1000M 剩余:900.50M 在线:2人"), 1000, 900.5, 2},
      {"no session", gbk("空间:---M 剩余:---M 在线:-人"), std::nullopt, std::nullopt, std::nullopt},
      {"pages that failed", gbk("空间:M 剩余:M 在线:人"), std::nullopt, std::nullopt, std::nullopt},
      {"only the online page", gbk("空间:M 剩余:M 在线:3人"), std::nullopt, std::nullopt, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const core::SpaceFigures f = core::space_figures(c.text);
    EXPECT_EQ(f.size_mb, c.size);
    EXPECT_EQ(f.free_mb, c.free);
    EXPECT_EQ(f.online, c.online);
  }
}

// Each record is turned into notice text together with a table of directory ids and names. An id
// in a W record is looked up there, and an id that is not found, such as 99, leaves the directory
// empty. M records give no directory even when their id is in the table.
TEST(ServiceValues, UpdateNoticesSayWhatChangedAndWhere) {
  // The notices exactly as the status poll writes them.
  const TimeOfDay at{14, 9, 5};
  const std::string table = gbk("12|文档|7|相册|");
  struct Case {
    const char* name;
    std::string record;
    std::optional<core::ChangeKind> kind;
    std::string directory;
  } cases[] = {
      {"file deleted", "W-,12;", core::ChangeKind::file_deleted, gbk("文档")},
      {"file added", "W+,7;", core::ChangeKind::file_added, gbk("相册")},
      {"file edited, directory unknown", "W.,99;", core::ChangeKind::file_edited, ""},
      {"directory added", "M+,12;", core::ChangeKind::directory_added, ""},
      {"directory edited", "M.,12;", core::ChangeKind::directory_edited, ""},
      {"directory deleted", "M-,12;", core::ChangeKind::directory_deleted, ""},
      {"no change", "", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = space_update_text(c.record, table, at);
    const auto notice = core::read_update_notice(text);
    ASSERT_EQ(notice.has_value(), c.kind.has_value()) << text;
    if (!notice) continue;
    EXPECT_EQ(notice->kind, *c.kind);
    EXPECT_EQ(notice->directory, c.directory);
    // names_directory follows the record kind: it is true only for W records.
    EXPECT_EQ(notice->names_directory, c.record[0] == 'W');
    EXPECT_EQ(notice->time.hour, 14);
    EXPECT_EQ(notice->time.minute, 9);
    EXPECT_EQ(notice->time.second, 5);
  }
  // A time without a message, missing seconds, hour 25, extra text after the message, or an
  // unknown message must each give nothing.
  for (const std::string& other : {std::string("14:9:5"), gbk("14:9 删除目录"), gbk("25:0:0 删除目录"),
                                   gbk("14:9:5 删除目录了"), gbk("14:9:5 something")}) {
    SCOPED_TRACE(other);
    EXPECT_FALSE(core::read_update_notice(other).has_value());
  }
}

}  // namespace
}  // namespace corvane::test
