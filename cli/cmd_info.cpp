// status, online and downloads: what the desktop client's status bar and information
// windows show; status --watch polls as the desktop client's status bar does.
#include <algorithm>
#include <chrono>
#include <ctime>
#include <thread>

#include "cli/cli.h"
#include "cli/json_output.h"
#include "core/space_report.h"
#include "service/space_status.h"

namespace corvane::cli {

// Returns true for an owner login without touching status. For a --visitor login it reports the
// refusal, stores EXIT_REFUSED in status and returns false, so the caller only has to return
// status. command_downloads calls it before ensure_login, so a visitor is turned away without any
// page request.
bool require_owner(const Context& ctx, const char* command_name, int& status) {
  if (!ctx.options.visitor) return true;
  status = fail(ctx, EXIT_REFUSED,
                std::string("corvane-cli: ") + command_name + " is for the owner (log in without --visitor)");
  return false;
}

namespace {

// The typed form of one status reading.
Json status_result(const core::SpaceReport& report) {
  // The update member stays JSON null unless the reading carries update text. Inside it, each
  // notice field is null when there is no notice, and directory is also null when the notice names
  // none.
  Json update = nullptr;
  if (!report.update_text.empty()) {
    const auto& n = report.notice;
    update = {{"kind", n ? Json(core::change_kind_word(n->kind)) : Json(nullptr)},
              {"directory", n && n->names_directory ? json_string_or_null(n->directory) : Json(nullptr)},
              {"time", n ? Json(core::iso8601_of_time_of_day(n->time, std::time(nullptr))) : Json(nullptr)},
              {"text", json_string(report.update_text)}};
  }
  // The optional online count is unwrapped into an optional<long long> for json_number, so an
  // absent count stays nullopt. "checked" stamps each reading with the time it was formatted.
  return {{"size_mb", json_number(report.figures.size_mb)},
          {"free_mb", json_number(report.figures.free_mb)},
          {"online", json_number(report.figures.online ? std::optional<long long>(*report.figures.online)
                                                       : std::nullopt)},
          {"text", json_string(report.status_text)},
          {"update", std::move(update)},
          {"checked", core::iso8601_now(std::time(nullptr))}};
}

// One reading; EXIT_OK, or EXIT_NETWORK when nothing answered (not yet reported).
int read_status(Context& ctx, core::SpaceReport& report) {
  // read_space_report overwrites the whole report. A reading is only taken as no answer when its
  // status text equals that of a default SpaceStatus and service_answers also fails. A real answer
  // that happens to show that text still counts as EXIT_OK.
  report = core::read_space_report(*ctx.client);
  // Three failed page requests leave every value empty.
  if (report.status_text == space_status_text(SpaceStatus{}) && !service_answers(ctx)) return EXIT_NETWORK;
  return EXIT_OK;
}

// One message shared by status, watch, online and downloads when the service does not answer.
constexpr const char* NO_ANSWER = "corvane-cli: no answer from the service";

// A whole number from min to max; false for any other text.
bool bounded_number(const std::string& text, long min, long max, long& value) {
  // Only plain digits pass, so a sign, blank or dot is refused before std::stol runs. The
  // nine-digit cap keeps stol in range. For example, "86400" with 0..86400 gives true, "86401"
  // gives false, and "-1" fails the digit check.
  if (text.empty() || text.size() > 9) return false;
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  value = std::stol(text);
  return value >= min && value <= max;
}

// Polls until count readings were made (0: until interrupted), interval seconds apart,
// and prints a reading when something changed: the status line when it differs from the
// last one printed, and every update notice. A poll without an answer is reported once
// until the service answers again; the watch goes on. Ends with the last poll's status.
int watch_status(Context& ctx, long interval, long count) {
  // last_line starts empty, so the first answered poll with non-empty status text is printed.
  std::string last_line;
  // last holds the outcome of the latest poll. It is returned at the end and also mutes repeated
  // no-answer messages.
  int last = EXIT_OK;
  for (long n = 0; count == 0 || n < count; ++n) {
    // The sleep comes before every poll but the first, so --count 1 returns without waiting.
    // --interval 0 polls back to back.
    if (n > 0) std::this_thread::sleep_for(std::chrono::seconds(interval));
    core::SpaceReport report;
    if (read_status(ctx, report) != EXIT_OK) {
      // Only the first failure of a run of failures is reported; later ones stay silent until an
      // answer breaks the run.
      if (last != EXIT_NETWORK) fail(ctx, EXIT_NETWORK, NO_ANSWER);
      last = EXIT_NETWORK;
      // Clearing last_line makes the status line print again once the service answers, even if its
      // text did not change.
      last_line.clear();
      continue;
    }
    last = EXIT_OK;
    const bool line_changed = report.status_text != last_line;
    // An unchanged line with no notice prints nothing. A notice, however, is printed on every poll
    // that carries one, even when it repeats.
    if (!line_changed && report.update_text.empty()) continue;
    std::string text;
    if (line_changed) text = to_terminal(report.status_text);
    // When both are shown, the notice follows the line on a new line; a notice shown alone gets no
    // leading newline.
    if (!report.update_text.empty()) text += (text.empty() ? "" : "\n") + to_terminal(report.update_text);
    last_line = report.status_text;
    // The JSON document always holds the full reading, even when the text shows only the notice.
    emit_result(ctx, status_result(report), text);
  }
  // Polls that fail, then answer, then fail return EXIT_NETWORK.
  return last;
}

}  // namespace

int command_status(Context& ctx, const std::vector<std::string>& args) {
  CommandArgs a;
  if (!parse_command_args(args, {"--interval", "--count"}, a, {"--watch"}) || !a.positional.empty())
    return usage_error("status");
  const bool watch = a.has("--watch");
  // The defaults are a 5-second interval and a count of 0, which polls until interrupted; a zero
  // count can only come from leaving --count out.
  long interval = 5, count = 0;
  // All option checks run before ensure_login, so usage errors never cost a login or a page
  // request.
  if ((a.has("--interval") || a.has("--count")) && !watch)
    return fail(ctx, EXIT_USAGE, "corvane-cli: --interval and --count go with --watch");
  if (a.has("--interval") && !bounded_number(a.values["--interval"], 0, 86400, interval))
    return fail(ctx, EXIT_USAGE, "corvane-cli: --interval takes whole seconds from 0 to 86400");
  if (a.has("--count") && !bounded_number(a.values["--count"], 1, 1000000000, count))
    return fail(ctx, EXIT_USAGE, "corvane-cli: --count takes a number of polls from 1 on");
  if (int s = ensure_login(ctx)) return s;
  if (watch) return watch_status(ctx, interval, count);
  core::SpaceReport report;
  // Unlike the watch, a single reading reports its failure and ends with that status.
  if (int s = read_status(ctx, report)) return fail(ctx, s, NO_ANSWER);
  std::string text = to_terminal(report.status_text);
  if (!report.update_text.empty()) text += "\n" + to_terminal(report.update_text);
  emit_result(ctx, status_result(report), text);
  return EXIT_OK;
}

int command_online(Context& ctx, const std::vector<std::string>& args) {
  if (!args.empty()) return usage_error("online");
  if (int s = ensure_login(ctx)) return s;
  TextList ips, entered, online;
  const int n = ctx.client->list_online(ips, entered, online);
  // An empty list from a service that answers is a valid empty result and prints an empty array.
  if (n == 0 && !service_answers(ctx)) return fail(ctx, EXIT_NETWORK, NO_ANSWER);
  Json result = Json::array();
  std::string text;
  // Rows stop at the shortest of the three lists, so lists of uneven length are never indexed past
  // their end.
  for (std::size_t i = 0; i < ips.size() && i < entered.size() && i < online.size(); ++i) {
    result.push_back({{"ip", json_string(ips[i])},
                      {"entered", json_time(entered[i])},
                      {"entered_text", json_string(entered[i])},
                      {"online_seconds", json_number(core::duration_in_seconds(online[i]))},
                      {"online_text", json_string(online[i])}});
    text += to_column(ips[i]) + "\t" + to_column(entered[i]) + "\t" + to_column(online[i]) + "\n";
  }
  emit_result(ctx, std::move(result), text);
  return EXIT_OK;
}

int command_downloads(Context& ctx, const std::vector<std::string>& args) {
  if (!args.empty()) return usage_error("downloads");
  int status = EXIT_OK;
  // Ownership is checked before the login.
  if (!require_owner(ctx, "downloads", status)) return status;
  if (int s = ensure_login(ctx)) return s;
  TextList times, ips, files, amounts, speeds, taken;
  const int n = ctx.client->list_download_records(times, ips, files, amounts, speeds, taken);
  if (n == 0 && !service_answers(ctx)) return fail(ctx, EXIT_NETWORK, NO_ANSWER);
  Json result = Json::array();
  std::string text;
  // Rows stop at the shortest of the six lists, for the same reason as in command_online.
  const std::size_t count = std::min({times.size(), ips.size(), files.size(), amounts.size(),
                                      speeds.size(), taken.size()});
  for (std::size_t i = 0; i < count; ++i) {
    // An empty optional speed becomes JSON null, while speed_text keeps the service's own text.
    const std::optional<std::int64_t> speed = core::speed_in_bytes_per_second(speeds[i]);
    result.push_back({{"time", json_time(times[i])},
                      {"time_text", json_string(times[i])},
                      {"ip", json_string(ips[i])},
                      {"file", json_string(files[i])},
                      {"amount", json_bytes(amounts[i])},
                      {"amount_text", json_string(amounts[i])},
                      {"speed", speed ? Json(static_cast<long long>(*speed)) : Json(nullptr)},
                      {"speed_text", json_string(speeds[i])},
                      {"taken_seconds", json_number(core::duration_in_seconds(taken[i]))},
                      {"taken_text", json_string(taken[i])}});
    // The file name comes last, so the fixed columns come first on every line.
    text += to_column(times[i]) + "\t" + to_column(ips[i]) + "\t" + to_column(amounts[i]) + "\t" +
            to_column(speeds[i]) + "\t" + to_column(taken[i]) + "\t" + to_column(files[i]) + "\n";
  }
  emit_result(ctx, std::move(result), text);
  return EXIT_OK;
}

}  // namespace corvane::cli
