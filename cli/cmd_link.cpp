// link: the short download address of a file, as the desktop client's copy-address
// command makes it.
#include "cli/cli.h"
#include "service/shortener.h"
#include "text/gbk_text.h"

namespace corvane::cli {

int command_link(Context& ctx, const std::vector<std::string>& args) {
  CommandArgs a;
  if (!parse_command_args(args, {"--id"}, a) || a.positional.empty() || a.positional.size() > 2)
    return usage_error("link");
  core::PathQuery query;
  query.target = core::PathTarget::file;
  int status = EXIT_OK;
  if (!id_option(ctx, a, query, status)) return status;
  if (int s = ensure_login(ctx)) return s;
  core::ResolvedPath r;
  if (int s = resolve_path(ctx, a.positional[0], query, r, a.positional.size() == 2 ? &a.positional[1] : nullptr))
    return s;
  const ListingRow* row = &*r.file;
  std::string short_address = shorten_address(row->address);
  if (short_address.empty()) return fail_operation(ctx, "corvane-cli: the shortener gave no address");
  // The shortener's answer is JSON, which may escape its slashes; a terminal wants the
  // address itself.
  short_address = replace_all(short_address, "\\/", "/");
  return succeed(ctx, short_address, {{"address", to_terminal(row->address)}, {"file", to_terminal(row->name)}});
}

}  // namespace corvane::cli
