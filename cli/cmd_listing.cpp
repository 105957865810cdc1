// dirs and ls, and the listing helpers the other commands find their rows with.
#include <algorithm>
#include <optional>

#include "cli/cli.h"
#include "cli/json_output.h"
#include "core/result_texts.h"
#include "text/gbk_text.h"

namespace corvane::cli {

namespace {

// A listing that did not list: the reason on standard error, and the exit status that
// says whether the service refused (1) or was not reached (3).
int listing_failed(const Context& ctx, const core::Listing& listing) {
  // Wrong password and cancellation both map to EXIT_REFUSED, and cancellation is also tagged
  // ERROR_CANCELLED. Only not_reached maps to EXIT_NETWORK, with the transport's description. Any
  // other outcome is refused with core::describe's text.
  switch (listing.outcome) {
    case core::ListingOutcome::wrong_password:
      return fail(ctx, EXIT_REFUSED, to_terminal(core::TEXT_WRONG_ACCESS_PASSWORD));
    case core::ListingOutcome::cancelled:
      return fail(ctx, EXIT_REFUSED, to_terminal(core::TEXT_OPERATION_CANCELLED), ERROR_CANCELLED);
    case core::ListingOutcome::not_reached:
      return fail(ctx, EXIT_NETWORK, "corvane-cli: no answer from the service (" +
                                         corvane::describe(listing.transport) + ")");
    default:
      return fail(ctx, EXIT_REFUSED, "corvane-cli: " + core::describe(listing));
  }
}

}  // namespace

// Parses DIR[/SUBDIR] where DIR must be all digits. For example, "12" and "12/" give directory
// "12" with no sub-directory, and "12/docs/" gives sub-directory docs in GBK. "a1" and "/x" fail.
// Everything after the first slash is one sub-directory name, and only one trailing slash is
// dropped.
bool parse_place(const std::string& utf8, Place& place) {
  const auto slash = utf8.find('/');
  place.directory = utf8.substr(0, slash);
  // The sub-directory is cleared first so a reused Place never keeps an earlier one. directory is
  // assigned even when parsing then fails.
  place.subdirectory.clear();
  if (place.directory.empty()) return false;
  for (char c : place.directory)
    if (c < '0' || c > '9') return false;
  if (slash == std::string::npos) return true;
  std::string sub = utf8.substr(slash + 1);
  if (!sub.empty() && sub.back() == '/') sub.pop_back();
  if (sub.empty()) return true;
  return gbk_of_argument(sub, place.subdirectory);
}

// On failure rows is left untouched and the failure has already been reported.
int read_directories(Context& ctx, std::vector<DirectoryRow>& rows) {
  core::Listing listing = core::list_directories(*ctx.client);
  if (!listing.ok()) return listing_failed(ctx, listing);
  rows = std::move(listing.entries);
  return EXIT_OK;
}

// Returns the first row whose number matches exactly, or null.
const DirectoryRow* find_directory(const std::vector<DirectoryRow>& rows,
                                   const std::string& number) {
  for (const auto& r : rows)
    if (r.id == number) return &r;
  return nullptr;
}

// The directory list is read first so an unknown number gives EXIT_NOT_FOUND before the directory
// is listed. When directories is non-null, the caller receives that list; otherwise a local one is
// used and dropped.
int read_place(Context& ctx, const Place& place, std::vector<ListingRow>& rows,
               std::string* upload_code, std::vector<DirectoryRow>* directories) {
  // rows starts empty, so on any failure the caller sees no rows.
  rows.clear();
  std::vector<DirectoryRow> own;
  std::vector<DirectoryRow>& dirs = directories ? *directories : own;
  if (int s = read_directories(ctx, dirs)) return s;
  if (!find_directory(dirs, place.directory))
    return fail(ctx, EXIT_NOT_FOUND, "corvane-cli: no directory " + place.directory +
                                       " (the numbers are those that dirs shows)");

  core::Listing listing = core::list_directory(*ctx.client, place.directory);
  if (!listing.ok()) return listing_failed(ctx, listing);
  // The current directory and its upload code are stored once the directory lists, before the
  // sub-directory is looked up. A missing sub-directory therefore still leaves the directory
  // current.
  ctx.state.set_current_directory(place.directory);
  ctx.state.set_directory_upload_code(listing.upload_code);
  if (upload_code) *upload_code = listing.upload_code;

  if (place.subdirectory.empty()) {
    rows = std::move(listing.entries);
    return EXIT_OK;
  }
  if (const core::Entry* sub = listing.subdirectory(place.subdirectory)) {
    // A sub-directory's rows are copied from its entry's files.
    rows = sub->files;
    return EXIT_OK;
  }
  return fail(ctx, EXIT_NOT_FOUND, "corvane-cli: no sub-directory " + to_terminal(place.subdirectory) +
                                     " in directory " + place.directory);
}

// Exact name match, first hit wins; files_only skips a sub-directory row that shares a file's
// name.
const ListingRow* find_row(const std::vector<ListingRow>& rows, const std::string& name,
                           bool files_only) {
  for (const auto& r : rows)
    if (r.name == name && (!files_only || !is_subdirectory(r))) return &r;
  return nullptr;
}

namespace {

// One line per candidate of an ambiguous path: what it is, its number or id, its name.
std::string candidate_lines(const std::vector<core::Entry>& candidates) {
  // Each line starts with a newline so the list can follow "entries:" directly.
  std::string text;
  for (const core::Entry& e : candidates) {
    switch (e.kind) {
      case core::EntryKind::directory:
        text += "\n  directory " + to_column(e.id) + "\t" + to_column(e.name);
        break;
      case core::EntryKind::subdirectory:
        text += "\n  sub-directory\t" + to_column(e.name) + "/";
        break;
      case core::EntryKind::file:
        text += "\n  file " + to_column(e.id) + "\t" + to_column(e.raw_size) + "\t" + to_column(e.time) + "\t" +
                to_column(e.name);
        break;
    }
  }
  return text;
}

}  // namespace

// Without --id it returns true and leaves query as it was. A non-digit or empty value stores
// EXIT_USAGE in status and returns false. A valid value is kept as text, leading zeros included.
bool id_option(const Context& ctx, const CommandArgs& a, core::PathQuery& query, int& status) {
  if (!a.has("--id")) return true;
  const std::string& id = a.values.at("--id");
  if (id.empty() || id.find_first_not_of("0123456789") != std::string::npos) {
    status = fail(ctx, EXIT_USAGE, "corvane-cli: --id takes a directory number or a file id as dirs and ls show them");
    return false;
  }
  query.id = id;
  return true;
}

int resolve_path(Context& ctx, const std::string& utf8_path, const core::PathQuery& query,
                 core::ResolvedPath& resolved, const std::string* utf8_name,
                 const std::vector<DirectoryRow>* directories) {
  // The path is converted to GBK before parsing, the same encoding the listing names are compared
  // in.
  std::string gbk_path;
  if (!gbk_of_argument(utf8_path, gbk_path))
    return fail(ctx, EXIT_USAGE, "corvane-cli: " + utf8_path + " has characters without a GBK form");
  std::optional<core::RemotePath> path = core::parse_remote_path(gbk_path);
  if (!path)
    return fail(ctx, EXIT_USAGE, "corvane-cli: " + to_column(gbk_path) +
                                     " is not a path: DIR[/SUBDIR][/NAME], DIR a number or a name");
  // A separate NAME is appended as the path's last part. For example, "12/sub" with "a.txt"
  // becomes 12, sub, a.txt; a place that already has three parts is refused.
  if (utf8_name) {
    std::string name;
    if (utf8_name->empty()) return fail(ctx, EXIT_USAGE, "corvane-cli: a name may not be empty");
    if (!gbk_of_argument(*utf8_name, name))
      return fail(ctx, EXIT_USAGE, "corvane-cli: " + *utf8_name + " has characters without a GBK form");
    if (path->parts.size() >= 3)
      return fail(ctx, EXIT_USAGE, "corvane-cli: " + to_column(gbk_path) + " " + to_column(name) +
                                       ": the place before NAME is DIR or DIR/SUBDIR");
    path->place_marked = false;  // "DIR/ NAME": the "/" was the place's
    path->parts.push_back(name);
  }
  // With a directory list given, resolution uses it and lists each directory through the client
  // only when needed. Otherwise core reads the directories itself.
  resolved = directories
                 ? core::resolve_path(*path, query, *directories,
                                      [&ctx](const core::Entry& d) { return core::list_directory(*ctx.client, d.id); })
                 : core::resolve_path(*ctx.client, *path, query);
  switch (resolved.outcome) {
    case core::PathOutcome::found:
      break;
    case core::PathOutcome::malformed:
      return fail(ctx, EXIT_USAGE, "corvane-cli: " + to_column(resolved.message));
    case core::PathOutcome::not_found:
      // The "see dirs and ls" hint is added only when the resolution had directories to search.
      return fail(ctx, EXIT_NOT_FOUND, "corvane-cli: " + to_column(resolved.message) +
                                           (resolved.directories.empty() ? "" : " (see dirs and ls)"));
    case core::PathOutcome::ambiguous: {
      // The hint follows the first candidate's kind. The sub-directory advice is appended once for
      // each sub-directory candidate.
      std::string hint = resolved.candidates.front().kind == core::EntryKind::directory
                             ? "name the directory by its number"
                             : "pick a file with --id ID";
      for (const core::Entry& e : resolved.candidates)
        if (e.kind == core::EntryKind::subdirectory) hint += "; end the path with / for the sub-directory";
      return fail(ctx, EXIT_USAGE, "corvane-cli: " + to_column(resolved.ambiguous_part) + " names " +
                                       std::to_string(resolved.candidates.size()) + " entries:" +
                                       candidate_lines(resolved.candidates) + "\n" + hint);
    }
    case core::PathOutcome::listing_failed:
      return listing_failed(ctx, *resolved.listing);
  }
  // State changes only when resolution produced a listing, so a found path without one leaves the
  // current directory as it was.
  if (resolved.listing) {
    ctx.state.set_current_directory(resolved.directory.id);
    ctx.state.set_directory_upload_code(resolved.listing->upload_code);
  }
  return EXIT_OK;
}

int command_dirs(Context& ctx, const std::vector<std::string>& args) {
  if (!args.empty()) return usage_error("dirs");
  if (int s = ensure_login(ctx)) return s;
  std::vector<DirectoryRow> rows;
  if (int s = read_directories(ctx, rows)) return s;
  Json result = Json::array();
  std::string text;
  for (const auto& r : rows) {
    // "key" keeps the listing's raw id beside the parsed number.
    result.push_back({{"number", json_integer(r.id)},
                      {"name", json_string(r.name)},
                      {"protected", r.protected_directory},
                      {"key", json_string(r.raw_id)}});
    // A protected directory shows a fixed marker in the second column; others show "-".
    text += to_column(r.id) + "\t" +
            (r.protected_directory ? to_column("\xBC\xD3\xC3\xDC\xCE\xC4\xBC\xFE\xBC\xD0" /* 加密文件夹 */) : "-") +
            "\t" + to_column(r.name) + "\n";
  }
  emit_result(ctx, std::move(result), text);
  return EXIT_OK;
}

int command_ls(Context& ctx, const std::vector<std::string>& args) {
  CommandArgs a;
  if (!parse_command_args(args, {"--id"}, a) || a.positional.size() != 1) return usage_error("ls");
  core::PathQuery query;
  query.target = core::PathTarget::place;
  int status = EXIT_OK;
  if (!id_option(ctx, a, query, status)) return status;
  if (int s = ensure_login(ctx)) return s;
  core::ResolvedPath place;
  if (int s = resolve_path(ctx, a.positional[0], query, place)) return s;
  // rows() gives the rows of the resolved place, whether a directory or a sub-directory.
  const std::vector<ListingRow>& rows = place.rows();
  Json result = Json::array();
  std::string text;
  for (const auto& r : rows) {
    const bool sub = is_subdirectory(r);
    // Every row has every member; what a row does not have is null (a sub-directory has
    // no id, size, time or address, a file no count of files).
    result.push_back({{"kind", sub ? "subdirectory" : "file"},
                      {"id", sub ? Json(nullptr) : json_integer(r.id)},
                      {"name", json_string(r.name)},
                      {"size", sub || r.size < 0 ? Json(nullptr) : Json(static_cast<long long>(r.size))},
                      {"size_text", sub ? Json(nullptr) : json_string_or_null(r.raw_size)},
                      {"time", sub ? Json(nullptr) : json_time(r.time)},
                      {"time_text", sub ? Json(nullptr) : json_string_or_null(r.time)},
                      {"address", sub ? Json(nullptr) : json_string_or_null(r.address)},
                      {"files", sub ? Json(r.files.size()) : Json(nullptr)}});
    // The listing's own "-" for what a sub-directory row does not have.
    const std::string id = sub ? "-" : r.id, time = sub ? "-" : r.time, size = sub ? "-" : r.raw_size;
    // The first column says "dir" or "file"; the name comes last after size, time and id.
    text += std::string(sub ? "dir" : "file") + "\t" + to_column(size) + "\t" +
            to_column(time) + "\t" + to_column(id) + "\t" + to_column(r.name) + "\n";
  }
  emit_result(ctx, std::move(result), text);
  return EXIT_OK;
}

}  // namespace corvane::cli
