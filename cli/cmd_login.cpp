#include "cli/cli.h"

namespace corvane::cli {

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
  const bool ok = status == EXIT_OK;
  emit(ctx,
       {{"result", to_terminal(result)},
        {"logged_in", ok},
        {"account", ctx.options.account},
        {"visitor", ctx.options.visitor}},
       to_terminal(result));
  return status;
}

}  // namespace corvane::cli
