#include <filesystem>

#include "cli/cli.h"
#include "cli/session_store.h"
#include "http/cookie_store.h"
#include "service/endpoints.h"
#include "cli/json_output.h"

namespace corvane::cli {

namespace {
constexpr const char* LOGGED_OUT = "\xD4\xC6\xD3\xC3\xBB\xA7\xD7\xA2\xCF\xFA\xB3\xC9\xB9\xA6"; /* 云用户注销成功 */
}  // namespace

int command_login(Context& ctx, const std::vector<std::string>& args) {
  if (!args.empty()) {
    return usage_error("login");
  }
  std::string result;
  int status = login_with_options(ctx, &result);
  if (status == EXIT_USAGE || status == EXIT_LOCAL) return status;
  if (status == EXIT_NETWORK) {
    // The service's texts ("no such space", ...) stand for an empty answer too; with no
    // usable answer none of them is true.
    return fail(ctx, status, "corvane-cli: no answer from the service (" + to_terminal(home_page_url(ctx)) +
                                 ": " + ctx.login_failure + ")");
  }
  if (status == EXIT_OK) {
    emit_result(ctx,
                {{"message", to_terminal(result)},
                 {"account", ctx.options.account},
                 {"visitor", ctx.options.visitor}},
                to_terminal(result));
    return status;
  }
  // The service's verdict is the command's answer: on standard output as text, as the
  // error of the document with --json.
  if (!ctx.options.json) emit(ctx, {}, to_terminal(result));
  emit_failure(ctx, status, to_terminal(result),
               result == login_result::CANCELLED ? ERROR_CANCELLED : nullptr);
  return status;
}

// The service has no request that ends a session: the session ends for this client
// when the client forgets its cookie, in this run and in the kept file (which goes even
// with --no-session).
int command_logout(Context& ctx, const std::vector<std::string>& args) {
  if (!args.empty()) return usage_error("logout");
  if (ctx.options.account.empty()) {
    warn("corvane-cli: --account is required (see --help)");
    return EXIT_USAGE;
  }
  const std::filesystem::path path =
      session_file(ctx.options.account, SERVICE_DOMAIN(), ctx.options.visitor);
  std::error_code ec;
  const bool kept = !path.empty() && std::filesystem::exists(std::filesystem::symlink_status(path, ec));
  if (kept && !remove_session(path))
    return fail(ctx, EXIT_LOCAL, "corvane-cli: cannot remove the kept session " + path.string());
  ctx.logged_in = false;
  ctx.session_kept = false;
  ctx.client->logged_in = 0;
  ctx.state.clear_for_logout();
  clear_cookie_store();
  return succeed(ctx, LOGGED_OUT, {{"account", ctx.options.account},
                                   {"visitor", ctx.options.visitor},
                                   {"session_removed", kept}});
}

}  // namespace corvane::cli
