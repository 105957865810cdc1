#include <iostream>

#include "cli/cli.h"
#include "cli/json_output.h"
#include "cli/session_store.h"
#include "cli/terminal_prompter.h"
#include "http/cookie_store.h"
#include "http/page_fetcher.h"
#include "http/transport_status.h"
#include "platform/codepage.h"
#include "platform/terminal.h"
#include "service/endpoints.h"
#include "service/records.h"
#include "text/gbk_text.h"

namespace corvane::cli {

Context::Context()
    : prompter(std::make_unique<TerminalPrompter>()),
      client(std::make_unique<ServiceClient>(state, *prompter)) {}

Context::~Context() = default;

std::string to_terminal(const std::string& gbk) { return platform::gbk_to_utf8(gbk); }
std::string from_terminal(const std::string& utf8) { return platform::utf8_to_gbk(utf8); }

std::string to_column(const std::string& gbk) {
  static const char* hex = "0123456789ABCDEF";
  const std::string utf8 = to_terminal(gbk);
  std::string out;
  out.reserve(utf8.size());
  // GBK has no C1 controls (0x80 is the euro sign), so only single bytes need a look.
  for (const char ch : utf8) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) {
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

bool gbk_of_argument(const std::string& utf8, std::string& gbk) {
  gbk = from_terminal(utf8);
  return to_terminal(gbk) == utf8;
}

void emit(const Context& ctx, const Json& document, const std::string& text) {
  if (ctx.options.json)
    std::cout << json_text_of(document, ctx.options.pretty) << "\n";
  else if (!text.empty())
    std::cout << text << (text.back() == '\n' ? "" : "\n");
  std::cout << std::flush;
}

void emit_result(const Context& ctx, Json result, const std::string& text) {
  Json document = {{"ok", true}};
  document["result"] = std::move(result);
  emit(ctx, document, text);
}

void warn(const std::string& utf8) { std::cerr << utf8 << "\n" << std::flush; }

std::string home_page_url(const Context& ctx) {
  return "http://" + from_terminal(ctx.options.account) + "." + SERVICE_DOMAIN() + "/";
}

bool service_answers(const Context& ctx) {
  FetchOptions options;
  std::string headers;
  options.raw_headers = &headers;
  if (ctx.options.proxy_given) options.proxy = from_terminal(ctx.options.proxy);
  fetch_page(home_page_url(ctx), options);
  return !headers.empty();
}

int failure_status(const Context& ctx) {
  return service_answers(ctx) ? EXIT_REFUSED : EXIT_NETWORK;
}

int transfer_failure_status(core::FailureKind failure) {
  switch (failure) {
    case core::FailureKind::not_reached:
      return EXIT_NETWORK;
    case core::FailureKind::local:
      return EXIT_LOCAL;
    case core::FailureKind::refused:
    case core::FailureKind::none:
      break;
  }
  return EXIT_REFUSED;
}

namespace {

std::filesystem::path kept_session_file(const Context& ctx) {
  return session_file(ctx.options.account, SERVICE_DOMAIN(), ctx.options.visitor);
}

// Writes down the session the login just opened, for the next runs. A session that
// cannot be kept costs this run nothing: the next one logs in again.
void keep_session(Context& ctx) {
  KeptSession session;
  session.account = ctx.options.account;
  session.domain = SERVICE_DOMAIN();
  session.visitor = ctx.options.visitor;
  session.frame_url = ctx.client->frame_url.get();
  session.content_base_url = ctx.state.content_base_url();
  session.cookies = export_cookies();
  std::string error;
  ctx.session_kept = save_session(kept_session_file(ctx), session, error);
  if (!ctx.session_kept) {
    warn("corvane-cli: the session is not kept for the next commands: " + error);
    return;
  }
  ctx.kept_cookies = std::move(session.cookies);
}

// Takes up the session the last run kept: its cookies into the store and what the login
// had found into the client, as the login would have left them. An owner's session is
// tried once; when the service answers that it is no longer the owner's, it is dropped
// and false returned (as when none is kept). When nothing answers, the command goes on
// in it and meets the network failure itself.
bool resume_session(Context& ctx) {
  KeptSession session;
  session.account = ctx.options.account;
  session.domain = SERVICE_DOMAIN();
  session.visitor = ctx.options.visitor;
  if (!load_session(kept_session_file(ctx), session)) return false;
  import_cookies(session.cookies);
  // What the store holds now, as it hands the lines out, so that a run that changed
  // nothing writes nothing.
  ctx.kept_cookies = export_cookies();
  ctx.state.set_account_name(from_terminal(ctx.options.account));
  ctx.state.set_proxy_address(ctx.options.proxy_given ? from_terminal(ctx.options.proxy) : "");
  ctx.state.set_content_base_url(session.content_base_url);
  ctx.client->frame_url = session.frame_url;
  ctx.client->visitor = ctx.options.visitor ? 1 : 0;
  ctx.client->logged_in = 1;
  ctx.session_kept = true;
  if (ctx.options.visitor) return true;
  // Only the owner's session sees the download records, whose first page always carries
  // the paging call; a session the service no longer takes for the owner's gets a
  // refusal in its place.
  const std::string answer = ctx.client->post_form("xsdllb", "1", "", "", "", true);
  if (!last_transport_status().ok() || contains(answer, DOWNLOAD_PAGING_MARKER)) return true;
  ctx.client->logged_in = 0;
  ctx.session_kept = false;
  clear_cookie_store();
  return false;
}

}  // namespace

int login_with_options(Context& ctx, std::string* result_text) {
  GlobalOptions& o = ctx.options;
  if (o.account.empty()) {
    warn("corvane-cli: --account is required (see --help)");
    return EXIT_USAGE;
  }
  if (!o.visitor)
    if (int s = obtain_password(ctx)) return s;
  std::optional<std::string> proxy;
  if (o.proxy_given) proxy = from_terminal(o.proxy);
  ctx.logged_in = false;
  ctx.session_kept = false;
  std::string result =
      ctx.client->login(from_terminal(o.account), from_terminal(o.password), proxy, o.visitor ? 1 : 0);
  if (result_text) *result_text = result;
  // An empty home page or an empty answer to the password post reads as "no such
  // space" or "login failed", and any page at all as a visitor's welcome: the record of
  // the login's requests tells whether the service answered with a page (then it said
  // yes or no) or not at all, with an error status or after a stall.
  const bool decided_by_page = result == login_result::OK || result == login_result::VISITOR ||
                               result == login_result::NO_SUCH_ACCOUNT ||
                               result == login_result::FAILED;
  int status = EXIT_REFUSED;
  if (decided_by_page && !last_login_transport().ok()) {
    ctx.client->logged_in = 0;
    ctx.login_failure = describe(last_login_transport());
    status = EXIT_NETWORK;
  } else if (result == login_result::OK || result == login_result::VISITOR) {
    ctx.logged_in = true;
    status = EXIT_OK;
  }
  // The kept session is this login's from now on, or none when it failed.
  if (!o.no_session) {
    if (status == EXIT_OK)
      keep_session(ctx);
    else
      remove_session(kept_session_file(ctx));
  }
  return status;
}

int ensure_login(Context& ctx, LoginNeeds needs) {
  if (ctx.logged_in) return EXIT_OK;
  if (!ctx.options.account.empty() && !ctx.options.no_session && resume_session(ctx)) {
    ctx.logged_in = true;
    // The login would have left the owner's password for the back end.
    if (needs == LoginNeeds::owner_password && !ctx.options.visitor) {
      if (int s = obtain_password(ctx)) return s;
      ctx.state.set_login_password(from_terminal(ctx.options.password));
    }
    return EXIT_OK;
  }
  std::string result;
  int status = login_with_options(ctx, &result);
  // A usage error or a password file that cannot be read was reported already.
  if (status == EXIT_OK || status == EXIT_USAGE || status == EXIT_LOCAL) return status;
  if (status == EXIT_NETWORK)
    return fail(ctx, status, "corvane-cli: no answer from the service (" +
                                 to_terminal(home_page_url(ctx)) + ": " + ctx.login_failure + ")");
  return fail(ctx, status, "corvane-cli: login: " + to_terminal(result),
              result == login_result::CANCELLED ? ERROR_CANCELLED : nullptr);
}

void update_kept_session(Context& ctx) {
  if (!ctx.logged_in || !ctx.session_kept || ctx.options.no_session) return;
  if (export_cookies() != ctx.kept_cookies) keep_session(ctx);
}

void emit_failure(const Context& ctx, int status, const std::string& utf8_message, const char* code) {
  if (ctx.options.json) emit(ctx, failure_envelope(status, utf8_message, code), "");
}

int fail(const Context& ctx, int status, const std::string& utf8_message, const char* code) {
  warn(utf8_message);
  emit_failure(ctx, status, utf8_message, code);
  return status;
}

int fail_operation(const Context& ctx, const std::string& gbk_result) {
  const int status = failure_status(ctx);
  std::string message = to_terminal(gbk_result);
  if (status == EXIT_NETWORK) message += " (no answer from the service)";
  return fail(ctx, status, message);
}

int succeed(const Context& ctx, const std::string& gbk_result, Json extra) {
  Json result = {{"message", to_terminal(gbk_result)}};
  if (extra.is_object()) result.update(extra);
  emit_result(ctx, std::move(result), to_terminal(gbk_result));
  return EXIT_OK;
}

bool parse_command_args(const std::vector<std::string>& args,
                        const std::vector<std::string>& value_options, CommandArgs& out,
                        const std::vector<std::string>& flag_options) {
  bool options_ended = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (options_ended || a.size() < 2 || a[0] != '-') {
      out.positional.push_back(a);
      continue;
    }
    if (a == "--") {
      options_ended = true;
      continue;
    }
    std::string name = a, value;
    bool inline_value = false;
    if (const auto eq = a.find('='); a.rfind("--", 0) == 0 && eq != std::string::npos) {
      name = a.substr(0, eq);
      value = a.substr(eq + 1);
      inline_value = true;
    }
    bool flag = false;
    for (const auto& f : flag_options) flag = flag || f == name;
    if (flag && !inline_value) {
      out.values[name] = "";
      continue;
    }
    bool known = false;
    for (const auto& v : value_options) known = known || v == name;
    if (!known) {
      warn("corvane-cli: unknown option " + name);
      return false;
    }
    if (!inline_value) {
      if (i + 1 >= args.size()) {
        warn("corvane-cli: " + name + " needs a value");
        return false;
      }
      value = args[++i];
    }
    out.values[name] = value;
  }
  return true;
}

int usage_error(const char* command_name) {
  const Command* c = find_command(command_name);
  std::string line = std::string("corvane-cli: usage: corvane-cli [options] ") + command_name;
  if (c && c->usage[0]) line += std::string(" ") + c->usage;
  line += " (see corvane-cli " + std::string(command_name) + " --help)";
  warn(line);
  print_failure_envelope(EXIT_USAGE, line);
  return EXIT_USAGE;
}

}  // namespace corvane::cli
