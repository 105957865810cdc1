// The commands that change the space's tree: rm, rmdir, mkdir, edit-dir, rename and
// edit-subdir. Each finds its row in the listing first, as a selection in the desktop
// client's list does, and builds the ids from that row.
#include "cli/cli.h"

namespace corvane::cli {

namespace {

constexpr const char* DELETE_DONE = "\xCE\xC4\xBC\xFE\xC9\xBE\xB3\xFD\xB3\xC9\xB9\xA6"; /* 文件删除成功 */
constexpr const char* DELETE_FAILED = "\xCE\xC4\xBC\xFE\xC9\xBE\xB3\xFD\xCA\xA7\xB0\xDC"; /* 文件删除失败 */
constexpr const char* CREATE_DONE = "\xC4\xBF\xC2\xBC\xB4\xB4\xBD\xA8\xB3\xC9\xB9\xA6"; /* 目录创建成功 */
constexpr const char* CREATE_FAILED = "\xC4\xBF\xC2\xBC\xB4\xB4\xBD\xA8\xCA\xA7\xB0\xDC"; /* 目录创建失败 */
constexpr const char* DIRECTORY_EDIT_DONE = "\xC4\xBF\xC2\xBC\xB1\xE0\xBC\xAD\xB3\xC9\xB9\xA6"; /* 目录编辑成功 */
constexpr const char* DIRECTORY_EDIT_FAILED = "\xC4\xBF\xC2\xBC\xB1\xE0\xBC\xAD\xCA\xA7\xB0\xDC"; /* 目录编辑失败 */
constexpr const char* FILE_EDIT_DONE = "\xCE\xC4\xBC\xFE\xB1\xE0\xBC\xAD\xB3\xC9\xB9\xA6"; /* 文件编辑成功 */
constexpr const char* FILE_EDIT_FAILED = "\xCE\xC4\xBC\xFE\xB1\xE0\xBC\xAD\xCA\xA7\xB0\xDC"; /* 文件编辑失败 */
constexpr const char* SUBDIRECTORY_EDIT_DONE =
    "\xD7\xD3\xC4\xBF\xC2\xBC\xB1\xE0\xBC\xAD\xB3\xC9\xB9\xA6"; /* 子目录编辑成功 */
constexpr const char* SUBDIRECTORY_EDIT_FAILED =
    "\xD7\xD3\xC4\xBF\xC2\xBC\xB1\xE0\xBC\xAD\xCA\xA7\xB0\xDC"; /* 子目录编辑失败 */
// What the desktop client's edit dialog preloads as the password of a protected
// directory; sent back unchanged it keeps the password the service has.
constexpr const char* PASSWORD_UNCHANGED = "~~~~~~";

int outcome(const Context& ctx, bool ok, const char* done, const char* failed) {
  return ok ? succeed(ctx, done) : fail_operation(ctx, failed);
}

// A name argument in GBK; false (after the message) when it is empty or has characters
// that GBK cannot write.
bool name_argument(const Context& ctx, const std::string& utf8, std::string& gbk, int& status) {
  if (utf8.empty()) {
    status = fail(ctx, EXIT_USAGE, "corvane-cli: a name may not be empty");
    return false;
  }
  if (!gbk_of_argument(utf8, gbk)) {
    status = fail(ctx, EXIT_USAGE, "corvane-cli: " + utf8 + " has characters without a GBK form");
    return false;
  }
  return true;
}

// The target directory of a move: --to DIR (a number or a name), else the directory
// itself; it must be among the root directories read.
bool target_directory(Context& ctx, const CommandArgs& a, const core::ResolvedPath& from, std::string& target,
                      int& status) {
  target = from.directory.id;
  if (!a.has("--to")) return true;
  core::PathQuery query;
  query.target = core::PathTarget::directory;
  query.list_directory_itself = false;
  core::ResolvedPath to;
  status = resolve_path(ctx, a.values.at("--to"), query, to, nullptr, &from.directories);
  if (status != EXIT_OK) return false;
  target = to.directory.id;
  return true;
}

// The path argument of a command and, in the older form, the name after it: the place
// and its name as two arguments. A path with its name is taken when the command got
// path_count positional arguments, the older form with one more.
int resolve_argument(Context& ctx, const CommandArgs& a, std::size_t path_count, const core::PathQuery& query,
                     core::ResolvedPath& resolved) {
  const bool with_name = a.positional.size() > path_count;
  return resolve_path(ctx, a.positional[0], query, resolved, with_name ? &a.positional[1] : nullptr);
}

// A query for target with the command's --id; false (after the message) for a bad id.
bool query_for(const Context& ctx, const CommandArgs& a, core::PathTarget target, core::PathQuery& query,
               int& status) {
  query.target = target;
  if (target == core::PathTarget::directory) query.list_directory_itself = false;
  return id_option(ctx, a, query, status);
}

}  // namespace

int command_rm(Context& ctx, const std::vector<std::string>& args) {
  CommandArgs a;
  if (!parse_command_args(args, {"--id"}, a) || a.positional.empty() || a.positional.size() > 2)
    return usage_error("rm");
  core::PathQuery query;
  int status = EXIT_OK;
  if (!query_for(ctx, a, core::PathTarget::entry, query, status)) return status;
  if (int s = ensure_login(ctx)) return s;
  core::ResolvedPath r;
  if (int s = resolve_argument(ctx, a, 1, query, r)) return s;
  const std::string& directory = r.directory.id;
  const std::string key = r.file ? "w_" + r.file->id : "z_" + directory + "_" + r.subdirectory->name + "_i";
  return outcome(ctx, ctx.client->delete_file(key, directory), DELETE_DONE, DELETE_FAILED);
}

int command_rmdir(Context& ctx, const std::vector<std::string>& args) {
  CommandArgs a;
  if (!parse_command_args(args, {"--id"}, a) || a.positional.size() != 1) return usage_error("rmdir");
  core::PathQuery query;
  int status = EXIT_OK;
  if (!query_for(ctx, a, core::PathTarget::directory, query, status)) return status;
  if (int s = ensure_login(ctx)) return s;
  core::ResolvedPath r;
  if (int s = resolve_path(ctx, a.positional[0], query, r)) return s;
  return outcome(ctx, ctx.client->delete_directory(r.directory.id), DELETE_DONE, DELETE_FAILED);
}

int command_mkdir(Context& ctx, const std::vector<std::string>& args) {
  CommandArgs a;
  if (!parse_command_args(args, {"--password"}, a) || a.positional.size() != 1) return usage_error("mkdir");
  std::string name, password;
  int status = EXIT_OK;
  if (!name_argument(ctx, a.positional[0], name, status)) return status;
  if (a.has("--password") && !gbk_of_argument(a.values["--password"], password))
    return fail(ctx, EXIT_USAGE, "corvane-cli: the password has characters without a GBK form");
  if (int s = ensure_login(ctx)) return s;
  return outcome(ctx, ctx.client->create_directory(name, password), CREATE_DONE, CREATE_FAILED);
}

int command_edit_dir(Context& ctx, const std::vector<std::string>& args) {
  CommandArgs a;
  if (!parse_command_args(args, {"--password", "--id"}, a) || a.positional.size() != 2)
    return usage_error("edit-dir");
  std::string name, password;
  int status = EXIT_OK;
  if (!name_argument(ctx, a.positional[1], name, status)) return status;
  if (a.has("--password") && !gbk_of_argument(a.values["--password"], password))
    return fail(ctx, EXIT_USAGE, "corvane-cli: the password has characters without a GBK form");
  core::PathQuery query;
  if (!query_for(ctx, a, core::PathTarget::directory, query, status)) return status;
  if (int s = ensure_login(ctx)) return s;
  core::ResolvedPath r;
  if (int s = resolve_path(ctx, a.positional[0], query, r)) return s;
  const DirectoryRow& d = r.directory;
  // Without --password the directory keeps what it has, as when the dialog's password box
  // is left as it opened.
  if (!a.has("--password")) password = d.protected_directory ? PASSWORD_UNCHANGED : "";
  return outcome(ctx, ctx.client->edit_directory(d.id, name, password), DIRECTORY_EDIT_DONE,
                 DIRECTORY_EDIT_FAILED);
}

int command_rename(Context& ctx, const std::vector<std::string>& args) {
  CommandArgs a;
  if (!parse_command_args(args, {"--to", "--id"}, a) || a.positional.size() < 2 || a.positional.size() > 3)
    return usage_error("rename");
  std::string new_name;
  int status = EXIT_OK;
  if (!name_argument(ctx, a.positional.back(), new_name, status)) return status;
  core::PathQuery query;
  if (!query_for(ctx, a, core::PathTarget::file, query, status)) return status;
  if (int s = ensure_login(ctx)) return s;
  core::ResolvedPath r;
  if (int s = resolve_argument(ctx, a, 2, query, r)) return s;
  std::string target;
  if (!target_directory(ctx, a, r, target, status)) return status;
  return outcome(ctx, ctx.client->edit_file(r.file->id, r.directory.id, target, new_name), FILE_EDIT_DONE,
                 FILE_EDIT_FAILED);
}

int command_edit_subdir(Context& ctx, const std::vector<std::string>& args) {
  CommandArgs a;
  if (!parse_command_args(args, {"--to"}, a) || a.positional.size() < 2 || a.positional.size() > 3)
    return usage_error("edit-subdir");
  std::string new_name;
  int status = EXIT_OK;
  if (!name_argument(ctx, a.positional.back(), new_name, status)) return status;
  core::PathQuery query;
  query.target = core::PathTarget::subdirectory;
  if (int s = ensure_login(ctx)) return s;
  core::ResolvedPath r;
  if (int s = resolve_argument(ctx, a, 2, query, r)) return s;
  std::string target;
  if (!target_directory(ctx, a, r, target, status)) return status;
  return outcome(ctx, ctx.client->edit_subdirectory(r.directory.id, target, r.subdirectory->name, new_name),
                 SUBDIRECTORY_EDIT_DONE, SUBDIRECTORY_EDIT_FAILED);
}

}  // namespace corvane::cli
