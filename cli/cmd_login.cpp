#include "cli/cli.h"
#include "cli/json_output.h"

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

}  // namespace corvane::cli
