// get and put: files out of and into the space through the core's transfer engine,
// with a progress bar on a terminal.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <mutex>

#include "cli/cli.h"
#include "core/result_texts.h"
#include "core/transfer_engine.h"
#include "platform/paths.h"
#include "text/gbk_text.h"

namespace corvane::cli {

namespace {

std::string human_bytes(double bytes) {
  char buf[32];
  if (bytes >= 1024.0 * 1024.0)
    std::snprintf(buf, sizeof buf, "%.1f MB", bytes / (1024.0 * 1024.0));
  else if (bytes >= 1024.0)
    std::snprintf(buf, sizeof buf, "%.1f KB", bytes / 1024.0);
  else
    std::snprintf(buf, sizeof buf, "%.0f B", bytes);
  return buf;
}

std::string eta_text(std::int64_t seconds) {
  if (seconds < 0) return "--:--";
  char buf[32];
  if (seconds >= 3600)
    std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  else
    std::snprintf(buf, sizeof buf, "%02lld:%02lld", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
  return buf;
}

// Runs one task to its end, its progress drawn on the bar; returns its last report.
core::TaskInfo run_task(core::TransferEngine& engine, int id, ProgressBar& bar) {
  core::TaskInfo info = engine.wait(id);
  bar.finish(info.state == core::TaskState::done);
  return info;
}

// Every file of a directory (its sub-directories as folders inside) or of a
// sub-directory, into a local folder of its name under directory; one line per file.
int get_whole_place(Context& ctx, const Place& place, const std::vector<ListingRow>& rows,
                    const std::vector<DirectoryRow>& directories, const std::string& directory) {
  core::EngineOptions options;
  if (ctx.options.transfers > 0) options.max_running = ctx.options.transfers;
  core::TransferEngine engine(*ctx.client, options);
  std::vector<int> ids;
  if (!place.subdirectory.empty()) {
    core::Entry sub;
    sub.kind = core::EntryKind::subdirectory;
    sub.name = place.subdirectory;
    sub.files = rows;
    ids = engine.add_subdirectory_download(sub, directory);
  } else {
    core::Listing listing;
    listing.outcome = core::ListingOutcome::listed;
    listing.entries = rows;
    const DirectoryRow* d = find_directory(directories, place.directory);
    ids = engine.add_directory_download(listing, d ? d->name : place.directory, directory);
  }
  engine.wait_all();
  int status = EXIT_OK;
  Json files = Json::array();
  std::string text;
  for (int id : ids) {
    const std::optional<core::TaskInfo> t = engine.task(id);
    if (!t) continue;
    const bool ok = t->state == core::TaskState::done;
    files.push_back({{"name", to_terminal(t->name)},
                     {"path", to_terminal(t->path)},
                     {"downloaded", ok},
                     {"result", to_terminal(t->text)},
                     {"reason", t->reason}});
    if (ok) {
      text += to_terminal(core::TEXT_DOWNLOAD_DONE) + ": " + to_column(t->path) + "\n";
    } else {
      warn(to_column(t->name) + ": " + to_terminal(core::TEXT_DOWNLOAD_FAILED) + " (" + t->reason + ")");
      status = std::max(status, transfer_failure_status(t->failure));
    }
  }
  emit(ctx,
       {{"ok", status == EXIT_OK},
        {"result", to_terminal(status == EXIT_OK ? core::TEXT_DOWNLOAD_DONE : core::TEXT_DOWNLOAD_FAILED)},
        {"files", files}},
       text);
  return status;
}

}  // namespace

struct ProgressBar::State {
  std::string label;
  bool enabled = false;
  std::mutex mutex;
  bool drawn = false;
  std::chrono::steady_clock::time_point last_draw{};
  int last_permille = -1;
  core::TaskInfo last;
};

ProgressBar::ProgressBar(std::string utf8_label) : state_(std::make_shared<State>()) {
  state_->label = std::move(utf8_label);
  state_->enabled = isatty(STDERR_FILENO) == 1;
}

ProgressBar::~ProgressBar() { finish(false); }

namespace {

void draw(ProgressBar::State& s, const core::TaskInfo& t, bool complete) {
  constexpr int WIDTH = 24;
  const std::int64_t total = t.total > 0 ? t.total : 0;
  const std::int64_t done = complete ? total : std::min(t.done, total);
  const int permille = total > 0 ? static_cast<int>(done * 1000 / total) : 0;
  const int filled = permille * WIDTH / 1000;
  char line[160];
  std::snprintf(line, sizeof line, " %5.1f%% [%s%s] %s/%s %s/s %s", permille / 10.0,
                std::string(static_cast<std::size_t>(filled), '#').c_str(),
                std::string(static_cast<std::size_t>(WIDTH - filled), ' ').c_str(),
                human_bytes(static_cast<double>(done)).c_str(), human_bytes(static_cast<double>(total)).c_str(),
                human_bytes(t.speed).c_str(), complete ? "" : eta_text(t.eta_seconds).c_str());
  std::cerr << "\r" << s.label << line << "\x1b[K" << std::flush;
  s.drawn = true;
  s.last_permille = permille;
}

}  // namespace

void ProgressBar::update(const core::TaskInfo& task) {
  if (!state_->enabled) return;
  std::lock_guard lock(state_->mutex);
  state_->last = task;
  if (task.state != core::TaskState::running || task.total <= 0) return;
  const auto now = std::chrono::steady_clock::now();
  const int permille = static_cast<int>(std::min(task.done, task.total) * 1000 / task.total);
  // Redraw when something visible changed, at most a few times a second.
  if (permille == state_->last_permille && now - state_->last_draw < std::chrono::milliseconds(500)) return;
  if (now - state_->last_draw < std::chrono::milliseconds(100)) return;
  state_->last_draw = now;
  draw(*state_, task, false);
}

void ProgressBar::finish(bool complete) {
  std::lock_guard lock(state_->mutex);
  if (!state_->drawn) return;
  if (complete) draw(*state_, state_->last, true);
  std::cerr << "\n" << std::flush;
  state_->drawn = false;
}

int command_get(Context& ctx, const std::vector<std::string>& args) {
  CommandArgs a;
  Place place;
  std::string name;
  if (!parse_command_args(args, {"-o"}, a) || a.positional.empty() || a.positional.size() > 2 ||
      !parse_place(a.positional[0], place))
    return usage_error("get");
  const bool whole_place = a.positional.size() == 1;
  if (!whole_place && !gbk_of_argument(a.positional[1], name))
    return fail(ctx, EXIT_USAGE, "corvane-cli: the name has characters without a GBK form");
  std::string directory;
  const std::string directory_utf8 = a.has("-o") ? a.values["-o"] : ".";
  if (directory_utf8.empty() || !gbk_of_argument(directory_utf8, directory))
    return fail(ctx, EXIT_USAGE, "corvane-cli: -o needs a directory whose name has a GBK form");
  if (int s = ensure_login(ctx)) return s;

  std::vector<ListingRow> rows;
  std::vector<DirectoryRow> directories;
  if (int s = read_place(ctx, place, rows, nullptr, &directories)) return s;
  if (whole_place) return get_whole_place(ctx, place, rows, directories, directory);
  const ListingRow* row = find_row(rows, name, true);
  if (!row)
    return fail(ctx, EXIT_NOT_FOUND, "corvane-cli: no file " + a.positional[1] + " in " + a.positional[0]);

  core::TransferEngine engine(*ctx.client);
  ProgressBar bar(a.positional[1]);
  engine.set_listener([&bar](const core::TaskInfo& t) { bar.update(t); });
  const int id = engine.add_download({row->address, directory, name});
  const core::TaskInfo info = run_task(engine, id, bar);
  if (info.state != core::TaskState::done)
    return fail(ctx, transfer_failure_status(info.failure),
                "corvane-cli: the download of " + a.positional[1] + " failed: " + info.reason);
  std::error_code ec;
  const std::filesystem::path target = platform::native_path(info.path);
  const std::uintmax_t bytes = std::filesystem::file_size(target, ec);
  Json document = {{"ok", true},
                   {"result", to_terminal(core::TEXT_DOWNLOAD_DONE)},
                   {"file", a.positional[1]},
                   {"path", target.string()},
                   {"bytes", ec ? 0 : bytes},
                   {"resumed", info.resumed}};
  emit(ctx, document, to_terminal(core::TEXT_DOWNLOAD_DONE) + ": " + target.string());
  return EXIT_OK;
}

int command_put(Context& ctx, const std::vector<std::string>& args) {
  CommandArgs a;
  Place place;
  if (!parse_command_args(args, {"--subdir"}, a, {"--flatten"}) || a.positional.size() < 2 ||
      !parse_place(a.positional[0], place))
    return usage_error("put");
  const bool flatten = a.has("--flatten");
  // DIR/SUBDIR is the same as DIR --subdir SUBDIR.
  std::string subdirectory = place.subdirectory;
  if (a.has("--subdir")) {
    std::string named;
    if (!gbk_of_argument(a.values["--subdir"], named))
      return fail(ctx, EXIT_USAGE, "corvane-cli: the sub-directory name has characters without a GBK form");
    if (!subdirectory.empty() && named != subdirectory) return usage_error("put");
    subdirectory = named;
  }
  place.subdirectory.clear();

  struct Item {
    std::string utf8, gbk;
    bool ok = false;
    std::string result;  // GBK
  };
  std::vector<Item> items;
  for (std::size_t i = 1; i < a.positional.size(); ++i) items.push_back({a.positional[i], "", false, ""});
  if (int s = ensure_login(ctx)) return s;
  std::string upload_code;
  std::vector<ListingRow> rows;
  if (int s = read_place(ctx, place, rows, &upload_code)) return s;

  // One at a time, so that each file has its own bar and its own line.
  core::EngineOptions options;
  options.max_running = 1;
  core::TransferEngine engine(*ctx.client, options);
  std::mutex bar_mutex;
  ProgressBar* current_bar = nullptr;
  engine.set_listener([&](const core::TaskInfo& t) {
    std::lock_guard lock(bar_mutex);
    if (current_bar) current_bar->update(t);
  });

  int status = EXIT_OK;
  for (Item& item : items) {
    // Only a name the core can carry may go; the engine refuses what it cannot read.
    if (!gbk_of_argument(item.utf8, item.gbk)) {
      warn("corvane-cli: cannot read " + item.utf8);
      item.result = core::TEXT_UPLOAD_FAILED;
      status = std::max(status, EXIT_REFUSED);
      continue;
    }
    if (platform::path_is_directory(item.gbk)) {
      // A folder becomes a sub-directory of its name, with its files.
      std::string error;
      const std::vector<int> ids = engine.add_folder_upload(item.gbk, place.directory, upload_code, flatten, &error);
      if (ids.empty()) {
        warn("corvane-cli: " + item.utf8 + ": " + to_terminal(error));
        item.result = core::TEXT_UPLOAD_FAILED;
        status = std::max(status, EXIT_REFUSED);
        continue;
      }
      engine.wait_all();
      item.ok = true;
      for (int id : ids) {
        const std::optional<core::TaskInfo> t = engine.task(id);
        if (t && t->state == core::TaskState::done) continue;
        item.ok = false;
        if (t) warn(to_column(t->name) + ": " + to_terminal(core::TEXT_UPLOAD_FAILED) + " (" + t->reason + ")");
        status = std::max(status, transfer_failure_status(t ? t->failure : core::FailureKind::none));
      }
      item.result = item.ok ? core::TEXT_UPLOAD_DONE : core::TEXT_UPLOAD_FAILED;
      continue;
    }
    const std::string name = platform::path_find_file_name(item.gbk);
    ProgressBar bar(to_terminal(name));
    {
      std::lock_guard lock(bar_mutex);
      current_bar = &bar;
    }
    const int id = engine.add_upload({item.gbk, place.directory, upload_code, subdirectory});
    const core::TaskInfo info = run_task(engine, id, bar);
    {
      std::lock_guard lock(bar_mutex);
      current_bar = nullptr;
    }
    item.ok = info.state == core::TaskState::done;
    item.result = info.text;
    if (!item.ok) {
      const int s = transfer_failure_status(info.failure);
      warn(item.utf8 + ": " + to_terminal(item.result) + (info.reason.empty() ? "" : " (" + info.reason + ")"));
      status = std::max(status, s);
    }
  }

  Json files = Json::array();
  std::string text;
  for (const Item& item : items) {
    files.push_back({{"file", item.utf8},
                     {"name", to_terminal(platform::path_find_file_name(item.gbk))},
                     {"uploaded", item.ok},
                     {"result", to_terminal(item.result)}});
    if (item.ok) text += item.utf8 + ": " + to_terminal(item.result) + "\n";
  }
  emit(ctx,
       {{"ok", status == EXIT_OK},
        {"result", to_terminal(status == EXIT_OK ? core::TEXT_UPLOAD_DONE : core::TEXT_UPLOAD_FAILED)},
        {"directory", place.directory},
        {"subdirectory", to_terminal(subdirectory)},
        {"files", files}},
       text);
  return status;
}

}  // namespace corvane::cli
