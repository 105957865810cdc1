// deleted, restore and register: the service's back end and registration forms on its
// main host, each with its own captcha.
#include "cli/cli.h"
#include "cli/json_output.h"
#include "service/backend.h"
#include "service/registration.h"

namespace corvane::cli {

namespace {

constexpr const char* CANCELLED_LOGIN = "\xB7\xC5\xC6\xFA\xB5\xC7\xC2\xBC"; /* 放弃登录 */
constexpr const char* CANCELLED_REGISTRATION = "\xB7\xC5\xC6\xFA\xD7\xA2\xB2\xE1"; /* 放弃注册 */

// Logs into the back end through the deleted-files listing, as the desktop client does
// before it offers the restore button. EXIT_OK, or the status to end with.
int read_deleted(Context& ctx, TextList& names, TextList& sizes, TextList& deleted,
                 std::string& notice) {
  notice = ctx.client->list_deleted_files(names, sizes, deleted);
  // backend_logged_in is read only after list_deleted_files, the call through which the back-end
  // login takes place; a login that did not happen counts as cancelled, EXIT_REFUSED, not as a
  // network failure.
  if (!ctx.client->backend_logged_in.get())
    return fail(ctx, EXIT_REFUSED, to_terminal(CANCELLED_LOGIN), ERROR_CANCELLED);
  // An empty notice with no names means no usable page, and failure_status then asks whether the
  // service answers at all; a notice without names still succeeds.
  if (notice.empty() && names.empty())
    return fail(ctx, failure_status(ctx), "corvane-cli: the deleted-files page gave no answer");
  return EXIT_OK;
}

}  // namespace

int command_deleted(Context& ctx, const std::vector<std::string>& args) {
  if (!args.empty()) return usage_error("deleted");
  int status = EXIT_OK;
  // A visitor session stops here, before ensure_login, so it is never asked for the owner's
  // password.
  if (!require_owner(ctx, "deleted", status)) return status;
  if (int s = ensure_login(ctx, LoginNeeds::owner_password)) return s;
  TextList names, sizes, deleted;
  std::string notice;
  if (int s = read_deleted(ctx, names, sizes, deleted, notice)) return s;
  Json result = Json::array();
  std::string text;
  // The loop stops at the shortest of the three lists: 3 names, 3 sizes and 2 times give 2 rows,
  // never a read past a list's end.
  for (std::size_t i = 0; i < names.size() && i < sizes.size() && i < deleted.size(); ++i) {
    result.push_back({{"name", json_string(names[i])},
                      {"size", json_bytes(sizes[i])},
                      {"size_text", json_string(sizes[i])},
                      {"deleted", json_time(deleted[i])},
                      {"deleted_text", json_string(deleted[i])}});
    // Columns are time, size, name; each goes through to_column so that a name cannot break the
    // tab-separated line, and the notice follows the last row.
    text += to_column(deleted[i]) + "\t" + to_column(sizes[i]) + "\t" + to_column(names[i]) + "\n";
  }
  text += to_terminal(notice);
  emit_result(ctx, std::move(result), text);
  return EXIT_OK;
}

int command_restore(Context& ctx, const std::vector<std::string>& args) {
  if (!args.empty()) return usage_error("restore");
  int status = EXIT_OK;
  if (!require_owner(ctx, "restore", status)) return status;
  if (int s = ensure_login(ctx, LoginNeeds::owner_password)) return s;
  TextList names, sizes, deleted;
  std::string notice;
  // The listing is read first because it performs the back-end login, and its names become the
  // JSON list of restored files.
  if (int s = read_deleted(ctx, names, sizes, deleted, notice)) return s;
  const std::string result = ctx.client->restore_deleted_files();
  if (result.empty()) return fail_operation(ctx, "corvane-cli: the restore gave no answer");
  Json files = Json::array();
  // With NOTHING_DELETED the files member stays an empty array, whatever names the listing gave.
  if (result != NOTHING_DELETED)
    for (const auto& n : names) files.push_back(to_terminal(n));
  return succeed(ctx, result, {{"files", files}});
}

int command_register(Context& ctx, const std::vector<std::string>& args) {
  CommandArgs a;
  // ACCOUNT EMAIL, or the older ACCOUNT PASSWORD EMAIL; the email is always the last positional
  // argument.
  if (!parse_command_args(args, {}, a) || a.positional.size() < 2 || a.positional.size() > 3)
    return usage_error("register");
  std::string account, password, email;
  const std::string& email_utf8 = a.positional.back();
  if (a.positional.size() == 3) {
    // The older form, ACCOUNT PASSWORD EMAIL, still works.
    warn("corvane-cli: warning: a password on the command line can be seen by other users of "
         "this machine; give it with --password-file, --password-stdin or CORVANE_PASSWORD, "
         "or type it when asked (register ACCOUNT EMAIL)");
    ctx.options.password = a.positional[1];
    ctx.options.password_given = true;
  } else {
    // With confirm the terminal asks twice; no source and no terminal leaves the password empty
    // with EXIT_OK, which the check below turns into EXIT_USAGE.
    if (int s = obtain_password(ctx, true)) return s;
    if (!ctx.options.password_given || ctx.options.password.empty())
      return fail(ctx, EXIT_USAGE,
                  "corvane-cli: register needs the new space's password: --password-file, "
                  "--password-stdin, CORVANE_PASSWORD, or a terminal to type it on");
  }
  // All three are converted before any request, so a character without a GBK form never reaches
  // the service as another name.
  if (!gbk_of_argument(a.positional[0], account) || !gbk_of_argument(ctx.options.password, password) ||
      !gbk_of_argument(email_utf8, email))
    return fail(ctx, EXIT_USAGE, "corvane-cli: an argument has characters without a GBK form");
  // A new space needs no login: the desktop client registers through a client of its own
  // that never logs in.
  const std::string result = ctx.client->register_space(account, password, email);
  // Empty means cancelled, REGISTRATION_NO_ANSWER means a network failure, and only the exact
  // success text for this account and password succeeds; any other text is the service's refusal.
  if (result.empty()) return fail(ctx, EXIT_REFUSED, to_terminal(CANCELLED_REGISTRATION), ERROR_CANCELLED);
  if (result == REGISTRATION_NO_ANSWER) return fail(ctx, EXIT_NETWORK, to_terminal(result));
  if (result != registration_success_text(account, password))
    return fail(ctx, EXIT_REFUSED, to_terminal(result));
  // The account in the JSON result is the argument as typed, in UTF-8.
  return succeed(ctx, result, {{"account", a.positional[0]}});
}

}  // namespace corvane::cli
