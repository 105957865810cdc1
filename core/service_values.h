#pragma once
// The service's figures as typed values. Its pages print sizes as "13671.88KB", speeds
// as "12.34KB/s", durations as "1.23秒" or "3分5秒", times as the machine's local
// wall-clock time ("2023-05-01 10:20:30"), and the space status as one line of text.
// Front ends that sort, sum or hand values to other programs read them through these
// functions; each gives nothing (nullopt) for a text it cannot read, never a guess.
//
// Texts are GBK, as everywhere in the core.
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "service/space_status.h"

namespace corvane::core {

// "12.34KB/s" -> 12636 bytes per second (the KB figure × 1024, rounded).
std::optional<std::int64_t> speed_in_bytes_per_second(std::string_view speed_text);

// A duration as the service writes it, in seconds: "1.23秒", "3分5秒", "2小时3分",
// "1时0分2秒", or a bare number. Each part is a plain decimal number before its unit.
std::optional<double> duration_in_seconds(std::string_view duration_text);

// A local wall-clock time ("2023-05-01 10:20:30"; also "2023/5/1 10:20:30", without
// seconds, or with a "T") in ISO 8601 with the machine's offset from UTC at that moment:
// "2023-05-01T10:20:30+08:00". nullopt for a text that is no such time, and for a time
// the local clock never showed (skipped when the clocks went forward).
std::optional<std::string> iso8601_of_local_time(std::string_view time_text);

// The moment now in ISO 8601, local time with offset.
std::string iso8601_now(std::time_t now);

// A time of day in ISO 8601 on the date it last was at now: today, or yesterday when
// that time of day is still to come today (a notice stamped 23:59:59 read at 00:00:01).
std::string iso8601_of_time_of_day(const TimeOfDay& time, std::time_t now);

// The figures of a status line "空间:1000M 剩余:900.50M 在线:2人"; each is nullopt when
// its place in the line is empty or no number.
struct SpaceFigures {
  std::optional<double> size_mb;
  std::optional<double> free_mb;
  std::optional<std::int64_t> online;
};
SpaceFigures space_figures(std::string_view status_text);

// What an update notice ("14:9:5 删除文件,位于:文档") reports.
enum class ChangeKind {
  file_deleted,
  file_added,
  file_edited,
  directory_added,
  directory_edited,
  directory_deleted,
};
struct UpdateNotice {
  TimeOfDay time;
  ChangeKind kind = ChangeKind::file_deleted;
  bool names_directory = false;  // the file changes name the directory they happened in
  std::string directory;         // its name; "" when the notice could not name it
};
// nullopt for "" and for a text that is no update notice.
std::optional<UpdateNotice> read_update_notice(std::string_view notice_text);
// "file_deleted", "directory_added", ...: a word for programs.
const char* change_kind_word(ChangeKind kind);

}  // namespace corvane::core
