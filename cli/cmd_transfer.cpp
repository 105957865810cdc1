// get, put and cat: files out of and into the space through the core's transfer engine,
// several at once, whole directories and folders with -r, interrupted downloads
// continued, files already there left alone on request, and progress on standard error.
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <set>

#include "cli/cli.h"
#include "cli/interrupt.h"
#include "cli/json_output.h"
#include "cli/progress.h"
#include "core/remote_path.h"
#include "core/result_texts.h"
#include "core/transfer_engine.h"
#include "core/transfers.h"
#include "platform/console.h"
#include "platform/paths.h"

namespace corvane::cli {

namespace {

// ---------------------------------------------------------------------------------------
// The remote side: what the space lists at a place. Every lookup of a place or a name in
// the space goes through here.

struct Remote {
  Place place;
  std::vector<ListingRow> rows;  // at the place: a directory's rows, or a sub-directory's files
  std::vector<DirectoryRow> directories;
  std::string upload_code;
  std::string directory_name;  // GBK

  const ListingRow* find(const std::string& gbk_name, bool files_only = false) const {
    return find_row(rows, gbk_name, files_only);
  }
};

// Reads the listing at path_utf8 by the path rules (DIR a number or a name). get: the
// path names a directory, a sub-directory or a file (then file is set and the rows are
// its place's); put (directory_only): DIR or DIR/SUBDIR, where SUBDIR need not exist yet
// (the service makes it with its first file), so only DIR is looked up and its own rows
// are read. EXIT_OK, or the status to end with (reported).
int locate(Context& ctx, const std::string& path_utf8, bool directory_only, Remote& remote,
           std::optional<core::Entry>* file = nullptr) {
  std::string lookup = path_utf8;
  if (directory_only) {
    // Cut at the first "/" after the directory part; what follows is the sub-directory.
    std::string gbk;
    if (!gbk_of_argument(path_utf8, gbk))
      return fail(ctx, EXIT_USAGE, "corvane-cli: " + path_utf8 + " has characters without a GBK form");
    const std::optional<core::RemotePath> path = core::parse_remote_path(gbk);
    if (!path || path->parts.size() > 2)
      return fail(ctx, EXIT_USAGE, "corvane-cli: " + path_utf8 + " is not a place to upload to: DIR or DIR/SUBDIR");
    lookup = to_terminal(path->parts[0]);
    if (path->parts.size() == 2) remote.place.subdirectory = path->parts[1];
  }
  core::PathQuery query;
  query.target = directory_only ? core::PathTarget::directory : core::PathTarget::any;
  core::ResolvedPath resolved;
  if (int s = resolve_path(ctx, lookup, query, resolved)) return s;
  remote.directories = resolved.directories;
  remote.place.directory = resolved.directory.id;
  remote.directory_name = resolved.directory.name;
  remote.upload_code = resolved.listing ? resolved.listing->upload_code : "";
  if (directory_only) {
    remote.rows = resolved.listing ? resolved.listing->entries : std::vector<ListingRow>{};
    return EXIT_OK;
  }
  if (resolved.subdirectory) remote.place.subdirectory = resolved.subdirectory->name;
  remote.rows = resolved.rows();
  if (file) *file = resolved.file;
  return EXIT_OK;
}

// ---------------------------------------------------------------------------------------
// One run of transfers

// One file of the run, and what became of it.
struct Item {
  std::string name;  // UTF-8
  std::string path;  // UTF-8: the local file
  std::int64_t size = -1;
  enum class Kind { download, upload } kind = Kind::download;
  core::DownloadJob download;
  core::UploadJob upload;
  std::string status = "failed";  // done, skipped, failed
  std::string reason;             // ASCII (names excepted)
  std::string text;               // GBK: the system's result text, when there is one
  int exit = EXIT_OK;
  bool resumed = false;
  int task = 0;  // engine task, 0 for none
};

Item failed_item(std::string name, std::string path, std::string reason, int exit) {
  Item item;
  item.name = std::move(name);
  item.path = std::move(path);
  item.reason = std::move(reason);
  item.exit = exit;
  return item;
}

Progress::Options progress_options(const Context& ctx, bool bytes_to_stdout) {
  Progress::Options o;
  o.terminal = platform::terminal_draws_in_place(platform::StandardStream::error);
  o.interval = std::chrono::milliseconds(ctx.options.stats_milliseconds);
  // Bytes written to a terminal would be broken up by the progress on the same screen.
  o.enabled = !(bytes_to_stdout && platform::is_terminal(platform::StandardStream::output));
  return o;
}

// Transfers the items that are still "failed" without a reason (those that need a run),
// at most --transfers at once, with --retries further tries each; fills in their
// outcome. Messages about single files go out before the summary line.
void transfer(Context& ctx, std::vector<Item>& items, bool bytes_to_stdout) {
  core::EngineOptions options;
  if (ctx.options.transfers > 0) options.max_running = ctx.options.transfers;
  options.automatic_retries = ctx.options.retries;
  if (ctx.options.proxy_given) {
    options.proxy = from_terminal(ctx.options.proxy);
    // Uploads go through the session's proxy.
    ctx.state.set_proxy_address(options.proxy);
  }
  Progress progress(std::cerr, progress_options(ctx, bytes_to_stdout));
  // Reports wait until every task is known to the progress.
  std::mutex adding;
  core::TransferEngine engine(*ctx.client, options);
  engine.set_listener([&](const core::TaskInfo& t) {
    std::lock_guard lock(adding);
    progress.update(t);
  });
  {
    std::lock_guard lock(adding);
    for (Item& item : items) {
      if (!item.reason.empty()) {
        progress.not_run(item.status == "skipped");
        continue;
      }
      item.task = item.kind == Item::Kind::download ? engine.add_download(item.download) : engine.add_upload(item.upload);
      progress.expect(item.task, item.name, item.size);
    }
    progress.begin();
  }
  {
    // Where Ctrl-C is heard instead of ending the process (the shell), it stops this
    // run: what runs or waits is paused, so a download keeps its part file and the next
    // get of it continues where it stopped.
    std::optional<ScopedInterrupt> stop;
    if (ScopedInterrupt::active())
      stop.emplace([&engine] {
        for (const core::TaskInfo& t : engine.tasks()) engine.pause(t.id);
      });
    engine.wait_all();
  }

  std::vector<std::string> notes;
  for (Item& item : items) {
    if (item.task != 0) {
      const std::optional<core::TaskInfo> t = engine.task(item.task);
      if (t && t->state == core::TaskState::done) {
        item.status = "done";
        item.size = t->total >= 0 ? t->total : t->done;
        item.resumed = t->resumed;
        item.text = t->text;
        if (item.kind == Item::Kind::download && item.path != "-") item.path = to_terminal(t->path);
        continue;
      }
      item.status = "failed";
      item.text = t ? t->text : std::string();
      item.reason = t && t->state == core::TaskState::paused ? "interrupted"
                    : t && !t->reason.empty()                   ? t->reason
                                                                : "stopped";
      item.exit = transfer_failure_status(t ? t->failure : core::FailureKind::none);
      if (item.exit == EXIT_OK) item.exit = EXIT_REFUSED;
    }
    if (item.status == "skipped") {
      notes.push_back("corvane-cli: " + item.name + ": skipped (" + item.reason + ")");
    } else if (item.status == "failed") {
      std::string line = item.name + ": ";
      if (!item.text.empty()) line += to_terminal(item.text) + " (" + item.reason + ")";
      else line += item.reason;
      notes.push_back(line);
    }
  }
  progress.finish(notes);
}

// The exit status and the output of a run: the files done on standard output (unless
// the bytes went there), with --json the whole run as one document.
int report(const Context& ctx, const std::vector<Item>& items, bool bytes_to_stdout, const std::string& done_text_gbk) {
  int status = EXIT_OK;
  const Item* first_failure = nullptr;
  for (const Item& item : items) {
    if (item.status != "failed") continue;
    status = std::max(status, item.exit);
    if (!first_failure) first_failure = &item;
  }
  if (bytes_to_stdout) return status;
  Json files = Json::array();
  std::string text;
  for (const Item& item : items) {
    Json f = {{"name", item.name}};
    f["path"] = item.path.empty() ? Json(nullptr) : Json(item.path);
    f["size"] = item.size >= 0 ? Json(item.size) : Json(nullptr);
    f["status"] = item.status;
    f["reason"] = item.reason.empty() ? Json(nullptr) : Json(item.reason);
    if (item.kind == Item::Kind::download) f["resumed"] = item.resumed;
    files.push_back(std::move(f));
    if (item.status != "done") continue;
    if (item.kind == Item::Kind::download)
      text += to_terminal(done_text_gbk) + ": " + item.path + (item.resumed ? " (resumed)" : "") + "\n";
    else
      text += item.path + ": " + to_terminal(done_text_gbk) + "\n";
  }
  Json document = {{"ok", status == EXIT_OK}};
  if (status != EXIT_OK) {
    int failed = 0;
    for (const Item& item : items) failed += item.status == "failed";
    std::string message = first_failure->name + ": " + first_failure->reason;
    if (failed > 1) message += " (and " + std::to_string(failed - 1) + " more failed)";
    document["error"] = failure_envelope(status, message)["error"];
  }
  document["result"] = {{"files", files}};
  emit(ctx, document, text);
  return status;
}

core::ExistingFile existing_rule(const CommandArgs& a) {
  if (a.has("--no-clobber")) return core::ExistingFile::keep;
  if (a.has("--ignore-existing")) return core::ExistingFile::keep_same_size;
  return core::ExistingFile::replace;
}

Item download_item(const core::DownloadJob& job, core::ExistingFile rule) {
  Item item;
  item.kind = Item::Kind::download;
  item.download = job;
  item.name = to_terminal(job.name);
  item.path = job.stream ? "-" : to_terminal(core::download_target(job));
  item.size = job.listed_size;
  const std::string skip = core::download_skip_reason(job, rule);
  if (!skip.empty()) {
    item.status = "skipped";
    item.reason = skip;
  }
  return item;
}

// get and cat.
int get(Context& ctx, const std::vector<std::string>& args, bool cat) {
  const char* command = cat ? "cat" : "get";
  CommandArgs a;
  if (cat ? !parse_command_args(args, {}, a) || a.positional.empty() || a.positional.size() > 2
          : !parse_command_args(args, {"-o"}, a, {"-r", "--no-clobber", "--ignore-existing"}) ||
                a.positional.empty())
    return usage_error(command);
  const bool recursive = a.has("-r");
  const bool to_stdout = cat || (a.has("-o") && a.values["-o"] == "-");
  std::vector<std::string> names_utf8(a.positional.begin() + 1, a.positional.end());
  const char* const ONE_FILE = "corvane-cli: -o - writes one file to standard output: name one file, without -r";
  if (to_stdout && (recursive || names_utf8.size() > 1)) return fail(ctx, EXIT_USAGE, ONE_FILE);
  std::vector<std::string> names;
  for (const std::string& n : names_utf8) {
    std::string gbk;
    if (!gbk_of_argument(n, gbk)) return fail(ctx, EXIT_USAGE, "corvane-cli: the name " + n + " has characters without a GBK form");
    names.push_back(gbk);
  }
  std::string directory;
  const std::string directory_utf8 = a.has("-o") ? a.values["-o"] : ".";
  if (!to_stdout && (directory_utf8.empty() || !gbk_of_argument(directory_utf8, directory)))
    return fail(ctx, EXIT_USAGE, "corvane-cli: -o needs a directory whose name has a GBK form");
  if (int s = ensure_login(ctx)) return s;
  Remote remote;
  std::optional<core::Entry> named_file;
  if (int s = locate(ctx, a.positional[0], false, remote, &named_file)) return s;
  if (named_file) {
    // DIR[/SUBDIR]/NAME: the path itself names the file.
    if (!names.empty())
      return fail(ctx, EXIT_USAGE, "corvane-cli: " + a.positional[0] +
                                       " names a file: the names after it need the place (DIR[/SUBDIR]) first");
    names.push_back(named_file->name);
    names_utf8.push_back(to_terminal(named_file->name));
  }
  if (to_stdout && names.size() != 1) return fail(ctx, EXIT_USAGE, ONE_FILE);
  if (names.empty() && !recursive)
    return fail(ctx, EXIT_USAGE, "corvane-cli: " + a.positional[0] +
                                     " is a directory: use -r to download it whole, or name the files");

  const core::ExistingFile rule = existing_rule(a);
  std::vector<Item> items;
  auto add_all = [&](const std::vector<core::DownloadJob>& jobs) {
    for (const core::DownloadJob& job : jobs) items.push_back(download_item(job, rule));
  };
  if (names.empty()) {
    if (remote.place.subdirectory.empty()) {
      core::Listing listing;
      listing.outcome = core::ListingOutcome::listed;
      listing.entries = remote.rows;
      add_all(core::directory_download_jobs(listing, remote.directory_name, directory));
    } else {
      core::Entry sub;
      sub.kind = core::EntryKind::subdirectory;
      sub.name = remote.place.subdirectory;
      sub.files = remote.rows;
      add_all(core::subdirectory_download_jobs(sub, directory));
    }
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Without -r a file of that name comes before a sub-directory of it.
    const ListingRow* row = recursive ? nullptr : remote.find(names[i], true);
    if (!row) row = remote.find(names[i]);
    if (!row) {
      items.push_back(failed_item(names_utf8[i], "", "not found in " + a.positional[0], EXIT_NOT_FOUND));
      continue;
    }
    if (is_subdirectory(*row)) {
      if (!recursive || to_stdout)
        return fail(ctx, EXIT_USAGE, "corvane-cli: " + names_utf8[i] + " is a sub-directory: use -r to download it");
      add_all(core::subdirectory_download_jobs(*row, directory));
      continue;
    }
    core::DownloadJob job;
    job.address = row->address;
    job.directory = directory;
    job.name = row->name;
    job.listed_size = row->size;
    if (to_stdout) {
      job.stream = std::make_shared<core::StreamTarget>();
      job.stream->write = [](std::string_view piece) {
        return std::fwrite(piece.data(), 1, piece.size(), stdout) == piece.size() && std::fflush(stdout) == 0;
      };
    }
    items.push_back(download_item(job, rule));
  }
  if (to_stdout && items[0].exit == EXIT_NOT_FOUND)
    return fail(ctx, EXIT_NOT_FOUND, "corvane-cli: no file " + names_utf8[0] + " in " + a.positional[0]);
  transfer(ctx, items, to_stdout);
  if (to_stdout) std::fflush(stdout);
  return report(ctx, items, to_stdout, core::TEXT_DOWNLOAD_DONE);
}

}  // namespace

int command_get(Context& ctx, const std::vector<std::string>& args) { return get(ctx, args, false); }

int command_cat(Context& ctx, const std::vector<std::string>& args) { return get(ctx, args, true); }

int command_put(Context& ctx, const std::vector<std::string>& args) {
  CommandArgs a;
  if (!parse_command_args(args, {"--subdir"}, a, {"-r", "--flatten", "--no-clobber", "--ignore-existing"}) ||
      a.positional.size() < 2)
    return usage_error("put");
  const bool recursive = a.has("-r");
  const bool skip_existing = a.has("--no-clobber") || a.has("--ignore-existing");
  // DIR/SUBDIR is the same as DIR --subdir SUBDIR (DIR a number or a name).
  Place place;
  {
    std::string gbk;
    const std::optional<core::RemotePath> path =
        gbk_of_argument(a.positional[0], gbk) ? core::parse_remote_path(gbk) : std::nullopt;
    if (!path || path->parts.size() > 2) return usage_error("put");
    if (path->parts.size() == 2) place.subdirectory = path->parts[1];
  }
  std::string subdirectory = place.subdirectory;
  if (a.has("--subdir")) {
    std::string named;
    if (!gbk_of_argument(a.values["--subdir"], named))
      return fail(ctx, EXIT_USAGE, "corvane-cli: the sub-directory name has characters without a GBK form");
    if (!subdirectory.empty() && named != subdirectory) return usage_error("put");
    subdirectory = named;
  }

  // What this machine has, before anything is asked of the service.
  struct Source {
    std::string utf8, gbk;
    bool folder = false;
    bool readable_name = true;
  };
  std::vector<Source> sources;
  for (std::size_t i = 1; i < a.positional.size(); ++i) {
    Source s;
    s.utf8 = a.positional[i];
    s.readable_name = gbk_of_argument(s.utf8, s.gbk);
    s.folder = s.readable_name && platform::path_is_directory(s.gbk);
    if (s.folder && !recursive)
      return fail(ctx, EXIT_USAGE, "corvane-cli: " + s.utf8 + " is a folder: use -r to upload it");
    sources.push_back(std::move(s));
  }
  if (int s = ensure_login(ctx)) return s;
  Remote remote;
  if (int s = locate(ctx, a.positional[0], true, remote)) return s;

  // The names each target place holds, and those this run sends there.
  std::map<std::string, std::set<std::string>> taken;
  auto names_in = [&](const std::string& sub) -> std::set<std::string>& {
    auto it = taken.find(sub);
    if (it != taken.end()) return it->second;
    std::set<std::string>& names = taken[sub];
    const std::vector<ListingRow>* rows = &remote.rows;
    if (!sub.empty()) {
      const ListingRow* row = remote.find(sub);
      rows = row && is_subdirectory(*row) ? &row->files : nullptr;
    }
    if (rows)
      for (const ListingRow& r : *rows)
        if (!is_subdirectory(r)) names.insert(r.name);
    return names;
  };

  std::vector<Item> items;
  auto add_upload = [&](core::UploadJob job, const std::string& utf8_path) {
    Item item;
    item.kind = Item::Kind::upload;
    const std::string name = platform::path_find_file_name(job.path);
    item.name = to_terminal(name);
    item.path = utf8_path;
    std::error_code ec;
    const auto size = std::filesystem::file_size(platform::native_path(job.path), ec);
    if (!ec) item.size = static_cast<std::int64_t>(size);
    std::set<std::string>& names = names_in(job.subdirectory);
    if (names.count(name)) {
      // The service would keep both under one name.
      const std::string where = job.subdirectory.empty() ? remote.directory_name : job.subdirectory;
      if (skip_existing) {
        item.status = "skipped";
        item.reason = "exists in " + to_terminal(where);
      } else {
        item.reason = "a file of that name is in " + to_terminal(where) +
                      " already (the service would keep both; --ignore-existing skips it)";
        item.exit = EXIT_REFUSED;
      }
    } else {
      names.insert(name);
    }
    item.upload = std::move(job);
    items.push_back(std::move(item));
  };
  for (const Source& s : sources) {
    if (!s.readable_name) {
      items.push_back(failed_item(s.utf8, s.utf8, "the path has characters without a GBK form", EXIT_LOCAL));
      continue;
    }
    if (s.folder) {
      // A folder becomes a sub-directory of its name; into a named sub-directory its
      // files go there.
      std::string error;
      std::vector<core::UploadJob> jobs =
          core::folder_upload_jobs(s.gbk, remote.place.directory, remote.upload_code, a.has("--flatten"), error);
      if (jobs.empty()) {
        items.push_back(failed_item(s.utf8, s.utf8, to_terminal(error), EXIT_REFUSED));
        continue;
      }
      for (core::UploadJob& job : jobs) {
        if (!subdirectory.empty()) job.subdirectory = subdirectory;
        const std::string path = to_terminal(job.path);
        add_upload(std::move(job), path);
      }
      continue;
    }
    add_upload({s.gbk, remote.place.directory, remote.upload_code, subdirectory, ""}, s.utf8);
  }
  transfer(ctx, items, false);
  return report(ctx, items, false, core::TEXT_UPLOAD_DONE);
}

}  // namespace corvane::cli
